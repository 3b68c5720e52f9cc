// URL and credential redaction, the log helper and the redacted error wrapper.
#include "core/errors.h"
#include "core/log.h"
#include "core/redact.h"
#include "support/testmain.h"

#include <QtTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_redact {

using namespace zelvo;

class TestRedact : public QObject {
    Q_OBJECT

private slots:
    void redactUrls_data();
    void redactUrls();
    void logPassesThroughRedaction();
    void redactedError();
    void processMessagesAreRedacted();
};

void TestRedact::redactUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("redacted");

    QTest::newRow("nothing to mask") << "Loaded 120 channels in 3 categories: news, sports"
                                     << "Loaded 120 channels in 3 categories: news, sports";
    QTest::newRow("short stream path") << "http://h:8080/alice/s3cret/123.ts"
                                       << "http://h:8080/***/***/123.ts";
    QTest::newRow("live stream path") << "open http://h:8080/live/alice/s3cret/123.ts"
                                      << "open http://h:8080/live/***/***/123.ts";
    QTest::newRow("movie with user information and query")
        << "http://bob:pw@h/movie/alice/s3cret/9.mkv?token=abc#t"
        << "http://h/movie/***/***/9.mkv";
    QTest::newRow("timeshift outside a URL")
        << "GET /timeshift/alice/s3cret/60/2024-01-01:10-00/5.ts"
        << "GET /timeshift/***/***/60/2024-01-01:10-00/5.ts";
    QTest::newRow("playlist path") << "http://h/playlist/alice/s3cret/m3u_plus"
                                   << "http://h/playlist/***/***/m3u_plus";
    QTest::newRow("default port dropped") << "http://h:80/x" << "http://h/x";
    QTest::newRow("other port kept") << "http://h:8080/x" << "http://h:8080/x";
    QTest::newRow("API query, trailing dot")
        << "GET http://H:8080/player_api.php?username=alice&password=s3cret&action=x."
        << "GET http://h:8080/player_api.php.";
    QTest::newRow("token segment") << "https://cdn.example/a1b2c3d4e5f6g7h8i9j0k1l2/index.m3u8"
                                   << "https://cdn.example/***/index.m3u8";
    QTest::newRow("token segment with extension") << "https://cdn/x/a1b2c3d4e5f6g7h8i9j0k1l2.m3u8"
                                                  << "https://cdn/x/***.m3u8";
    QTest::newRow("brackets and quotes around URLs")
        << R"(see (http://h/live/a/b/1.ts) and "http://u:p@h/x")"
        << R"(see (http://h/live/***/***/1.ts) and "http://h/x")";
    QTest::newRow("Qt's parts of an unparsable address")
        << R"(Invalid path (character '%' not permitted); source was "http://alice:s3cret@host/x%zz"; )"
           R"(scheme = "http", userinfo = "alice:s3cret", host = "host", path = "/x%25zz")"
        << R"(Invalid path (character '%' not permitted); source was "http://host/x%25zz"; )"
           R"(scheme = "http", userinfo = "***", host = "host", path = "/x%25zz")";
    QTest::newRow("unparsable URL keeps no credentials")
        << "http://alice:s3cret@h:80x/alice/s3cret/1.ts?x=1" << "http://h:80x/***/***/1.ts";
    QTest::newRow("percent-encoded URL decoded in place")
        << "next=http%3A%2F%2Fh%2Flive%2Falice%2Fs3cret%2F1.ts done"
        << "next=http://h/live/***/***/1.ts done";
    QTest::newRow("percent-encoded login in a redirect")
        << "location: https%3A%2F%2Fh%2Fget.php%3Fusername%3Dalice%26password%3Ds3cret"
        << "location: https://h/get.php";
    QTest::newRow("encoded four times")
        << "u=http%2525253A%2525252F%2525252Fh%2525252Falice%2525252Fs3cret%2525252F1.ts"
        << "u=http://h/***/***/1.ts";
    QTest::newRow("encoded five times")
        << "u=http%252525253A%252525252F%252525252Fh%252525252Fa" << "u=<url>";
    QTest::newRow("encoding that does not decode") << "u=http%3A%2F%2Fh%2F%E0%A4 x" << "u=<url> x";
    QTest::newRow("query credentials outside a URL")
        << "login with username=alice&password=s3cret failed" << "login with  failed";
    QTest::newRow("encoded query credential") << "q=1%26password%3Ds3cret&x=2" << "q=1&x=2";
    QTest::newRow("credential word inside a word kept") << "monkey=1" << "monkey=1";
    QTest::newRow("JSON credentials")
        << R"({"username":"alice","password": "s3\"cret","url":"x"})"
        << R"({"username":"***","password":"***","url":"x"})";
    QTest::newRow("JSON credential unquoted value") << "{'Password': 12345}" << R"({'Password':"***"})";
    QTest::newRow("user information outside a URL") << "connect alice:s3cret@h:8080 now"
                                                    << "connect h:8080 now";
    QTest::newRow("colon-style credentials") << "Password: hunter2, token:abc"
                                             << "Password: ***, token: ***";
    // A session cookie is a login as well: the request headers after a link,
    // a player option and a header line.
    QTest::newRow("cookie header after a link")
        << "open http://h/live/a/b/1.ts|User-Agent=VLC&Cookie=sid=abc123"
        << "open http://h/live/***/***/1.ts|User-Agent=VLC";
    QTest::newRow("cookie player option") << "#EXTVLCOPT:http-cookie=sid=abc123" << "#EXTVLCOPT:http-";
    QTest::newRow("cookie header line") << "Cookie: sid=abc123" << "Cookie: ***";
    // The key headers of the subtitle services.
    QTest::newRow("service key headers") << "Api-Key: Qw3rTz8pLm2N\nX-API-Key: ss-123 User-Agent: Zelvo"
                                         << "Api-Key: ***\nX-API-Key: *** User-Agent: Zelvo";
    // The credential of an Authorization header goes, its scheme stays; the
    // lines around it are kept.
    QTest::newRow("basic authorization line")
        << "GET /x HTTP/1.1\r\nAuthorization: Basic YWxpY2U6czNjcmV0\r\nAccept: */*"
        << "GET /x HTTP/1.1\r\nAuthorization: Basic ***\r\nAccept: */*";
    QTest::newRow("bearer token, any letter case")
        << "authorization:Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl-_x== sent"
        << "authorization: Bearer *** sent";
    QTest::newRow("digest parameters")
        << R"(Proxy-Authorization: Digest username="alice", realm="r", nonce="n1", response="6629fae4")"
        << "Proxy-Authorization: Digest ***";
    QTest::newRow("credential without a scheme") << "Authorization: s3cr3tkey, retrying"
                                                 << "Authorization: ***, retrying";
    QTest::newRow("authorization header after a link")
        << "open http://h/live/a/b/1.ts|User-Agent=VLC&Authorization=Bearer abc123"
        << "open http://h/live/***/***/1.ts|User-Agent=VLC";
    QTest::newRow("relay token of letters and digits")
        << "GET http://127.0.0.1:40123/9f86d081884c7d659a2feaa0c55ad015/Movie.mkv"
        << "GET http://127.0.0.1:40123/***/Movie.mkv";
    QTest::newRow("relay token of digits only")
        << "GET http://127.0.0.1:40123/12345678901234567890123456789012/a.mp4 failed"
        << "GET http://127.0.0.1:40123/***/a.mp4 failed";
    // The HTTP server's own warnings name the request path without a scheme.
    QTest::newRow("relay token in a bare request path")
        << "HttpServer: client of /9f86d081884c7d659a2feaa0c55ad015/Movie.mkv too slow; dropping it"
        << "HttpServer: client of /***/Movie.mkv too slow; dropping it";
    QTest::newRow("relay token alone as a path")
        << "handler failed for /12345678901234567890123456789012 : boom"
        << "handler failed for /*** : boom";
    QTest::newRow("33 hex digits are no token")
        << "path /9f86d081884c7d659a2feaa0c55ad0155/x" << "path /9f86d081884c7d659a2feaa0c55ad0155/x";
}

void TestRedact::redactUrls()
{
    QFETCH(QString, text);
    QFETCH(QString, redacted);
    QCOMPARE(zelvo::redactUrls(text), redacted);
    // Lines logged through zlog pass the process's redacting handler too.
    QCOMPARE(zelvo::redactUrls(redacted), redacted);
}

void TestRedact::logPassesThroughRedaction()
{
    QTest::ignoreMessage(QtDebugMsg, "[ZELVO][net] GET http://h/***/***/1.ts");
    zlog("net", QStringLiteral("GET http://h/alice/s3cret/1.ts"));
    QTest::ignoreMessage(QtWarningMsg, "[ZELVO][m3u] failed: password: ***");
    zlog("m3u", QStringLiteral("failed: password: s3cret"), LogLevel::warning);
}

namespace {
QStringList seenMessages;
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    seenMessages << message;
}
} // namespace

void TestRedact::processMessagesAreRedacted()
{
    // A message handler of its own below the redacting one stands for the
    // process's output.
    const QtMessageHandler testHandler = qInstallMessageHandler(&collectMessage);
    zelvo::installRedactingMessageHandler();
    zelvo::installRedactingMessageHandler(); // a second install must not wrap itself
    qWarning() << "QML Image: Error transferring http://h/movie/alice/s3cret/7.jpg - server replied: Not Found";
    qInfo("token=abc123");
    qInstallMessageHandler(testHandler);
    QCOMPARE(seenMessages,
             QStringList({QStringLiteral("QML Image: Error transferring http://h/movie/***/***/7.jpg - "
                                         "server replied: Not Found"),
                          QString()}));
}

void TestRedact::redactedError()
{
    const RedactedError fromXtream(
        XtreamException(QStringLiteral("Failed at http://u:p@h/get.php?password=s3cret")));
    QCOMPARE(fromXtream.typeName(), QStringLiteral("zelvo::XtreamException"));
    QCOMPARE(fromXtream.message(), QStringLiteral("Failed at http://h/get.php"));
    QCOMPARE(QString::fromUtf8(fromXtream.what()),
             QStringLiteral("zelvo::XtreamException: Failed at http://h/get.php"));

    const RedactedError fromStatus(std::make_exception_ptr(HttpStatusException(503)));
    QCOMPARE(QString::fromUtf8(fromStatus.what()), QStringLiteral("zelvo::HttpStatusException: HTTP 503"));

    const RedactedError fromOther(std::make_exception_ptr(42));
    QCOMPARE(fromOther.typeName(), QStringLiteral("unknown"));
}

ZELVO_TEST_APPLESS_MAIN(TestRedact)

#include "tst_redact.moc"
} // namespace tst_redact
