// The kept-alive https client and its response reader: every framing in
// any split of the bytes, the reader's refusals, connections reused and
// reopened, the certificate check and the whole-call time-out.
#include "core/http/httpresponsereader.h"
#include "core/http/httpserver.h"
#include "core/http/httpsclient.h"
#include "support/settle.h"
#include "support/testmain.h"
#include "support/testtls.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_httpsclient {

using namespace zelvo;
using State = HttpResponseReader::State;

// Tests the response reader alone on literal bytes, then the client against a real TLS server in
// the same process. The reader tests come in pairs, a table of wires and a body that runs each row
// through readBoth. The client tests start a server with tlsServer, take its address from origin,
// and drive the coroutine calls to their end before looking at what the handler recorded. The
// handlers write into locals captured by reference, so those are declared before the server and
// outlive it. initTestCase has to succeed first, as it prepares the TLS material.
class TestHttpsClient : public QObject {
    Q_OBJECT

private:
    // Gives the reader the bytes whole, then again one byte at a time.
    static void readBoth(const QByteArray &wire, bool closeAfter, bool head,
                         const std::function<void(const HttpResponseReader &)> &check)
    {
        // Each pass gets a fresh reader. The limits are 1024 bytes for the head and 64 for the
        // body, which the rows with 1100 and 65 bytes overstep. A failed comparison inside the
        // check only leaves the check, so the second pass still runs.
        for (const bool bytewise : {false, true}) {
            HttpResponseReader reader(head, HttpResponseReader::Limits {1024, 64});
            if (bytewise) {
                // A refusal may come before the last byte, so feeding stops there and the check
                // sees the state as the refusal left it.
                for (qsizetype i = 0; i < wire.size() && reader.state() != State::Failed; ++i)
                    reader.feed(wire.mid(i, 1));
            } else {
                reader.feed(wire);
            }
            // Stands for the peer closing the connection. If the reader has already failed, the
            // close must not turn that into an end.
            if (closeAfter)
                reader.close();
            check(reader);
        }
    }

    std::unique_ptr<HttpServer> tlsServer(HttpServer::Handler handler)
    {
        auto server = std::make_unique<HttpServer>();
        server->setTlsConfiguration(test::TestTls::serverConfiguration());
        server->setHandler(std::move(handler));
        // Port 0 lets the system pick a free port, which origin reads back. A server that can't
        // listen gives null, so callers verify the pointer before using it.
        return server->listen(0) ? std::move(server) : nullptr;
    }

    static QUrl origin(const HttpServer &server)
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    }

private Q_SLOTS:
    // setUp returns an error text, empty on success; comparing it prints the text when it fails.
    // Qt then skips the tests of the class.
    void initTestCase() { QCOMPARE(test::TestTls::setUp(), QString()); }

    void framings_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<bool>("head");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << false
                                << 200 << QByteArray("hello") << true;
        QTest::newRow("bare newlines, no reason") << QByteArray("HTTP/1.1 201\nContent-Length: 2\n\nok") << false
                                                  << false << 201 << QByteArray("ok") << true;
        // Chunk sizes are hexadecimal: 3 takes abc and A takes ten digits, 13 bytes in all.
        // Neither the extension nor the trailer may show up in the body.
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n")
            << false << false << 200 << QByteArray("abc0123456789") << true;
        // Without a length or chunks only the close marks the end, so this row needs closeAfter
        // and can't keep the connection.
        QTest::newRow("to the end of the connection")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\nall of it") << true << false << 200 << QByteArray("all of it") << false;
        QTest::newRow("interim answer skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 422 Unprocessable\r\nContent-Length: 2\r\n\r\n{}")
            << false << false << 422 << QByteArray("{}") << true;
        // The answer is complete at the blank line though no length is given; otherwise the reader
        // would wait for a close.
        QTest::newRow("no content has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << false
                                                << 204 << QByteArray() << true;
        // The length describes a body that is not sent. At 99 it is also above the 64-byte cap,
        // which must not count against an answer to HEAD.
        QTest::newRow("head request") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n") << false << true
                                      << 200 << QByteArray() << true;
        QTest::newRow("connection close") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx")
                                          << false << false << 200 << QByteArray("x") << false;
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << false << false << 200
                                  << QByteArray("x") << false;
    }
    void framings()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closeAfter);
        QFETCH(bool, head);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);
        readBoth(wire, closeAfter, head, [&](const HttpResponseReader &reader) {
            QCOMPARE(reader.state(), State::Done);
            QCOMPARE(reader.status(), status);
            QCOMPARE(reader.body(), body);
            QCOMPARE(reader.keepAlive(), keepAlive);
        });
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closeAfter");
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false;
        QTest::newRow("status out of range") << QByteArray("HTTP/1.1 999 What\r\n\r\n") << false;
        QTest::newRow("lengths disagree") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")
                                          << false;
        QTest::newRow("signed length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false;
        // One over the cap, and refused on the announced length alone: no body byte follows.
        QTest::newRow("body over the cap") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n") << false;
        // Hexadecimal 40 is 64, which fills the cap exactly. The next size line would make it 65
        // and is refused before its data arrives.
        QTest::newRow("chunks over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n") + QByteArray(64, 'a')
                   + "\r\n1\r\n"
            << false;
        // No length is announced here, so the reader has to count the bytes as they come.
        QTest::newRow("close-delimited over the cap") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(65, 'a') << true;
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                        << false;
        // The size 1 takes only the a, so the b stands where the line end belongs.
        QTest::newRow("chunk without its line end")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n") << false;
        QTest::newRow("other coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n") << false;
        // The head never reaches its blank line, so the cap must apply to an unfinished head as
        // well.
        QTest::newRow("head over the cap") << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(1100, 'a') << false;
        // The answer is complete at the blank line. Fed bytewise, the reader must still go from
        // done to failed when the H follows.
        QTest::newRow("bytes after the answer") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nHTTP") << false;
        QTest::newRow("closed inside the body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc") << true;
        // With no bytes at all, the close alone has to bring about the failure.
        QTest::newRow("closed before an answer") << QByteArray() << true;
        // Not skipped like the 100 answer in the framings, although both are 1xx.
        QTest::newRow("protocol switch") << QByteArray("HTTP/1.1 101 Switching\r\n\r\n") << false;
    }
    void refusals()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closeAfter);
        readBoth(wire, closeAfter, false, [](const HttpResponseReader &reader) {
            QCOMPARE(reader.state(), State::Failed);
            QVERIFY(!reader.errorString().isEmpty());
            QVERIFY(!reader.keepAlive());
        });
    }

    // Requests in a row share one connection; calls at the same time get
    // one each; an answer that ends with its connection leaves the next
    // request a new one.
    void connectionsKeptAndOpened()
    {
        QList<HttpRequest> seen;
        auto server = tlsServer([&seen](const HttpRequest &request, HttpResponder *responder) {
            seen.append(request);
            const QByteArray echo = request.method + ' ' + request.target + ' ' + request.body;
            if (request.rawQuery == "close") {
                // The body ends with the connection.
                responder->begin(200, {}, -1, HttpResponder::Framing::CloseDelimited);
                responder->write(echo);
                responder->finish();
            } else {
                responder->respond(200, {}, echo);
            }
        });
        QVERIFY(server);
        HttpsClient client(origin(*server));
        const QByteArray big(100 * 1024, 'b'); // past one segment and one TLS record
        for (int i = 0; i < 3; ++i) {
            const HttpsClient::Reply reply = QCoro::waitFor(
                client.send("POST", "/a?i=" + QByteArray::number(i), {{"Content-Type", "application/json"}}, big, 5000));
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.body, "POST /a?i=" + QByteArray::number(i) + ' ' + big);
        }
        QCOMPARE(seen.size(), 3);
        // The peer port is the client's end of the connection, so equal ports on the first and
        // third request mean one connection carried both.
        QCOMPARE(seen.at(2).peerPort, seen.at(0).peerPort);
        QCOMPARE(seen.at(0).header("host"), QStringLiteral("127.0.0.1:%1").arg(server->port()).toLatin1());
        // The call passed only Content-Type; the client adds the host and the length itself.
        QCOMPARE(seen.at(0).header("content-length"), QByteArray::number(big.size()));
        QCOMPARE(client.connectionCount(), 1);

        // Both calls start before either is awaited. Awaited one by one, the second could take the
        // connection the first had given back.
        auto first = test::settle(client.send("GET", "/x", {}, {}, 5000));
        auto second = test::settle(client.send("GET", "/y", {}, {}, 5000));
        QVERIFY(QCoro::waitFor(std::move(first)).value);
        QVERIFY(QCoro::waitFor(std::move(second)).value);
        QCOMPARE(client.connectionCount(), 2);
        QVERIFY(seen.at(3).peerPort != seen.at(4).peerPort);

        // Of the two kept connections, the one that carried this answer ends with it and one
        // remains. The echo ends in a space because the request body is empty.
        QCOMPARE(QCoro::waitFor(client.send("GET", "/?close", {}, {}, 5000)).body, QByteArray("GET /?close "));
        QCOMPARE(client.connectionCount(), 1);
        QCOMPARE(QCoro::waitFor(client.send("GET", "/z", {}, {}, 5000)).body, QByteArray("GET /z "));
    }

    // A kept connection the server drops as the next request arrives: the
    // request goes once more on a new connection. A new connection dropped
    // the same way is a failure, not a loop.
    void droppedKeptConnectionRetriedOnce()
    {
        QHash<quint16, int> perConnection;
        int answered = 0;
        bool dropAll = false;
        auto server = tlsServer([&](const HttpRequest &request, HttpResponder *responder) {
            // Counts requests per client port and drops the second on each. Request "1" is the
            // first on its port and is answered; "2" is the second there, is dropped, and is
            // answered as the first on a new port. That gives two answers over two ports.
            if (dropAll || ++perConnection[request.peerPort] == 2) {
                responder->closeConnection();
                return;
            }
            ++answered;
            responder->respond(200, {}, "ok");
        });
        QVERIFY(server);
        HttpsClient client(origin(*server));
        QCOMPARE(QCoro::waitFor(client.send("POST", "/s", {}, "1", 5000)).body, QByteArray("ok"));
        QCOMPARE(QCoro::waitFor(client.send("POST", "/s", {}, "2", 5000)).body, QByteArray("ok"));
        QCOMPARE(answered, 2);
        QCOMPARE(perConnection.size(), 2);

        dropAll = true;
        // A new client holds no kept connection, so the drop hits one just opened.
        HttpsClient fresh(origin(*server));
        const auto settled = test::run(fresh.send("GET", "/s", {}, {}, 5000));
        // Checked before the rethrow below, since rethrowing a null exception pointer is
        // undefined.
        QVERIFY(settled.error);
        QVERIFY_THROWS_EXCEPTION(HttpsClientError, std::rethrow_exception(settled.error));
    }

    // The certificate is checked against the default configuration's CAs.
    void untrustedServerRefused()
    {
        int handled = 0;
        auto server = tlsServer([&handled](const HttpRequest &, HttpResponder *responder) {
            ++handled;
            responder->respond(200);
        });
        QVERIFY(server);
        const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        QSslConfiguration noCa = trusted;
        noCa.setCaCertificates({});
        // The default configuration is shared by the whole process. It is put back right after the
        // call and before the checks, because a failing QVERIFY returns at once and would leave
        // later tests without their CAs.
        QSslConfiguration::setDefaultConfiguration(noCa);
        HttpsClient client(origin(*server));
        const auto settled = test::run(client.send("GET", "/", {}, {}, 5000));
        QSslConfiguration::setDefaultConfiguration(trusted);
        QVERIFY(settled.error);
        QVERIFY_THROWS_EXCEPTION(HttpsClientError, std::rethrow_exception(settled.error));
        // The refusal came before any request reached the handler.
        QCOMPARE(handled, 0);
    }

    // The whole call is bounded; the held connection is not reused.
    void timeOut()
    {
        // QPointer turns null by itself if the responder is destroyed while the test still holds
        // it.
        QList<QPointer<HttpResponder>> held;
        auto server = tlsServer([&held](const HttpRequest &request, HttpResponder *responder) {
            if (request.path == u"/hold")
                held.append(responder);
            else
                responder->respond(200, {}, "ok");
        });
        QVERIFY(server);
        HttpsClient client(origin(*server));
        QElapsedTimer clock;
        clock.start();
        const auto settled = test::run(client.send("GET", "/hold", {}, {}, 300));
        QVERIFY(settled.error);
        // Shows that the call really waited and did not fail early. The bound lies 50 ms under the
        // time-out to allow for coarse timers.
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(held.size(), 1);
        // The server may still answer the held request, and on a reused connection that answer
        // could be taken for the next one's.
        QCOMPARE(client.connectionCount(), 0);
        QCOMPARE(QCoro::waitFor(client.send("GET", "/", {}, {}, 5000)).body, QByteArray("ok"));
    }

    void malformedRequestRefused()
    {
        HttpsClient client(QUrl(QStringLiteral("https://127.0.0.1:9")));
        // The first two pairs carry a line break in the target and in the field value, which would
        // put an extra header line on the wire. The third target lacks its leading slash.
        for (const auto &[target, field] : {std::pair<QByteArray, QByteArray> {"/a\r\nX: y", "v"}, {"/a", "v\r\nX: y"},
                                            {"a", "v"}}) {
            const auto settled = test::run(client.send("GET", target, {{"F", field}}, {}, 1000));
            QVERIFY(settled.error);
            QVERIFY_THROWS_EXCEPTION(HttpsClientError, std::rethrow_exception(settled.error));
        }
        QCOMPARE(client.connectionCount(), 0);
    }
};

ZELVO_TEST_GUILESS_MAIN(TestHttpsClient)

#include "tst_httpsclient.moc"
} // namespace tst_httpsclient
