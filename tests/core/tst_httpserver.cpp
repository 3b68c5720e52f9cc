/*
 * Exercises HttpServer over real loopback sockets, from request parsing and refusals through
 * keep-alive, ranges and streaming to idle timeouts and TLS. A test installs a handler, sends a
 * request through QNetworkAccessManager or the byte-level RawClient, then checks both what the
 * handler saw and what came back. Server and clients share one thread, so a wait has to run the
 * event loop; a blocking read for an answer would keep the server from producing it. init() gives
 * a test a fresh listening server with a recording handler, which the test may replace, and
 * cleanup() destroys it. RawClient gathers bytes in a buffer, and takeResponse() cuts whole
 * answers off its front, so pipelined answers come out one by one.
 */
#include "core/http/httpfilesender.h"
#include "core/http/httpserver.h"
#include "support/testmain.h"
#include "support/testtls.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_httpserver {

using namespace zelvo;

namespace {

// One answer as a raw client reads it off the wire.
struct Response {
    // Stays 0 when the status line has no number in second place, which no expected status
    // matches.
    int status = 0;
    QByteArray head;
    HttpRequest fields; // only its header helpers are used
    // The payload alone: for a chunked answer the chunks joined, without their size lines.
    QByteArray body;
};

// Takes one complete answer from the front of buffer. Bodies are framed by
// Content-Length, chunked, or (closed true) by the end of the connection.
bool takeResponse(QByteArray &buffer, bool closed, bool head, Response *out)
{
    // Parsing starts from the front on each call. Until the whole answer is there the function
    // returns false and leaves buffer and out untouched, so the caller simply tries again after
    // more bytes arrive.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    Response r;
    r.head = buffer.left(end);
    const QList<QByteArray> lines = r.head.split('\n');
    // "HTTP/1.1 206 Partial Content" splits at blanks and gives 206; value(1) yields an empty
    // array instead of failing when there is no second part.
    r.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The split was at '\n' only, so trimming also removes the '\r' left at the end of the
        // line.
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        r.fields.headers.emplaceBack(line.left(colon), line.mid(colon + 1).trimmed());
    }
    qsizetype pos = end + 4;
    // An answer to HEAD may announce a Content-Length without sending that body. Such answers end
    // at the blank line whatever their fields say, so this test has to come before the framing
    // fields are looked at.
    const bool noBody = head || r.status == 204 || r.status == 304;
    if (noBody) {
    } else if (r.fields.hasHeader("content-length")) {
        const qint64 length = r.fields.header("content-length").toLongLong();
        if (buffer.size() - pos < length)
            return false;
        r.body = buffer.mid(pos, length);
        pos += length;
    } else if (r.fields.headerHasToken("transfer-encoding", "chunked")) {
        for (;;) {
            // For "3\r\nabc\r\n0\r\n\r\n" counted from 0: the size line ends at 1, the data is
            // bytes 3 to 5, and the next size line starts at 1 + 2 + 3 + 2 = 8. There the size is
            // 0, and pos ends at 9 + 4 = 13, the full length.
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return false;
            bool ok = false;
            const qint64 size = buffer.mid(pos, lineEnd - pos).toLongLong(&ok, 16);
            // The last + 2 is the line break behind the data; a chunk counts only once that has
            // come too. A size that does not parse also reads as incomplete, so the caller runs
            // into its timeout.
            if (!ok || buffer.size() < lineEnd + 2 + size + 2)
                return false;
            if (size == 0) {
                pos = lineEnd + 4;
                break;
            }
            r.body += buffer.mid(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
        }
    } else {
        // Without a length or chunks only the end of the connection marks the end of the body, so
        // nothing can be returned while it is open.
        if (!closed)
            return false;
        r.body = buffer.mid(pos);
        pos = buffer.size();
    }
    // Only the bytes of this answer go. What follows stays in the buffer as the start of the next
    // one.
    buffer.remove(0, pos);
    *out = r;
    return true;
}

// A raw client. It waits by running the event loop, since the server lives
// on the same thread.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        // The kernel completes the handshake; the server need not run.
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Blocks without running the event loop. The server accepts the connection later, during
        // the first wait that runs it.
        socket.waitForConnected(5000);
    }
    // Only queues the bytes in the socket; they leave once the event loop runs, as in waitFor() or
    // QTest::qWait().
    void send(const QByteArray &bytes) { socket.write(bytes); }
    // Also true if the connection was never made.
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    // Polls done() until it holds or ms have passed. The condition is tried before the clock, so
    // it is checked at least once even with a timeout of 0.
    bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Reading comes before done(), with no events handled in between, so a condition that
            // looks at closed() finds the bytes received so far already in the buffer.
            buffer += socket.readAll();
            if (done())
                return true;
            if (clock.elapsed() >= ms)
                return false;
            // This is where the server gets to run: the wait handles its socket events and timers
            // on this same thread.
            QTest::qWait(5);
        }
    }
    // head must be true for an answer to HEAD; otherwise the parser would wait for the bytes that
    // Content-Length announces. Closing is read anew on each attempt, so a close-delimited body
    // completes as soon as the server hangs up.
    bool response(Response *out, bool head = false, int ms = 5000)
    {
        return waitFor([&] { return takeResponse(buffer, closed(), head, out); }, ms);
    }
    // Goes on collecting while it waits, so an answer sent just before the close can be parsed
    // from buffer afterwards.
    bool waitClosed(int ms = 5000)
    {
        return waitFor([&] { return closed(); }, ms);
    }

    QTcpSocket socket;
    QByteArray buffer;
};

// Makes a reproducible pattern that shows lost or shifted blocks. The i / 251 term keeps it from
// repeating every 256 bytes: byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1.
QByteArray testBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Waits up to 10 seconds and hands the same reply back, finished or not, so callers have to check
// its status or error. Ownership stays with the caller, who puts it in a unique_ptr.
QNetworkReply *waitReply(QNetworkReply *reply)
{
    QSignalSpy spy(reply, &QNetworkReply::finished);
    // A reply that has already finished will not signal again, and waiting for it would use up the
    // whole timeout.
    if (!reply->isFinished())
        spy.wait(10000);
    return reply;
}

} // namespace

// Qt Test runs the private slots as tests. A slot named like another with _data supplies its
// table, and init() and cleanup() run around each row, so rows share no server.
class TestHttpServer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestParts();
    void malformed_data();
    void malformed();
    void keepAlive();
    void headOfWholeAnswer();
    void answerFields();
    void ranges_data();
    void ranges();
    void largeFile();
    void streaming_data();
    void streaming();
    void clientGoneMidStream();
    void slowClientDropped();
    void writeSome_data();
    void writeSome();
    void idleConnectionClosed();
    void tlsMode();

private:
    // Replaced in init() for each run; idleConnectionClosed() and tlsMode() swap in a server of
    // their own.
    std::unique_ptr<HttpServer> _server;
    // Copies of the requests that reached a recording handler, in order of arrival. An empty list
    // shows that the server refused a request by itself.
    QList<HttpRequest> _seen;
    QNetworkAccessManager _nam;
};

// Port 0 lets the system choose a free port, so tests do not depend on a fixed one; they ask
// port() for the number. The default handler records the request and echoes the decoded path.
void TestHttpServer::init()
{
    _server = std::make_unique<HttpServer>();
    _seen.clear();
    _server->setHandler([this](const HttpRequest &request, HttpResponder *responder) {
        _seen.append(request);
        responder->respond(200, {{"Content-Type", "text/plain"}}, "path " + request.path.toUtf8());
    });
    QVERIFY(_server->listen(0));
    QVERIFY(_server->port() != 0);
}

// Destroys the server together with its handler, which may hold references to locals of the test
// that just ended.
void TestHttpServer::cleanup()
{
    _server.reset();
}

void TestHttpServer::requestParts()
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(_server->port());
    // The target mixes an escaped blank, an escaped slash, a plus sign, UTF-8 escapes, a key
    // without '=' and a key with an empty value.
    QNetworkRequest get(QUrl(base + QStringLiteral("/a%20b/c%2Fd?x=1&y=two+words&z=%C3%A7&bare&e=")));
    get.setRawHeader("X-Test", "Value");
    std::unique_ptr<QNetworkReply> reply(waitReply(_nam.get(get)));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(_seen.size(), 1);
    // This reference is good only until the next request: the handler then appends to _seen, which
    // may move its elements. The checks further down go through _seen.last() instead.
    const HttpRequest &r = _seen.first();
    QCOMPARE(r.method, QByteArray("GET"));
    // rawPath keeps the escapes, so "c%2Fd" can still be told from two segments. In the decoded
    // path the same text has become "c/d".
    QCOMPARE(r.rawPath, QByteArray("/a%20b/c%2Fd"));
    QCOMPARE(r.path, QStringLiteral("/a b/c/d"));
    QCOMPARE(r.queryValue(QStringLiteral("y")), QStringLiteral("two words"));
    QCOMPARE(r.queryValue(QStringLiteral("z")), QStringLiteral("ç"));
    // A key counts as present with no '=' as well as with nothing behind it; only a key that does
    // not occur is missing.
    QVERIFY(r.hasQueryItem(QStringLiteral("bare")));
    QVERIFY(r.hasQueryItem(QStringLiteral("e")));
    QVERIFY(!r.hasQueryItem(QStringLiteral("missing")));
    // Asked for in a different case than it was sent, since field names compare without regard to
    // case.
    QCOMPARE(r.header("x-TEST"), QByteArray("Value"));
    // QHostAddress compares strictly here, so the IPv4-mapped IPv6 form of the same address would
    // not be equal.
    QCOMPARE(r.peerAddress, QHostAddress(QHostAddress::LocalHost));

    // Any verb, with its body exactly.
    const QByteArray xml = "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><allprop/></propfind>";
    QNetworkRequest propfind(QUrl(base + QStringLiteral("/dav/")));
    propfind.setRawHeader("Depth", "1");
    reply.reset(waitReply(_nam.sendCustomRequest(propfind, "PROPFIND", xml)));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(_seen.size(), 2);
    QCOMPARE(_seen.last().method, QByteArray("PROPFIND"));
    QCOMPARE(_seen.last().body, xml);
    QCOMPARE(_seen.last().header("depth"), QByteArray("1"));
}

// Each row is a request as raw bytes and the status that must refuse it. malformed() sends it to a
// server whose body bound is 1024 bytes.
void TestHttpServer::malformed_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    // 101 short fields come to little more than 1 KiB, so it is their number that gets them
    // refused, not the size of the head.
    QByteArray manyFields = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i)
        manyFields += "X-F" + QByteArray::number(i) + ": 1\r\n";

    QTest::newRow("not http") << QByteArray("hello\r\n\r\n") << 400;
    QTest::newRow("tls hello") << QByteArray::fromHex("16030102000100" "01fc0303") + "\n\n" << 400;
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("bad method") << QByteArray("GE(T / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("http/2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
    QTest::newRow("relative target") << QByteArray("GET foo HTTP/1.1\r\n\r\n") << 400;
    // The escape \x01 ends before 'z' because that is no hex digit. A letter from a to f there
    // would be read as part of the escape.
    QTest::newRow("control byte in target") << QByteArray("GET /a\x01z HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("field without colon") << QByteArray("GET / HTTP/1.1\r\nHost 1\r\n\r\n") << 400;
    QTest::newRow("blank before colon") << QByteArray("GET / HTTP/1.1\r\nHost : 1\r\n\r\n") << 400;
    QTest::newRow("folded field") << QByteArray("GET / HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n") << 400;
    // The zero byte is added as a char of its own, since a QByteArray built from a C string would
    // end at it.
    QTest::newRow("nul in value") << QByteArray("GET / HTTP/1.1\r\nX-A: a") + '\0' + "b\r\n\r\n" << 400;
    QTest::newRow("length not a number") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n") << 400;
    QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
    QTest::newRow("two lengths")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd") << 400;
    // 2048 is over the bound of 1024, and no body follows, so the server has to refuse on the head
    // alone.
    QTest::newRow("body over bound")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2048\r\n\r\n") << 413;
    // The body is well formed; the 501 says that the server does not take chunked requests.
    QTest::newRow("chunked body")
        << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n") << 501;
    // 70000 bytes exceed 64 KiB, which is 65536. In a field this gives 431, while the same amount
    // in the request line gives 414 in the next row.
    QTest::newRow("head over 64 KiB")
        << "GET / HTTP/1.1\r\nX-Big: " + QByteArray(70000, 'a') + "\r\n\r\n" << 431;
    QTest::newRow("request line over 64 KiB")
        << "GET /" + QByteArray(70000, 'a') + " HTTP/1.1\r\n\r\n" << 414;
    QTest::newRow("too many fields") << manyFields + "\r\n" << 431;
}

// A refused request gets its error answer and a closed connection, and never reaches the handler.
// A second client then shows that the server still works.
void TestHttpServer::malformed()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    // The "body over bound" row relies on this value.
    _server->setMaxBodySize(1024);

    RawClient client(_server->port());
    client.send(request);
    QVERIFY(client.waitClosed());
    Response response;
    QVERIFY2(takeResponse(client.buffer, true, false, &response), client.buffer.left(200).constData());
    QCOMPARE(response.status, status);
    QVERIFY(response.fields.headerHasToken("connection", "close"));
    QVERIFY(_seen.isEmpty());

    // The server goes on serving.
    RawClient next(_server->port());
    next.send("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(next.response(&response));
    QCOMPARE(response.status, 200);
    // Only the second client is left. The refused connection may be removed a little later than
    // its client sees the close, hence the retry.
    QTRY_COMPARE(_server->connectionCount(), 1);
}

void TestHttpServer::keepAlive()
{
    // /slow answers later, so the pipelined request behind it must wait.
    _server->setHandler([this](const HttpRequest &request, HttpResponder *responder) {
        _seen.append(request);
        // The answer comes after the handler has returned, and the connection may have ended by
        // then. The QPointer turns null in that case and the timer does nothing.
        QPointer<HttpResponder> later(responder);
        const QByteArray body = "body of " + request.path.toUtf8();
        if (request.path == u"/slow") {
            QTimer::singleShot(50, [later, body] {
                if (later)
                    later->respond(200, {}, body);
            });
        } else {
            responder->respond(200, {}, body);
        }
    });

    RawClient client(_server->port());
    Response response;
    client.send("GET /one HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(client.response(&response));
    QCOMPARE(response.body, QByteArray("body of /one"));
    client.send("GET /two HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(client.response(&response));
    QCOMPARE(response.body, QByteArray("body of /two"));
    QVERIFY(!client.closed());

    // Both requests go out together. /fast could be answered at once, so getting /slow first shows
    // that the server keeps answers in the order of the requests.
    client.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\nGET /fast HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(client.response(&response));
    QCOMPARE(response.body, QByteArray("body of /slow"));
    // This answer may already have arrived with the one before; takeResponse() left it in the
    // buffer.
    QVERIFY(client.response(&response));
    QCOMPARE(response.body, QByteArray("body of /fast"));

    // /one, /two, /slow and /fast. The same peer port in all of them shows that they came over a
    // single connection.
    QCOMPARE(_seen.size(), 4);
    for (const HttpRequest &r : std::as_const(_seen))
        QCOMPARE(r.peerPort, _seen.first().peerPort);
    QCOMPARE(_server->connectionCount(), 1);

    // The request asks for the close, and the server has to both say so in its answer and do it.
    client.send("GET /last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY(client.response(&response));
    QVERIFY(response.fields.headerHasToken("connection", "close"));
    QVERIFY(client.waitClosed());

    // HTTP/1.0 clients get one answer per connection.
    RawClient old(_server->port());
    old.send("GET /old HTTP/1.0\r\n\r\n");
    QVERIFY(old.response(&response));
    QCOMPARE(response.body, QByteArray("body of /old"));
    QVERIFY(old.waitClosed());
    QTRY_COMPARE(_server->connectionCount(), 0);
}

// The handler answers HEAD as it would GET, with a body. The server leaves the body out but still
// announces its length.
void TestHttpServer::headOfWholeAnswer()
{
    RawClient client(_server->port());
    Response response;
    client.send("HEAD /x HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(client.response(&response, true));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.fields.header("content-length"), QByteArray("7")); // "path /x"
    // Nothing of the body follows: the next answer starts right after.
    client.send("GET /y HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(client.response(&response));
    QCOMPARE(response.body, QByteArray("path /y"));
    QCOMPARE(_seen.first().method, QByteArray("HEAD"));
}

// The handler passes fields that must not go out as given. The server puts the real length 3 in
// place of 999 and drops fields whose value holds a line break or whose name holds a blank, while
// the good field passes.
void TestHttpServer::answerFields()
{
    _server->setHandler([](const HttpRequest &request, HttpResponder *responder) {
        if (request.path == u"/throw")
            throw std::runtime_error("handler bug");
        responder->respond(200,
                           {{"Content-Length", "999"},
                            {"X-Injected", "a\r\nSet-Cookie: x=1"},
                            {"Bad Name", "1"},
                            {"X-Fine", "yes"}},
                           "abc");
    });
    RawClient client(_server->port());
    Response response;
    client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(client.response(&response));
    QCOMPARE(response.fields.header("content-length"), QByteArray("3"));
    QCOMPARE(response.body, QByteArray("abc"));
    QVERIFY(!response.fields.hasHeader("x-injected"));
    // If the line break in the value were sent as it is, the rest of that value would arrive as a
    // field of its own.
    QVERIFY(!response.fields.hasHeader("set-cookie"));
    QVERIFY(!response.head.contains("Bad Name"));
    QCOMPARE(response.fields.header("x-fine"), QByteArray("yes"));

    // An exception from the handler turns into a 500 on the same connection instead of leaving the
    // event loop.
    client.send("GET /throw HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(client.response(&response));
    QCOMPARE(response.status, 500);
}

// Expectations for a resource of 1000 bytes, with offsets 0 to 999. first and length name the
// slice that must come back, and an empty contentRange means that the field must be absent.
void TestHttpServer::ranges_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");

    QTest::newRow("no range") << QByteArray("GET") << QByteArray() << 200 << QByteArray() << 0LL << 1000LL;
    QTest::newRow("a-b") << QByteArray("GET") << QByteArray("bytes=0-99") << 206
                         << QByteArray("bytes 0-99/1000") << 0LL << 100LL;
    QTest::newRow("a-") << QByteArray("GET") << QByteArray("bytes=990-") << 206
                        << QByteArray("bytes 990-999/1000") << 990LL << 10LL;
    // A suffix range counts from the end: 1000 - 10 = 990, so the last ten bytes are 990 to 999.
    QTest::newRow("-n") << QByteArray("GET") << QByteArray("bytes=-10") << 206
                        << QByteArray("bytes 990-999/1000") << 990LL << 10LL;
    // A suffix longer than the resource is cut to all of it, yet the answer is still 206 because
    // the range was honoured.
    QTest::newRow("-n over size") << QByteArray("GET") << QByteArray("bytes=-5000") << 206
                                  << QByteArray("bytes 0-999/1000") << 0LL << 1000LL;
    QTest::newRow("end past size") << QByteArray("GET") << QByteArray("bytes=500-5000") << 206
                                   << QByteArray("bytes 500-999/1000") << 500LL << 500LL;
    QTest::newRow("one byte") << QByteArray("GET") << QByteArray("bytes = 7-7") << 206
                              << QByteArray("bytes 7-7/1000") << 7LL << 1LL;
    // The last offset is 999, so a start of 1000 selects nothing. The 416 answer gives the size in
    // place of a range.
    QTest::newRow("start at size") << QByteArray("GET") << QByteArray("bytes=1000-") << 416
                                   << QByteArray("bytes */1000") << 0LL << 0LL;
    QTest::newRow("-0") << QByteArray("GET") << QByteArray("bytes=-0") << 416
                        << QByteArray("bytes */1000") << 0LL << 0LL;
    // From here to "garbage" the range is one the server does not serve, so it acts as if none had
    // been sent: 200 and the whole resource.
    QTest::newRow("reversed: ignored") << QByteArray("GET") << QByteArray("bytes=5-2") << 200
                                       << QByteArray() << 0LL << 1000LL;
    QTest::newRow("several: whole") << QByteArray("GET") << QByteArray("bytes=0-1,5-6") << 200
                                    << QByteArray() << 0LL << 1000LL;
    QTest::newRow("other unit") << QByteArray("GET") << QByteArray("items=0-5") << 200
                                << QByteArray() << 0LL << 1000LL;
    QTest::newRow("garbage") << QByteArray("GET") << QByteArray("bytes=abc") << 200 << QByteArray()
                             << 0LL << 1000LL;
    QTest::newRow("HEAD whole") << QByteArray("HEAD") << QByteArray() << 200 << QByteArray() << 0LL
                                << 1000LL;
    // Content-Length is that of the slice, 10, although no body follows.
    QTest::newRow("HEAD range") << QByteArray("HEAD") << QByteArray("bytes=10-19") << 206
                                << QByteArray("bytes 10-19/1000") << 10LL << 10LL;
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray() << 405 << QByteArray() << 0LL << 0LL;
}

// Runs each row against a file and against a buffer in memory; both ways of serving must give the
// same answer.
void TestHttpServer::ranges()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, first);
    QFETCH(qint64, length);

    const QByteArray data = testBytes(1000);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("data.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    _server->setHandler([&](const HttpRequest &request, HttpResponder *responder) {
        if (request.path == u"/file")
            HttpFileSender::serveFile(responder, file.fileName(), "application/octet-stream");
        else
            HttpFileSender::serveBuffer(responder, data, "application/octet-stream");
    });

    for (const char *path : {"/file", "/buffer"}) {
        RawClient client(_server->port());
        QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: x\r\n";
        if (!range.isEmpty())
            request += "Range: " + range + "\r\n";
        // States plainly that the PUT has no body, so the next request on this connection starts
        // right behind its head.
        if (method == "PUT")
            request += "Content-Length: 0\r\n";
        client.send(request + "\r\n");
        Response response;
        QVERIFY(client.response(&response, method == "HEAD"));
        QCOMPARE(response.status, status);
        QCOMPARE(response.fields.header("content-range"), contentRange);
        if (status == 200 || status == 206) {
            QCOMPARE(response.fields.header("content-length").toLongLong(), length);
            QCOMPARE(response.fields.header("accept-ranges"), QByteArray("bytes"));
            // For HEAD the length was checked above, but the body has to be empty.
            QCOMPARE(response.body, method == "HEAD" ? QByteArray() : data.mid(first, length));
        }
        // The connection stays usable after every kind of answer.
        client.send("GET /buffer HTTP/1.1\r\nHost: x\r\nRange: bytes=0-2\r\n\r\n");
        QVERIFY(client.response(&response));
        // Both ends of a range are included, so bytes=0-2 is three bytes.
        QCOMPARE(response.body, data.left(3));
    }
}

void TestHttpServer::largeFile()
{
    // Bigger than every buffer on the way: the file goes out as it is taken.
    const QByteArray data = testBytes(6 * 1024 * 1024 + 13);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    // The 1 MiB bound is far below the 6 MiB file. Queuing the whole file at once would go over
    // it, so the sender has to follow the client's pace.
    _server->setMaxPendingBytes(1024 * 1024);
    _server->setHandler([&](const HttpRequest &, HttpResponder *responder) {
        HttpFileSender::serveFile(responder, path, "application/octet-stream");
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/large").arg(_server->port()));
    std::unique_ptr<QNetworkReply> reply(waitReply(_nam.get(QNetworkRequest(url))));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(reply->readAll() == data);

    QNetworkRequest ranged(url);
    // Starts deep inside the file: 6291469 - 5000000 = 1291469 bytes must follow.
    ranged.setRawHeader("Range", "bytes=5000000-");
    reply.reset(waitReply(_nam.get(ranged)));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    QVERIFY(reply->readAll() == data.mid(5000000));

    // Takes the place of the handler on the running server. It ignores the request path and always
    // names a file that does not exist.
    _server->setHandler([&](const HttpRequest &, HttpResponder *responder) {
        HttpFileSender::serveFile(responder, dir.filePath(QStringLiteral("nothing")), "text/plain");
    });
    RawClient client(_server->port());
    client.send("GET /missing HTTP/1.1\r\nHost: x\r\n\r\n");
    Response response;
    QVERIFY(client.response(&response));
    QCOMPARE(response.status, 404);
}

void TestHttpServer::streaming_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("closeDelimited");
    // Holds "chunked", the expected Content-Length as text, or nothing when neither field may
    // appear.
    QTest::addColumn<QByteArray>("framing"); // what the head must say
    QTest::addColumn<bool>("connectionCloses");

    QTest::newRow("chunked") << QByteArray("1.1") << -1LL << false << QByteArray("chunked") << false;
    // 15 is three parts of five bytes, "part1part2part3", just what the handler in streaming()
    // writes.
    QTest::newRow("known length") << QByteArray("1.1") << 15LL << false << QByteArray("15") << false;
    QTest::newRow("close-delimited by choice") << QByteArray("1.1") << -1LL << true << QByteArray() << true;
    // HTTP/1.0 has no chunked coding, so with no length given the server falls back to closing the
    // connection by itself.
    QTest::newRow("close-delimited for 1.0") << QByteArray("1.0") << -1LL << false << QByteArray() << true;
}

// Sends a body in pieces from a timer and checks that the framing fits the protocol version, the
// length and the handler's choice, while the body stays the same.
void TestHttpServer::streaming()
{
    QFETCH(QByteArray, version);
    QFETCH(qint64, length);
    QFETCH(bool, closeDelimited);
    QFETCH(QByteArray, framing);
    QFETCH(bool, connectionCloses);

    _server->setHandler([&](const HttpRequest &, HttpResponder *responder) {
        responder->begin(200, {{"Content-Type", "text/plain"}}, length,
                         closeDelimited ? HttpResponder::Framing::CloseDelimited
                                        : HttpResponder::Framing::Auto);
        // As a child of the responder the timer ends with it, so no tick can reach a deleted
        // responder.
        auto *timer = new QTimer(responder);
        // The handler returns before the first tick, so the counter has to live on in the lambda.
        // Each request gets its own.
        auto parts = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, responder, [responder, timer, parts] {
            // The first three ticks write part1 to part3; the fourth stops the timer before
            // finishing, so nothing is written after the end.
            if (*parts == 3) {
                timer->stop();
                responder->finish();
                return;
            }
            responder->write("part" + QByteArray::number(++*parts));
        });
        timer->start(10);
    });

    RawClient client(_server->port());
    client.send("GET /stream HTTP/" + version + "\r\nHost: x\r\n\r\n");
    Response response;
    QVERIFY(client.response(&response));
    QCOMPARE(response.body, QByteArray("part1part2part3"));
    if (framing == "chunked")
        QVERIFY(response.fields.headerHasToken("transfer-encoding", "chunked"));
    else
        QVERIFY(!response.fields.hasHeader("transfer-encoding"));
    QCOMPARE(response.fields.header("content-length"), framing == "chunked" ? QByteArray() : framing);
    // A close-delimited answer is complete only once the connection has ended, so closed() must
    // already hold here. In the other rows the connection has to stay open for another 100 ms.
    if (connectionCloses)
        QVERIFY(client.closed());
    else
        QVERIFY(!client.waitClosed(100));

    // A Qt client reads the same body.
    if (version == "1.1") {
        // The 1.0 row stays out because QNetworkAccessManager sends its own requests as HTTP/1.1.
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/stream").arg(_server->port()));
        std::unique_ptr<QNetworkReply> reply(waitReply(_nam.get(QNetworkRequest(url))));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("part1part2part3"));
    }
}

// When a client vanishes during a stream, the producer is told through clientGone, further writes
// are refused, and both connection and responder are released.
void TestHttpServer::clientGoneMidStream()
{
    QPointer<HttpResponder> streaming;
    bool gone = false;
    // Starts as true, so the check below passes only if write() was really called after the loss
    // and returned false.
    bool writeAfterGone = true;
    _server->setHandler([&](const HttpRequest &, HttpResponder *responder) {
        streaming = responder;
        responder->begin(200, {{"Content-Type", "video/mp2t"}});
        auto *timer = new QTimer(responder);
        QObject::connect(timer, &QTimer::timeout, responder,
                         [responder] { responder->write(QByteArray(1000, 'x')); });
        // The responder still exists while the signal is delivered, so the slot may stop the timer
        // and try one more write.
        QObject::connect(responder, &HttpResponder::clientGone, responder, [&, responder, timer] {
            gone = true;
            timer->stop();
            writeAfterGone = responder->write("more");
        });
        timer->start(5);
    });

    RawClient client(_server->port());
    client.send("GET /live HTTP/1.1\r\nHost: x\r\n\r\n");
    // More than 5000 bytes take several ticks of 1000 each, so the stream is well under way before
    // the break.
    QVERIFY(client.waitFor([&] { return client.buffer.size() > 5000; }));
    QVERIFY(streaming);
    // Drops the connection at once, without the orderly end of disconnectFromHost().
    client.socket.abort();

    QTRY_VERIFY_WITH_TIMEOUT(gone, 5000);
    QVERIFY(!writeAfterGone);
    // The connection and its responder are gone too.
    QTRY_COMPARE(_server->connectionCount(), 0);
    QTRY_VERIFY(streaming.isNull());
}

void TestHttpServer::slowClientDropped()
{
    // A producer that ignores bytesToWrite() against a client that reads
    // nothing: the queue is bounded, the client dropped.
    _server->setMaxPendingBytes(512 * 1024);
    bool gone = false;
    qint64 written = 0;
    _server->setHandler([&](const HttpRequest &, HttpResponder *responder) {
        responder->begin(200, {});
        auto *timer = new QTimer(responder);
        QObject::connect(timer, &QTimer::timeout, responder, [&, responder, timer] {
            // The 512 MiB cap ends the flood if no write is ever refused; the test then fails in
            // the check of gone instead of filling memory.
            if (written > 512LL * 1024 * 1024 || !responder->write(QByteArray(256 * 1024, 'x')))
                timer->stop();
            else
                written += 256 * 1024;
        });
        QObject::connect(responder, &HttpResponder::clientGone, responder, [&] { gone = true; });
        // An interval of 0 ticks on every pass of the event loop, so data is produced far faster
        // than this client takes it.
        timer->start(0);
    });
    // A plain socket instead of RawClient, whose waits would read the data and so relieve the
    // server.
    QTcpSocket client;
    client.setReadBufferSize(1); // take in next to nothing
    client.connectToHost(QHostAddress::LocalHost, _server->port());
    // connectToHost() has only begun to connect; Qt holds these bytes until the connection is up.
    client.write("GET /flood HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(gone, 20000);
    // Shows that a refused write stopped the producer, not the cap.
    QVERIFY(written < 512LL * 1024 * 1024);
    QTRY_COMPARE(_server->connectionCount(), 0);
}

void TestHttpServer::writeSome_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("closeDelimited");
    QTest::addColumn<bool>("bounded"); // at most the given bytes wait in the queue

    // The announced length has to equal the size of the body in writeSome(), 6 << 20 = 6291456
    // bytes.
    QTest::newRow("known length") << qint64(6 << 20) << false << true;
    QTest::newRow("close-delimited") << -1LL << true << true;
    // Here the queue may grow past the asked amount, so the checks on queue size and number of
    // calls do not apply.
    QTest::newRow("chunked: taken whole") << -1LL << false << false;
}

// A producer that goes on only when the queue is empty, against a client
// that reads nothing at first: the kernel takes what it can, the queue no
// more than asked, and the body arrives whole and in order.
void TestHttpServer::writeSome()
{
    QFETCH(qint64, length);
    QFETCH(bool, closeDelimited);
    QFETCH(bool, bounded);

    const QByteArray body = testBytes(6 << 20);
    constexpr qint64 queueAtMost = 64 * 1024;
    qint64 largestQueue = 0;
    qint64 calls = 0;
    _server->setHandler([&](const HttpRequest &, HttpResponder *responder) {
        responder->begin(200, {}, length,
                         closeDelimited ? HttpResponder::Framing::CloseDelimited : HttpResponder::Framing::Auto);
        // The position in the body is shared between the first call and the later ones from
        // bytesWritten, and outlives the handler.
        auto at = std::make_shared<qint64>(0);
        const auto go = [&, responder, at] {
            // Goes on at once while the kernel takes everything. As soon as bytes are left waiting
            // the loop ends, and bytesWritten brings it back when some have gone.
            while (*at < body.size() && responder->bytesToWrite() == 0) {
                const qint64 taken = responder->writeSome(QByteArrayView(body).sliced(*at), queueAtMost);
                // A result of 0 or less would leave the position where it is and could keep the
                // loop turning forever.
                QVERIFY(taken > 0);
                *at += taken;
                ++calls;
                largestQueue = std::max(largestQueue, responder->bytesToWrite());
            }
            if (*at == body.size())
                responder->finish();
        };
        QObject::connect(responder, &HttpResponder::bytesWritten, responder, go);
        // The first round has to be started by hand, since bytesWritten comes only after something
        // was written.
        go();
    });

    RawClient client(_server->port());
    client.socket.setReadBufferSize(256 * 1024); // the kernel holds the server back
    client.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
    // The server runs during this wait, but the client takes in no more than its 256 KiB read
    // buffer, so the connection backs up before reading starts.
    QTest::qWait(200);
    Response response;
    QVERIFY(client.response(&response, false, 20000));
    QCOMPARE(response.body.size(), body.size());
    QVERIFY(response.body == body);
    if (bounded) {
        QVERIFY2(largestQueue <= queueAtMost, qPrintable(QString::number(largestQueue)));
        // A single call would mean that the whole body was taken at once and the queue never held
        // the producer back.
        QVERIFY(calls > 1); // the client's pace, not one write
    }
}

// Neither a client that sends nothing nor one that stops inside the head may hold a connection
// open. Both are closed after the idle timeout.
void TestHttpServer::idleConnectionClosed()
{
    _server.reset(new HttpServer);
    _server->setIdleTimeout(200);
    QVERIFY(_server->listen(0));
    RawClient silent(_server->port());
    RawClient partial(_server->port());
    // The blank line that ends the head is missing, so this request never becomes complete.
    partial.send("GET / HTTP/1.1\r\nHost: x\r\n");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(silent.waitClosed(5000));
    QVERIFY(partial.waitClosed(5000));
    // 50 ms below the timeout, which leaves room for timer inaccuracy but still rules out an
    // immediate close.
    QVERIFY(clock.elapsed() >= 150);
    // The unfinished request gets no error answer, just the close.
    QVERIFY(partial.buffer.isEmpty());
    QTRY_COMPARE(_server->connectionCount(), 0);
}

// https with the test CA: the program's clients trust it through the
// default configuration; one that does not, and plain http to the same
// port, reach no handler.
void TestHttpServer::tlsMode()
{
    // setUp() reports through its return value; an empty string means that it worked.
    QCOMPARE(test::TestTls::setUp(), QString());
    _server.reset(new HttpServer);
    _server->setHandler([this](const HttpRequest &request, HttpResponder *responder) {
        _seen.append(request);
        responder->respond(200, {{"Content-Type", "application/json"}}, request.body);
    });
    // Set before listen(), so there is no moment at which the port takes plain connections.
    _server->setTlsConfiguration(test::TestTls::serverConfiguration());
    QVERIFY(_server->tls());
    QVERIFY(_server->listen(0));
    const QString base = QStringLiteral("https://127.0.0.1:%1/zelvo").arg(_server->port());

    for (int round = 0; round < 2; ++round) { // the second on the kept connection
        QNetworkRequest post {QUrl(base)};
        post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(waitReply(_nam.post(post, QByteArrayLiteral("{\"a\":1}"))));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArrayLiteral("{\"a\":1}"));
    }
    QCOMPARE(_seen.size(), 2);

    // A new manager has no connection open to this port. _nam does, and reusing that one would
    // skip the handshake under test.
    QNetworkAccessManager strict;
    QNetworkRequest untrusted {QUrl(base)};
    QSslConfiguration noCa = QSslConfiguration::defaultConfiguration();
    // Without any CA the server's certificate cannot be verified, so the client breaks off in the
    // handshake.
    noCa.setCaCertificates({});
    untrusted.setSslConfiguration(noCa);
    std::unique_ptr<QNetworkReply> refused(waitReply(strict.get(untrusted)));
    QCOMPARE(refused->error(), QNetworkReply::SslHandshakeFailedError);

    QNetworkAccessManager plain;
    std::unique_ptr<QNetworkReply> clear(
        waitReply(plain.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/zelvo").arg(_server->port()))))));
    // Which error a plain client sees is left open; what counts is that it gets no good answer.
    QVERIFY(clear->error() != QNetworkReply::NoError);
    // Still the two POST requests: neither failed client reached the handler.
    QCOMPARE(_seen.size(), 2);
}

ZELVO_TEST_GUILESS_MAIN(TestHttpServer)

#include "tst_httpserver.moc"
} // namespace tst_httpserver
