/*
 * Exercises server autodetection in stages, from reading a typed address up to finding live
 * servers. The first tests call static helpers or ask for the candidate list alone. The WebDAV
 * rules then run against a scripted probe, whose call log shows which addresses were asked, in
 * what order, and where the password went. The last tests use a default detector against real
 * Apache, SMB and FTP servers and read their logs for the same facts. Detector calls that return a
 * task are unwrapped with awaited(), and the objects the injected callbacks refer to must outlive
 * the runs.
 */
#include "features/mediasources/autodetect/serverautodetect.h"
#include "homeservers.h"
#include "homenet/smb/smbwire.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"

#include <QTemporaryDir>
#include <QTest>

namespace tst_serverautodetect {

using namespace zelvo;
using namespace zelvo::test;

// A port of 0 means none was given and is replaced by the default of the type, so a bare WebDAV
// host arrives at the detector as port 80, just as if 80 had been typed.
MediaConnection typed(MediaSourceType type, const QString &host, int port = 0)
{
    MediaConnection c;
    c.type = type;
    c.host = host;
    c.port = port ? port : defaultPort(type);
    return c;
}

// Answers by the candidate's text; anything else is unreachable. Every call
// is logged as "<candidate> <user or ->".
struct ScriptedDav {
    QHash<QString, WebdavCheck> anonymous;
    QHash<QString, WebdavCheck> signedIn;
    QStringList calls;

    // The returned function keeps a pointer to this object, so the object must stay in place while
    // a detector uses it. The tables are read at each call, which lets a test change the answers
    // between two runs of the same detector.
    ServerAutodetect::WebdavProbe probe()
    {
        return [this](QUrl base, QString path, ServerAutodetect::Password user,
                      ServerAutodetect::Password) -> QCoro::Task<WebdavCheck> {
            base.setPath(path);
            const QString key = base.toString();
            calls.append(key + ' ' + user.value_or("-"));
            // Only the presence of a user picks the table. The password itself is not looked at,
            // so a login succeeds or fails purely by what the test put into signedIn.
            const QHash<QString, WebdavCheck> &table = user ? signedIn : anonymous;
            co_return table.value(key, WebdavCheck::unreachable);
        };
    }
};

class ServerAutodetectTest : public QObject {
    Q_OBJECT

    HomeServers _servers;

private slots:
    void fromTypedUrl_data()
    {
        QTest::addColumn<MediaConnection>("connection");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("folder");
        // The folder is set apart from the address here, to show that a bare "/" in the typed URL
        // does not wipe it.
        MediaConnection keepsFolder = typed(MediaSourceType::webdav, "http://192.168.1.5/");
        keepsFolder.basePath = "/kept";
        // typed() fills in port 80, yet 5006 is expected: a port in the URL beats the one in the
        // port field. The spaces around the address are dropped.
        QTest::newRow("https, port, folder") << typed(MediaSourceType::webdav, " https://192.168.1.5:5006/Movies ")
                                             << "192.168.1.5" << 5006 << true << "/Movies";
        // Without a port in the URL, https moves the default 80 to 443, and a lone "/" counts as
        // no folder.
        QTest::newRow("https without port") << typed(MediaSourceType::webdav, "https://nas/") << "nas" << 443 << true
                                            << "";
        QTest::newRow("http, WebDAV") << keepsFolder << "192.168.1.5" << 80 << false << "/kept";
        // An http scheme on an FTP source gives up only its host. The port stays 21 and does not
        // become 80.
        QTest::newRow("http, FTP") << typed(MediaSourceType::ftp, "http://192.168.1.5") << "192.168.1.5" << 21 << false
                                   << "";
        QTest::newRow("no scheme") << typed(MediaSourceType::smb, "nas", 445) << "nas" << 445 << false << "";
    }
    void fromTypedUrl()
    {
        QFETCH(MediaConnection, connection);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, secure);
        QFETCH(QString, folder);
        const MediaConnection c = ServerAutodetect::fromTypedUrl(connection);
        QCOMPARE(c.host, host);
        QCOMPARE(c.port, port);
        QCOMPARE(c.secure, secure);
        // A missing folder and an empty one compare equal here, so the rows do not tell them
        // apart.
        QCOMPARE(c.basePath.value_or(QString()), folder);
    }

    void candidates()
    {
        ServerAutodetect::Settings settings;
        // Counts how often the detector asks for an outside address, which shows below that a
        // public name is not looked up at all.
        int lookups = 0;
        settings.outside = [&lookups](QString) -> QCoro::Task<std::optional<RemoteOffer>> {
            ++lookups;
            co_return RemoteOffer {"https://nas.example.net/dav/", true};
        };
        ServerAutodetect detect(settings);
        MediaConnection c = typed(MediaSourceType::webdav, "nas", 5006);
        c.secure = true;
        // Written without its leading slash on purpose: the first candidate must still come out as
        // "/webdav/".
        c.basePath = "webdav/";
        const QList<QUrl> list = awaited(detect.webdavCandidates(c));
        QCOMPARE(list.size(), 21); // the typed one, the outside one, and 19 built-ins (one repeats the typed)
        // The order matters because an earlier candidate is preferred: first what the user typed,
        // then the outside address, then the built-in guesses, which begin with https on 443.
        QCOMPARE(list[0], QUrl("https://nas:5006/webdav/"));
        QCOMPARE(list[1], QUrl("https://nas.example.net/dav/"));
        QCOMPARE(list[2], QUrl("https://nas:443/"));
        QCOMPARE(list.count(QUrl("https://nas:5006/webdav/")), 1);
        QCOMPARE(lookups, 1);
        // A public name has no outside address to look for; port 80 without a
        // folder adds nothing of its own.
        const QList<QUrl> plain = awaited(detect.webdavCandidates(typed(MediaSourceType::webdav, "files.example.com")));
        // These 20 are the built-in guesses alone. In the list above one of them equalled the
        // typed address and was dropped, which gives 1 + 1 + 19 = 21.
        QCOMPARE(plain.size(), 20);
        QCOMPARE(lookups, 1);
    }

    void webdavRules()
    {
        ScriptedDav dav;
        ServerAutodetect::Settings settings;
        settings.webdavProbe = dav.probe();
        // No outside address is offered, so the runs below work with the typed address and the
        // built-in guesses only.
        settings.outside = [](QString) -> QCoro::Task<std::optional<RemoteOffer>> { co_return std::nullopt; };
        ServerAutodetect detect(settings);

        // Only this address answers. The connection comes in as plain http on port 80, so the
        // port, the secure flag and the folder of the result must all come from the candidate that
        // was found.
        dav.anonymous.insert("https://192.168.1.5:5006/", WebdavCheck::ok);
        AutodetectResult found = awaited(detect.run(typed(MediaSourceType::webdav, "192.168.1.5"), std::nullopt));
        QVERIFY(found.connection);
        QCOMPARE(found.connection->port, 5006);
        QVERIFY(found.connection->secure);
        QCOMPARE(found.connection->basePath, QString("/"));

        // The entry for port 5006 is still in the table, so two servers answer now and the order
        // of the candidates decides.
        dav.anonymous.insert("http://192.168.1.5:8081/share/", WebdavCheck::ok);
        found = awaited(detect.run(typed(MediaSourceType::webdav, "http://192.168.1.5:8081/share/"), std::nullopt));
        QCOMPARE(found.connection->port, 8081); // the typed address wins

        dav.anonymous.clear();
        dav.anonymous.insert("https://192.168.1.5:443/", WebdavCheck::notWebdav);
        // One server answers without WebDAV and another asks for a login. The request for a login
        // is the more useful failure and is the one reported.
        dav.anonymous.insert("http://192.168.1.5:5005/dav/", WebdavCheck::badLogin);
        found = awaited(detect.run(typed(MediaSourceType::webdav, "192.168.1.5"), std::nullopt));
        QCOMPARE(found.failure, AutodetectFailure::badLogin);

        // Signed in: the password goes to the answering candidates one by
        // one and stops at the first that takes it.
        dav.calls.clear();
        dav.anonymous.insert("http://192.168.1.5:80/", WebdavCheck::badLogin);
        // This candidate asked for a login but turns out not to speak WebDAV once signed in. That
        // does not end the search, so the password moves on to port 5005.
        dav.signedIn.insert("http://192.168.1.5:80/", WebdavCheck::notWebdav);
        dav.signedIn.insert("http://192.168.1.5:5005/dav/", WebdavCheck::ok);
        MediaConnection bob = typed(MediaSourceType::webdav, "192.168.1.5");
        bob.username = "bob";
        found = awaited(detect.run(bob, QString("pw")));
        QVERIFY(found.connection);
        QCOMPARE(found.connection->port, 5005);
        // Port 443 is absent because it had already answered notWebdav without a login, so it was
        // not offered the password.
        QCOMPARE(dav.calls.filter(" bob"), (QStringList {"http://192.168.1.5:80/ bob", "http://192.168.1.5:5005/dav/ bob"}));
        // The anonymous round covers the whole list of 20 guesses, while the password went to only
        // two of them.
        QCOMPARE(dav.calls.filter(" -").size(), 20);

        // A refusal ends it; nothing signed in goes over http to a public host.
        dav.calls.clear();
        // This replaces the earlier answer for port 80. Port 5005 would still accept the password,
        // but it is not asked any more after the refusal.
        dav.signedIn.insert("http://192.168.1.5:80/", WebdavCheck::badLogin);
        QCOMPARE(awaited(detect.run(bob, QString("pw"))).failure, AutodetectFailure::badLogin);
        QCOMPARE(dav.calls.filter(" bob"), QStringList {"http://192.168.1.5:80/ bob"});
        dav.calls.clear();
        dav.anonymous.insert("http://203.0.113.7:80/", WebdavCheck::badLogin);
        MediaConnection far = bob;
        far.host = "203.0.113.7";
        // The badLogin here comes from the anonymous answer of the server. No password was sent,
        // as the next check shows.
        QCOMPARE(awaited(detect.run(far, QString("pw"))).failure, AutodetectFailure::badLogin);
        QVERIFY(dav.calls.filter(" bob").isEmpty());

        // A 403 is no refusal of the password: the password goes on to the
        // next candidate that speaks WebDAV, never to one that only said 403.
        dav.anonymous.clear();
        dav.signedIn.clear();
        dav.calls.clear();
        // The root says only 403, while the two folders ask for a login. The password may
        // therefore go to the folders but not to the root.
        dav.anonymous.insert("http://192.168.1.5:80/", WebdavCheck::forbidden);
        dav.anonymous.insert("http://192.168.1.5:80/webdav/", WebdavCheck::badLogin);
        dav.anonymous.insert("http://192.168.1.5:80/dav/", WebdavCheck::badLogin);
        dav.signedIn.insert("http://192.168.1.5:80/webdav/", WebdavCheck::forbidden);
        dav.signedIn.insert("http://192.168.1.5:80/dav/", WebdavCheck::ok);
        found = awaited(detect.run(bob, QString("pw")));
        QVERIFY(found.connection);
        QCOMPARE(found.connection->basePath, QString("/dav/"));
        QCOMPARE(dav.calls.filter(" bob"),
                 (QStringList {"http://192.168.1.5:80/webdav/ bob", "http://192.168.1.5:80/dav/ bob"}));
        dav.signedIn.insert("http://192.168.1.5:80/dav/", WebdavCheck::forbidden);
        // Both folders now answer 403 to the login. No server refused the password and none gave a
        // usable folder, so the result is notFound and not badLogin.
        QCOMPARE(awaited(detect.run(bob, QString("pw"))).failure, AutodetectFailure::notFound);
    }

    // Apache serving WebDAV at /dav/ with its root forbidden, typed by its
    // address alone: found at /dav/, and a wrong password is a bad login.
    void webdavBehindAForbiddenRoot()
    {
        QTemporaryDir dir;
        ApacheServer apache;
        apache.denyRoot();
        // start() returns the reason for a failure, and an empty text means the server is running.
        const QString why = apache.start(dir.path());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // With no settings injected, the detector uses its own probe and the requests really reach
        // Apache.
        ServerAutodetect detect;
        MediaConnection dav = typed(MediaSourceType::webdav, QStringLiteral("http://127.0.0.1:%1").arg(apache.httpPort()));
        dav.username = ApacheServer::user();
        const AutodetectResult result = awaited(detect.run(dav, ApacheServer::password()));
        QVERIFY(result.connection);
        QCOMPARE(result.connection->port, int(apache.httpPort()));
        QCOMPARE(result.connection->basePath, QString("/dav/"));
        QCOMPARE(awaited(detect.run(dav, QString("wrong"))).failure, AutodetectFailure::badLogin);
        // The log is read after both runs, so the check on refused requests covers the right
        // password as well as the wrong one.
        const QStringList log = apache.accessLog();
        QVERIFY(!log.filter(" 403 ").isEmpty()); // the root did refuse
        QCOMPARE(log.filter(" alice ").filter(" 403 "), QStringList {}); // the password went only to /dav/
    }

    // The status codes appear with small and capital hex digits, and both must be recognised. A
    // refused access counts as a login problem, lost connections count as unreachable, and an
    // unknown code falls back to notFound.
    void smbFailures_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<AutodetectFailure>("failure");
        QTest::newRow("logon failure") << "status 0xc000006d" << AutodetectFailure::badLogin;
        QTest::newRow("access denied") << "status 0xC0000022" << AutodetectFailure::badLogin;
        QTest::newRow("expired") << "status 0xc0000071" << AutodetectFailure::badLogin;
        QTest::newRow("no such share") << "status 0xc00000cc" << AutodetectFailure::notFound;
        QTest::newRow("closed") << "closed" << AutodetectFailure::unreachable;
        QTest::newRow("timeout") << "timeout" << AutodetectFailure::unreachable;
        QTest::newRow("other") << "rpc-fault" << AutodetectFailure::notFound;
    }
    void smbFailures()
    {
        QFETCH(QString, code);
        QFETCH(AutodetectFailure, failure);
        QCOMPARE(ServerAutodetect::smbFailure(smb::SmbException(code)), failure);
    }

    // Runs the three network types in turn against one set of servers. An SMB search with a share
    // named returns a connection, while one without a share ends in chooseShare and hands back the
    // list to pick from.
    void realServers()
    {
        QVERIFY2(_servers.start().isEmpty(), "the home servers did not start");
        ServerAutodetect detect;

        MediaConnection smb = _servers.smbMedia();
        smb.share = "ro";
        AutodetectResult result = awaited(detect.run(smb, HomeServers::smbPassword()));
        QCOMPARE(result.connection->share, QString("ro"));
        smb.share = "";
        result = awaited(detect.run(smb, HomeServers::smbPassword()));
        QCOMPARE(result.failure, AutodetectFailure::chooseShare);
        QStringList shares = result.shares;
        // Sorted first, so that the order in which the server lists its shares does not matter.
        shares.sort();
        QCOMPARE(shares, (QStringList {"media", "public", "ro"}));
        QCOMPARE(awaited(detect.run(smb, QString("wrong"))).failure, AutodetectFailure::badLogin);

        // Typed on the port of a server that refuses alice; nothing on 21.
        QCOMPARE(awaited(detect.run(_servers.pyftpdUser(), QString("wrong"))).failure, AutodetectFailure::badLogin);
        MediaConnection anonymous = _servers.pyftpdUser();
        // With neither a name nor a password the detector signs in as "anonymous", which the
        // server's log confirms below.
        anonymous.username = "";
        result = awaited(detect.run(anonymous, std::nullopt));
        QCOMPARE(result.connection->port, int(_servers.pyftpd->port()));
        QCOMPARE(result.connection->basePath, QString("/"));
        QVERIFY(_servers.pyftpd->log().contains("USER anonymous"));

        // The log may already hold lines from earlier requests, so only those after this mark are
        // judged.
        const qsizetype before = _servers.apache.accessLog().size();
        MediaConnection dav = typed(MediaSourceType::webdav,
                                    QStringLiteral("http://127.0.0.1:%1/dav/").arg(_servers.apache.httpPort()));
        dav.username = ApacheServer::user();
        result = awaited(detect.run(dav, ApacheServer::password()));
        QVERIFY(result.connection);
        QCOMPARE(result.connection->port, int(_servers.apache.httpPort()));
        QCOMPARE(result.connection->basePath, QString("/dav/"));
        const QStringList log = _servers.apache.accessLog().mid(before);
        // The typed address comes first and accepts the login, so exactly one signed-in request is
        // expected, and it must be the PROPFIND on the typed folder.
        QCOMPARE(log.filter(" alice ").size(), 1);
        QVERIFY(log.filter(" alice ").first().contains("PROPFIND \"/dav/\""));
    }
};

ZELVO_TEST_GUILESS_MAIN(ServerAutodetectTest)

#include "tst_serverautodetect.moc"
} // namespace tst_serverautodetect
