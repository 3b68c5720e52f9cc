// The client of the maker's server: only an https base address is used
// (nothing is sent otherwise), JSON posted with its keys in order, GET
// queries, status and object handed back, and the whole call bounded.
#include "core/http/httpserver.h"
#include "data/makerapi.h"
#include "support/fakemakerserver.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_makerapi {

using namespace zelvo;

// Runs MakerApi against small servers on the local machine and checks what it sends, what it hands
// back and how it fails. A call goes out through post or get with a path and a time limit in
// milliseconds, the server records or holds it, and the test compares the reply or the exception.
// Calls expected to fail go through test::run, which returns the error as a value; the others are
// awaited directly. Each test builds its own server and client, so no state passes between them.
class MakerApiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void usableBase_data()
    {
        QTest::addColumn<QString>("configured");
        // An empty base means the configured address is refused.
        QTest::addColumn<QString>("base");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("plain http refused") << "http://api.example.com" << "";
        // The blanks around the address and the slash at its end are dropped.
        QTest::newRow("https") << " https://api.example.com/ " << "https://api.example.com";
        QTest::newRow("with a port") << "https://api.example.com:8443" << "https://api.example.com:8443";
        QTest::newRow("user information refused") << "https://me@api.example.com" << "";
        QTest::newRow("other scheme") << "ftp://api.example.com" << "";
        QTest::newRow("no host") << "https://" << "";
    }
    void usableBase()
    {
        QFETCH(QString, configured);
        QFETCH(QString, base);
        QCOMPARE(MakerApi::usableBase(configured), base);
    }

    // A plain-http address fails at once as unreachable, without a request.
    void plainHttpSendsNothing()
    {
        // A real listening server, so that a request sent by mistake would be counted, not lost.
        HttpServer plain;
        int requests = 0;
        plain.setHandler([&requests](const HttpRequest &, HttpResponder *responder) {
            ++requests;
            responder->respond(200, {}, "{}");
        });
        QVERIFY(plain.listen(0));
        // The second base is a null string: no address configured fails the same way as plain
        // http.
        for (const QString &base : {QStringLiteral("http://127.0.0.1:%1").arg(plain.port()), QString()}) {
            MakerApi api(base);
            const auto settled = test::run(api.post(QStringLiteral("/zelvoiptv/checkin"), JsonFields {{"device_secret", "s"}}, 1000));
            QVERIFY(settled.error);
            QVERIFY_THROWS_EXCEPTION(MakerApiUnreachable, std::rethrow_exception(settled.error));
        }
        // Keeps the event loop running a little longer, so that a request sent late would still
        // reach the handler before the count is checked.
        QTest::qWait(50);
        QCOMPARE(requests, 0);
    }

    void postAndGet()
    {
        test::FakeMakerServer fake;
        QCOMPARE(fake.start(), QString());
        QByteArray contentType;
        QByteArray query;
        fake.route(QStringLiteral("/zelvoiptv/echo"), [&](const test::FakeMakerServer::Logged &, HttpResponder *responder) {
            contentType = responder->request().header("content-type");
            query = responder->request().rawQuery;
            // 201 instead of the usual 200 shows that the server's own status is handed back.
            responder->respond(201, {{"Content-Type", "application/json"}}, "{\"ok\": true}");
        });
        fake.route(QStringLiteral("/zelvoiptv/page"), [](const test::FakeMakerServer::Logged &, HttpResponder *responder) {
            responder->respond(200, {{"Content-Type", "text/html"}}, "<p>");
        });
        MakerApi api(fake.base());
        const MakerReply posted = QCoro::waitFor(api.post(
            QStringLiteral("/zelvoiptv/echo"),
            JsonFields {{"z", 1}, {"a", QStringLiteral("ş\"")}, {"m", QJsonArray {1, 2}}, {"b", QJsonValue::Null}}, 5000));
        QCOMPARE(posted.status, 201);
        QCOMPARE(posted.json->value("ok").toBool(), true);
        QCOMPARE(contentType, QByteArray("application/json"));
        // The keys stay in the order z, a, m, b, where a QJsonObject would sort them. The letter
        // goes out as two UTF-8 bytes and the quote is escaped.
        QCOMPARE(fake.log.last().body, QByteArray("{\"z\":1,\"a\":\"\xc5\x9f\\\"\",\"m\":[1,2],\"b\":null}"));

        const MakerReply got = QCoro::waitFor(
            api.get(QStringLiteral("/zelvoiptv/echo"), {{"id", "a b&c"}, {"code", "ÇX"}}, 5000));
        QCOMPARE(got.status, 201);
        // The blank becomes %20 and the ampersand %26, so a value cannot split into a second
        // parameter.
        QCOMPARE(query, QByteArray("id=a%20b%26c&code=%C3%87X"));

        const MakerReply page = QCoro::waitFor(api.get(QStringLiteral("/zelvoiptv/page"), {}, 5000));
        QCOMPARE(page.status, 200);
        // A body that is not JSON is no failure: the status arrives and the object is absent.
        QVERIFY(!page.json);
    }

    // A held answer ends the call at its time-out, as unreachable.
    void timeOut()
    {
        test::FakeMakerServer fake;
        QCOMPARE(fake.start(), QString());
        fake.holdNth(QStringLiteral("/zelvoiptv/checkin"), 1);
        MakerApi api(fake.base());
        QElapsedTimer clock;
        clock.start();
        const auto settled =
            test::run(api.post(QStringLiteral("/zelvoiptv/checkin"), JsonFields {{"device_id", "X"}}, 400));
        QVERIFY(settled.error);
        QVERIFY_THROWS_EXCEPTION(MakerApiUnreachable, std::rethrow_exception(settled.error));
        // The bound lies below the limit of 400 to allow for timer tolerance, yet is high enough
        // to show that the call waited.
        QVERIFY(clock.elapsed() >= 300);
        // The request did reach the server, so the error comes from the time-out and not from a
        // failed connection.
        QCOMPARE(fake.held(), 1);
    }
};

ZELVO_TEST_GUILESS_MAIN(MakerApiTest)

#include "tst_makerapi.moc"
} // namespace tst_makerapi
