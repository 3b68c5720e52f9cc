// The WebDAV probe against real servers: Apache over https (open share and
// Basic sign-in, trusted through the test CA), openssl s_server with a
// self-signed certificate, a closed port, a silent one, and our own HTTP
// server for the replies no server makes on demand.
#include "core/http/httpserver.h"
#include "features/remoteaccess/davprobe.h"
#include "support/homenet/apache.h"
#include "support/homenet/awaited.h"
#include "support/homenet/testcerts.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace tst_davprobe {

using namespace zelvo;
using zelvo::test::ApacheServer;
using zelvo::test::awaited;
using ms = std::chrono::milliseconds;

// The servers are started once in initTestCase and shared by all the slots, so a slot must not
// stop or reconfigure them. Only the request log is reset, by the slot that checks it.
class DavProbeTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Members are destroyed in reverse order, so declaring this after _dir keeps the directory
    // Apache runs in on disk until the server object is gone.
    ApacheServer _apache;
    HttpServer _scripted;
    QByteArrayList _methods;

    // Each call gets its own access manager, so no kept-alive connection or remembered sign-in
    // from an earlier probe can affect the result. The manager stays alive until the awaited
    // result is there.
    DavProbeResult probe(const QString &uri, ms limit = ms(3000))
    {
        QNetworkAccessManager client;
        return awaited(probeWebdav(&client, uri, limit));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QDir(_dir.path()).mkpath(QStringLiteral("apache"));
        QCOMPARE(_apache.start(_dir.path() + QStringLiteral("/apache")), QString());
        // This must come before the first https probe of Apache: a certificate from an unknown
        // issuer ends as "unreachable (tls)", as the self-signed case in failures() shows.
        ApacheServer::trustCa(_apache.caFile());

        // Each request is logged as "method depth agent" before the path is looked at, so even an
        // unexpected path that gets a 404 shows up in the count.
        _scripted.setHandler([this](const HttpRequest &request, HttpResponder *responder) {
            _methods.append(request.method + ' ' + request.header("Depth") + ' ' + request.header("User-Agent"));
            const QString path = request.path;
            if (path == QLatin1String("/digest-basic"))
                responder->respond(401, {{"WWW-Authenticate", "Digest realm=\"x\", nonce=\"a,b\", qop=\"auth\""},
                                         {"WWW-Authenticate", "Basic realm=\"y\""}});
            else if (path == QLatin1String("/bearer"))
                responder->respond(401, {{"WWW-Authenticate", "Bearer realm=\"api\""}});
            else if (path == QLatin1String("/ntlm"))
                responder->respond(401, {{"WWW-Authenticate", "NTLM"}});
            else if (path == QLatin1String("/moved"))
                responder->respond(301, {{"Location", "/elsewhere/"}});
            else if (path == QLatin1String("/big")) {
                // 1 MiB offered as fast as the client takes it.
                responder->begin(200, {{"Content-Type", "text/html"}}, 1 << 20);
                // 64 blocks of 16384 bytes make exactly the 1 << 20 bytes announced. The loop ends
                // early when write() returns false, which is what lets the client drop the reply
                // midway.
                for (int i = 0; i < 64 && responder->write(QByteArray(16384, 'x')); ++i) {
                }
            } else
                responder->respond(404);
        });
        QVERIFY(_scripted.listen());
    }

    void apacheShares()
    {
        // The trailing slash is stripped so that adding "/pub/" does not give a double slash in
        // the path.
        const QString base = _apache.httpsBase().toString(QUrl::StripTrailingSlash);
        const DavProbeResult open = probe(base + QStringLiteral("/pub/"));
        QCOMPARE(open.toString(), QStringLiteral("207 (open WebDAV)"));
        const DavProbeResult signIn = probe(base + QStringLiteral("/dav/"));
        QCOMPARE(signIn.kind, DavProbeKind::needsSignIn);
        QCOMPARE(signIn.scheme, QStringLiteral("Basic"));
        QCOMPARE(signIn.realm, QStringLiteral("zelvo test"));
        QCOMPARE(probe(base + QStringLiteral("/plain/")).kind, DavProbeKind::notDav);
    }

    void scriptedReplies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("digest then basic") << "/digest-basic" << "401 Basic realm=\"x\" (sign-in needed)";
        QTest::newRow("bearer") << "/bearer" << "401 (not WebDAV)";
        QTest::newRow("ntlm") << "/ntlm" << "401 (not WebDAV)";
        // The status must stay 301. The limit of one logged request in scriptedReplies() also
        // shows that /elsewhere/ was not asked for.
        QTest::newRow("redirect not followed") << "/moved" << "301 (not WebDAV)";
        QTest::newRow("a web page") << "/big" << "200 (not WebDAV)";
    }

    void scriptedReplies()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        // The log is shared by all rows, so it is emptied here; otherwise the count below would
        // include earlier requests.
        _methods.clear();
        QCOMPARE(probe(QStringLiteral("http://127.0.0.1:%1%2").arg(_scripted.port()).arg(path)).toString(), text);
        // Qt answers an NTLM challenge once by itself, with no user.
        QVERIFY(!_methods.isEmpty() && _methods.size() <= (path == QLatin1String("/ntlm") ? 2 : 1));
        // Depth 0 asks about the address itself and not its children, so the reply stays small
        // even for a large share. The repeated request after an NTLM challenge must look the same
        // as the first.
        for (const QByteArray &method : _methods)
            QCOMPARE(method, QByteArray("PROPFIND 0 Zelvo IPTV Streamer/1.0"));
    }

    void largeBodyIsNotRead()
    {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(probe(QStringLiteral("http://127.0.0.1:%1/big").arg(_scripted.port())).status, 200);
        // The bound is half of the probe's default 3000 ms limit, so a result in time cannot have
        // come from running into that limit.
        QVERIFY(clock.elapsed() < 1500);
        // The probe drops the connection instead of reading on.
        QTRY_VERIFY(_scripted.connectionCount() == 0);
    }

    // Goes through three ways of not getting a reply, each of which must keep its own reason: a
    // certificate that is not trusted, a refused connection, and a server that stays silent.
    void failures()
    {
        const QString certs = _dir.path() + QStringLiteral("/self");
        QCOMPARE(zelvo::test::TestCerts::makeSelfSigned(certs, QStringLiteral("localhost")), QString());
        zelvo::test::TlsServer selfSigned;
        QCOMPARE(selfSigned.start(certs, QString(), _dir.path() + QStringLiteral("/self.log")), QString());
        QCOMPARE(probe(QStringLiteral("https://127.0.0.1:%1/").arg(selfSigned.port())).toString(),
                 QStringLiteral("unreachable (tls)"));

        const quint16 closed = zelvo::test::ServerProcess::freePort();
        QCOMPARE(probe(QStringLiteral("https://127.0.0.1:%1/").arg(closed)).toString(),
                 QStringLiteral("unreachable (network)"));

        // The system accepts the TCP connection for a listening socket, but nothing here answers
        // the TLS handshake. The probe therefore has to end through its own 500 ms limit, and the
        // 1500 ms bound leaves a second for slow machines.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(probe(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()), ms(500)).toString(),
                 QStringLiteral("unreachable (timeout)"));
        QVERIFY(clock.elapsed() < 1500);
    }
};

ZELVO_TEST_GUILESS_MAIN(DavProbeTest)
#include "tst_davprobe.moc"

} // namespace tst_davprobe
