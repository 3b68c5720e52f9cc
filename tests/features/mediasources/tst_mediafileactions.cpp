// Deleting and moving through the facade: the move rules, the reduction of
// every protocol's failures, and real causes on the real servers.
#include "core/errors.h"
#include "features/mediasources/mediasourceservice.h"
#include "homeservers.h"
#include "homenet/ftp/ftpexception.h"
#include "homenet/net/tcpconnect.h"
#include "homenet/smb/smbwire.h"
#include "homenet/webdav/webdavclient.h"
#include "support/homenet/awaited.h"
#include "support/homenet/serverprocess.h"
#include "support/testmain.h"

#include <QTcpServer>
#include <QTest>

namespace tst_mediafileactions {

using namespace zelvo;
using test::awaited;

// Trims the slash before cutting the last part, because `section` with index -1 on a text ending
// in a slash returns an empty name. With "/a/f.mkv" the name is "f.mkv"; an id without a slash,
// such as "f.mkv", is its own name.
MediaEntry entryOf(QString id, bool isDir)
{
    MediaEntry entry;
    entry.id = id;
    entry.name = MediaSourceService::_trimSlash(id).section(QLatin1Char('/'), -1);
    entry.isDir = isDir;
    return entry;
}

// The failure a file action ended with; "ok" for none, "other" for an
// error that is no FileActionException.
QString failureOf(QCoro::Task<void> task)
{
    // `settled.error` holds the exception instead of letting it fly, so a failing action comes
    // back as a text that QCOMPARE can show next to the expected one.
    const test::Settled<bool> settled = test::run(test::detail::voidDone(std::move(task)));
    if (!settled.error)
        return QStringLiteral("ok");
    // An `exception_ptr` can't be looked into directly; rethrowing it lets the catch clauses sort
    // it by type. Any other type lands in the empty clause and falls through to "other", so an
    // unreduced protocol error fails the comparison instead of escaping from the test.
    try {
        std::rethrow_exception(settled.error);
    } catch (const FileActionException &error) {
        return wireName(error.failure());
    } catch (...) {
    }
    return QStringLiteral("other");
}

// `moveEntry` yields the new id, while `failureOf` takes a task without a result; this coroutine
// drops the id to join the two. Its parameters are taken by value so that they live in the
// coroutine frame until the move is over, even when the caller passed temporaries.
QCoro::Task<void> moved(MediaConnection connection, MediaEntry entry, QString folder, std::optional<QString> password)
{
    co_await MediaSourceService::instance().moveEntry(std::move(connection), std::move(entry), std::move(folder),
                                                      std::move(password));
}

// The tables check the move rules and the error mapping without a server; the other slots run real
// deletes and moves and read the result from disk or from the failure's wire name. The servers are
// started once and shared by every slot, so each slot writes files under names of its own.
class MediaFileActionsTest : public QObject {
    Q_OBJECT

    test::HomeServers _servers;
    MediaSourceService &service() { return MediaSourceService::instance(); }

    // One signed-in server seen from both sides: `root` is for laying out and checking files
    // directly, `folder` for building the ids the service gets. A path on disk is `root` + "/" +
    // name, while an id is `folder` + name with no slash added.
    struct Server {
        MediaConnection connection;
        std::optional<QString> password;
        QString root; // on disk, where the connection's root folder is
        QString folder; // the connection's root as a folder id
    };
    // The root ids differ by protocol: WebDAV has its URL path, FTP a single slash and SMB an
    // empty text. For "x.txt" that makes "/dav/tree/x.txt", "/x.txt" and "x.txt", so a test that
    // adds its own slash would break the SMB case.
    QList<Server> servers() const
    {
        return {{_servers.webdavSigned(), test::ApacheServer::password(), _servers.davRoot(), "/dav/tree/"},
                {_servers.pyftpdUser(), _servers.pyftpd->password(), _servers.pyftpdRoot(), "/"},
                {_servers.smbMedia(), test::HomeServers::smbPassword(), _servers.smbRoot(), ""}};
    }

    // Files written by the test belong to the test's user, and a server can delete or rename an
    // entry only with write rights on the folder holding it. Hence the recursive change of owner,
    // which has to come after the last file is written and before the service acts.
    void chownForSamba(const QString &path) const
    {
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("4242:4242"), path});
        _servers.apache.handOver();
    }

private slots:
    // `start` returns an empty text on success and otherwise the reason, which becomes the failure
    // message. When this slot fails, Qt Test skips the remaining test functions, so they may rely
    // on running servers.
    void initTestCase()
    {
        const QString why = _servers.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Ids come with and without a leading or trailing slash, since the protocols write them
    // differently, and a slash at the end must not change the verdict. The relative rows stand for
    // ids whose root folder is the empty text.
    void canMoveInto_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("file into its own folder") << "/a/f.mkv" << false << "/a" << false;
        QTest::newRow("file into its own folder, slash") << "/a/f.mkv" << false << "/a/" << false;
        QTest::newRow("file elsewhere") << "/a/f.mkv" << false << "/b" << true;
        QTest::newRow("relative file to the root") << "a/f.mkv" << false << "" << true;
        // The parent of "f.mkv" is the empty text, which equals the target, so this move would
        // change nothing. "a/f.mkv" in the row above has the parent "a" and may go to the root.
        QTest::newRow("relative file already in the root") << "f.mkv" << false << "" << false;
        QTest::newRow("folder into itself") << "/a/b" << true << "/a/b" << false;
        QTest::newRow("folder into itself, slash") << "/a/b/" << true << "/a/b/" << false;
        QTest::newRow("folder into its sub-folder") << "/a/b" << true << "/a/b/c" << false;
        // "/a/bc" starts with the text "/a/b" but does not lie inside that folder. A bare prefix
        // comparison would refuse this move; the match has to end at a slash.
        QTest::newRow("folder into a sibling sharing its name's start") << "/a/b" << true << "/a/bc/" << true;
        QTest::newRow("folder up") << "/a/b/c" << true << "/a" << true;
        // Every path lies below the root, so the root can't be moved anywhere, whether the target
        // is one level down or two.
        QTest::newRow("root folder below itself") << "/" << true << "/x" << false;
        QTest::newRow("root folder deeper") << "/" << true << "/x/y" << false;
    }

    // `entryOf` builds the entry from the row's id, and QTEST compares the verdict with the row's
    // "allowed" column.
    void canMoveInto()
    {
        QFETCH(QString, id);
        QFETCH(bool, isDir);
        QFETCH(QString, folder);
        QTEST(MediaSourceService::canMoveInto(entryOf(id, isDir), folder), "allowed");
    }

    // Each row packs an exception as the protocol clients throw it and names the failure that
    // should come out. Errors are told apart by their type first and, for the three protocol
    // types, by the code text they carry; that is why the rows spell the codes exactly.
    void failureReduction_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("failure");
        const auto dav = [](const char *code) { return std::make_exception_ptr(WebdavException(QString::fromLatin1(code))); };
        const auto smbError = [](const char *code) {
            return std::make_exception_ptr(smb::SmbException(QString::fromLatin1(code)));
        };
        const auto ftp = [](const char *code) { return std::make_exception_ptr(FtpException(QString::fromLatin1(code))); };
        QTest::newRow("dav auth") << dav("auth") << "auth";
        QTest::newRow("dav forbidden") << dav("forbidden") << "forbidden";
        QTest::newRow("dav exists") << dav("exists") << "exists";
        QTest::newRow("dav locked") << dav("locked") << "locked";
        // A timeout and a network error both mean that no usable answer came, so they share
        // "unreachable". The conflict and status rows below are answers without a failure of their
        // own and end as "failed".
        QTest::newRow("dav timeout") << dav("timeout") << "unreachable";
        QTest::newRow("dav network") << dav("network") << "unreachable";
        QTest::newRow("dav conflict") << dav("conflict") << "failed";
        QTest::newRow("dav status") << dav("status 500") << "failed";
        QTest::newRow("smb denied") << smbError("status 0xc0000022") << "forbidden";
        QTest::newRow("smb collision") << smbError("status 0xc0000035") << "exists";
        QTest::newRow("smb sharing") << smbError("status 0xc0000043") << "locked";
        QTest::newRow("smb logon") << smbError("status 0xc000006d") << "auth";
        // The code is compared with case: the same digits in lower case give "forbidden" in the
        // "smb denied" row, but here they match nothing and fall to "failed".
        QTest::newRow("smb upper-case status is another code") << smbError("status 0xC0000022") << "failed";
        QTest::newRow("smb timeout") << smbError("timeout") << "unreachable";
        QTest::newRow("smb socket") << smbError("socket") << "unreachable";
        QTest::newRow("smb closed") << smbError("closed") << "unreachable";
        QTest::newRow("smb other") << smbError("status 0xc0000034") << "failed";
        // For FTP the reply number decides, not the words after it: 550 gives "forbidden" although
        // its text here says that there is no such file.
        QTest::newRow("ftp 530") << ftp("unexpected 530: Login incorrect.") << "auth";
        QTest::newRow("ftp 550") << ftp("unexpected 550: No such file") << "forbidden";
        QTest::newRow("ftp 553") << ftp("unexpected 553: Not allowed") << "forbidden";
        QTest::newRow("ftp timeout") << ftp("timeout") << "unreachable";
        QTest::newRow("ftp closed") << ftp("closed") << "unreachable";
        // "closed" must be the whole code. The numbered replies above carry free text after the
        // number and can't be compared whole, so the two kinds of code need different matching.
        QTest::newRow("ftp closed is exact") << ftp("closed early") << "failed";
        QTest::newRow("ftp other") << ftp("unexpected 421: bye") << "failed";
        QTest::newRow("socket refused") << std::make_exception_ptr(SocketError::fromErrno(ECONNREFUSED)) << "unreachable";
        QTest::newRow("socket timeout") << std::make_exception_ptr(SocketError::fromErrno(ETIMEDOUT)) << "unreachable";
        // The third argument marks the cancelled request as a timeout, which makes it
        // "unreachable".
        QTest::newRow("http timed out")
            << std::make_exception_ptr(NetworkError(QNetworkReply::OperationCanceledError, QString(), true))
            << "unreachable";
        QTest::newRow("http refused")
            << std::make_exception_ptr(NetworkError(QNetworkReply::ConnectionRefusedError, QString())) << "unreachable";
        // A not-found error means that the server was reached and replied, so it must not be
        // reported as "unreachable".
        QTest::newRow("http answer") << std::make_exception_ptr(NetworkError(QNetworkReply::ContentNotFoundError, QString()))
                                     << "failed";
        // A failure that is already a file action's own keeps its value; reducing it again must
        // not turn "readOnly" into "failed".
        QTest::newRow("a file action's own") << std::make_exception_ptr(FileActionException(FileActionFailure::readOnly))
                                             << "readOnly";
        QTest::newRow("anything else") << std::make_exception_ptr(std::runtime_error("x")) << "failed";
    }

    // Compares wire names rather than enum values, so a failing row prints a readable word, and
    // the wire texts themselves are pinned as well.
    void failureReduction()
    {
        QFETCH(std::exception_ptr, error);
        QTEST(wireName(MediaSourceService::fileActionFailureOf(error)), "failure");
    }

    // The two forms differ: `printedName` puts the type's name in front of the value, while the
    // exception's text holds the bare value in brackets.
    void printedForms()
    {
        QCOMPARE(printedName(FileActionFailure::invalidTarget), QStringLiteral("FileActionFailure.invalidTarget"));
        QCOMPARE(FileActionException(FileActionFailure::readOnly).toString(),
                 QStringLiteral("FileActionException(readOnly)"));
    }

    // A DLNA server and a refused move open no connection.
    void refusedWithoutTraffic()
    {
        // Both connections below point at this listener's port, so an attempt to connect would
        // show up here as a pending connection.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        MediaConnection dlna;
        dlna.type = MediaSourceType::dlna;
        dlna.host = QStringLiteral("127.0.0.1");
        dlna.port = listener.serverPort();
        QCOMPARE(failureOf(service().deleteEntry(dlna, entryOf("7", false), std::nullopt)), QStringLiteral("readOnly"));
        QCOMPARE(failureOf(moved(dlna, entryOf("7", false), "0", std::nullopt)), QStringLiteral("readOnly"));
        MediaConnection ftp = _servers.pyftpdUser();
        ftp.port = listener.serverPort();
        // "/a/" is the folder the file is already in, so the move is refused by the rules alone,
        // before the missing password or the server matters.
        QCOMPARE(failureOf(moved(ftp, entryOf("/a/f.mkv", false), "/a/", std::nullopt)), QStringLiteral("invalidTarget"));
        // Runs the event loop for a moment, so that the listener can notice a connection; without
        // it the next check could pass merely because nothing had been processed yet.
        QTest::qWait(50);
        QVERIFY(!listener.hasPendingConnections());
    }

    // Delete and move on each signed-in server, checked on disk.
    void deletesAndMoves()
    {
        // The protocol's wire name is part of every file name, which keeps each round's files
        // apart from those of the other servers.
        for (const Server &server : servers()) {
            const QString type = wireName(server.connection.type);
            QVERIFY(test::putFile(server.root + QStringLiteral("/gone-%1.txt").arg(type), "x"));
            QVERIFY(test::putFile(server.root + QStringLiteral("/mover-%1/in.txt").arg(type), "in"));
            QVERIFY(QDir(server.root).mkpath(QStringLiteral("target-%1").arg(type)));
            // Comes after all three entries exist; something created later would still belong to
            // the test's user.
            chownForSamba(server.root);

            const QString gone = server.folder + QStringLiteral("gone-%1.txt").arg(type);
            QCOMPARE(failureOf(service().deleteEntry(server.connection, entryOf(gone, false), server.password)),
                     QStringLiteral("ok"));
            QVERIFY2(!QFile::exists(server.root + QStringLiteral("/gone-%1.txt").arg(type)), qPrintable(type));

            // The moved entry is a folder with a file in it, so finding in.txt under the target
            // proves that the content came along and not just an empty folder.
            const MediaEntry mover = entryOf(server.folder + QStringLiteral("mover-%1").arg(type), true);
            const QString target = server.folder + QStringLiteral("target-%1").arg(type);
            // Calls `moveEntry` directly instead of through `moved`, because the id it returns is
            // checked: the target folder's id, a slash and the entry's old name.
            const QString newId = awaited(service().moveEntry(server.connection, mover, target, server.password));
            QCOMPARE(newId, target + QStringLiteral("/mover-%1").arg(type));
            QVERIFY2(QFile::exists(server.root + QStringLiteral("/target-%1/mover-%1/in.txt").arg(type)),
                     qPrintable(type));
        }
    }

    // Moving onto a name the target folder holds: "exists" everywhere; FTP
    // finds it in the listing and sends no RNFR.
    void moveOntoAnExistingName()
    {
        // Remembers how long the FTP log is now, since earlier tests on the same server have moved
        // entries and left their own RNFR lines.
        const qsizetype logged = _servers.pyftpd->log().size();
        for (const Server &server : servers()) {
            const QString type = wireName(server.connection.type);
            QVERIFY(test::putFile(server.root + QStringLiteral("/clash-%1.txt").arg(type), "a"));
            QVERIFY(test::putFile(server.root + QStringLiteral("/into-%1/clash-%1.txt").arg(type), "b"));
            // This name differs from the moved one even when case is ignored, because of the extra
            // 2. The clash has to come from the file written just before it.
            QVERIFY(test::putFile(server.root + QStringLiteral("/into-%1/CLASH-%1.TXT2").arg(type), "c"));
            chownForSamba(server.root);
            const MediaEntry clash = entryOf(server.folder + QStringLiteral("clash-%1.txt").arg(type), false);
            QCOMPARE(failureOf(moved(server.connection, clash, server.folder + QStringLiteral("into-%1").arg(type),
                                     server.password)),
                     QStringLiteral("exists"));
        }
        // Must stay ahead of the move below, which succeeds and therefore sends an RNFR of its
        // own.
        QVERIFY(!_servers.pyftpd->log().mid(logged).contains(QLatin1String("RNFR")));

        // Names that differ only in case are not the same name on FTP.
        QVERIFY(test::putFile(_servers.pyftpdRoot() + QStringLiteral("/Case.txt"), "a"));
        // The target holds "case.txt" and the moved file is "Case.txt"; a listing check that
        // ignored case would answer "exists" here.
        QVERIFY(test::putFile(_servers.pyftpdRoot() + QStringLiteral("/cased/case.txt"), "b"));
        QCOMPARE(failureOf(moved(_servers.pyftpdUser(), entryOf("/Case.txt", false), "/cased",
                                 _servers.pyftpd->password())),
                 QStringLiteral("ok"));
        QVERIFY(QFile::exists(_servers.pyftpdRoot() + QStringLiteral("/cased/Case.txt")));
    }

    // Unlike the table of made-up codes, these failures are provoked on running servers, so they
    // also show that the clients really produce the codes the reduction looks for.
    void realCauses()
    {
        // A read-only share.
        QVERIFY(test::putFile(_servers.samba->shareDir(QStringLiteral("ro")) + QStringLiteral("/kept.txt"), "k"));
        QCOMPARE(failureOf(service().deleteEntry(_servers.smbMedia(QStringLiteral("ro")), entryOf("kept.txt", false),
                                                 test::HomeServers::smbPassword())),
                 QStringLiteral("forbidden"));
        // Wrong passwords.
        QCOMPARE(failureOf(service().deleteEntry(_servers.smbMedia(), entryOf("Ep 2.mkv", false), QStringLiteral("no"))),
                 QStringLiteral("auth"));
        QCOMPARE(failureOf(service().deleteEntry(_servers.pyftpdUser(), entryOf("/Ep 2.mkv", false), QStringLiteral("no"))),
                 QStringLiteral("auth"));
        // The file has to be on disk after the refused delete, which shows that "auth" was
        // reported without the file being touched.
        QVERIFY(QFile::exists(_servers.pyftpdRoot() + QStringLiteral("/Ep 2.mkv")));
        // A file locked by another WebDAV client.
        QVERIFY(test::putFile(_servers.davRoot() + QStringLiteral("/locked.txt"), "l"));
        _servers.apache.handOver();
        const QString url = QStringLiteral("http://127.0.0.1:%1/dav/tree/locked.txt").arg(_servers.apache.httpPort());
        QProcess curl;
        // The body goes to /dev/null and `-w` prints the status, so standard output is exactly
        // "200" once the lock is granted. Checking it matters: without the lock the delete below
        // would succeed and the test would blame the wrong step.
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                    QStringLiteral("%{http_code}"), QStringLiteral("-u"),
                    test::ApacheServer::user() + QLatin1Char(':') + test::ApacheServer::password(),
                    QStringLiteral("-X"), QStringLiteral("LOCK"), QStringLiteral("-H"),
                    QStringLiteral("Content-Type: application/xml"), QStringLiteral("--data"),
                    QStringLiteral("<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
                                   "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>"),
                    url});
        QVERIFY(curl.waitForFinished(10000));
        QCOMPARE(curl.readAllStandardOutput(), QByteArray("200"));
        // The service holds no token for the lock that curl took, so Apache refuses the delete and
        // the refusal arrives as "locked".
        QCOMPARE(failureOf(service().deleteEntry(_servers.webdavSigned(), entryOf("/dav/tree/locked.txt", false),
                                                 test::ApacheServer::password())),
                 QStringLiteral("locked"));
        // Nobody listening.
        for (MediaConnection closed : {_servers.webdavSigned(), _servers.pyftpdUser(), _servers.smbMedia()}) {
            // The loop works on copies, so changing the port leaves the shared servers'
            // connections alone. The entry and the password play no part, as the connection itself
            // already fails.
            closed.port = test::ServerProcess::freePort();
            QCOMPARE(failureOf(service().deleteEntry(closed, entryOf("/x", false), QStringLiteral("p"))),
                     QStringLiteral("unreachable"));
        }
    }
};

// The generated .moc file has to be included after the class, because a Q_OBJECT class defined in
// a .cpp file gets its meta-object code from there.
ZELVO_TEST_GUILESS_MAIN(MediaFileActionsTest)
#include "tst_mediafileactions.moc"

} // namespace tst_mediafileactions
