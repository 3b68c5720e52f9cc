/*
 * Checks the plain data helpers of the television screens, without a server or any files. One
 * group reads the scheme of an address and decides from it whether the address can be played,
 * another sorts folder listings, and the last fixes enum numbers, printed names and the rule for
 * when a connection counts as signed in.
 */
#include "features/mediasources/tv/tvmediatypes.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_tvmediatypes {

using namespace zelvo;

class TvMediaTypesTest : public QObject {
    Q_OBJECT

private slots:
    void schemesAndPlayability_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("playable");
        // Schemes are compared in small letters, so an address typed in capitals still plays.
        QTest::newRow("capitals") << "HTTP://h/a.mkv" << "http" << true;
        QTest::newRow("https") << "https://h/a" << "https" << true;
        QTest::newRow("ftp") << "ftp://h/a" << "ftp" << true;
        QTest::newRow("content") << "content://media/1" << "content" << true;
        QTest::newRow("file") << "file:///tmp/a.mkv" << "file" << true;
        // A local path has no scheme at all but can be played. The last row, a relative path,
        // cannot.
        QTest::newRow("absolute path") << "/media/usb/a.mkv" << "" << true;
        QTest::newRow("smb") << "smb://nas/share/a.mkv" << "smb" << false;
        QTest::newRow("rtsp") << "rtsp://cam/live" << "rtsp" << false;
        QTest::newRow("begins with ://") << "://h/a" << "" << false;
        QTest::newRow("no scheme") << "nas/a.mkv" << "" << false;
    }
    void schemesAndPlayability()
    {
        QFETCH(QString, url);
        QFETCH(QString, scheme);
        QFETCH(bool, playable);
        // No scheme and an empty scheme look the same here. The case without any address has its
        // own test below.
        QCOMPARE(tvUrlScheme(url).value_or(QString()), scheme);
        QCOMPARE(tvPlayabilityOf(url), playable ? TvPlayability::ok : TvPlayability::unsupported);
    }

    void noneHasNoScheme()
    {
        QCOMPARE(tvUrlScheme(std::nullopt), std::nullopt);
        QCOMPARE(tvPlayabilityOf(std::nullopt), TvPlayability::unsupported);
    }

    void sorting()
    {
        const auto entry = [](const QString &id, const QString &name, bool dir) {
            TvServerEntry e;
            e.id = id;
            e.name = name;
            e.isDir = dir;
            return e;
        };
        const QList<TvServerEntry> entries {entry("/f10", "File 10", false), entry("/d10", "Dir 10", true),
                                            entry("/f9", "file 9", false), entry("/d2", "dir 2", true),
                                            entry("/b", "Same", false), entry("/a", "Same", false)};
        // Folders come before files, names ignore case, and numbers count by value, so 2 precedes
        // 10 and 9 precedes 10. Equal names fall back to the id, which puts "/a" before "/b".
        const QList<TvServerEntry> sorted = sortTvEntries(entries);
        QStringList ids;
        for (const TvServerEntry &e : sorted)
            ids << e.id;
        QCOMPARE(ids, (QStringList {"/d2", "/d10", "/f9", "/f10", "/a", "/b"}));
        QCOMPARE(entries.first().id, QString("/f10")); // the argument stays as it was
        // Both entries are named "Same", so the sign comes from the ids alone. Only an entry
        // compared with itself gives 0.
        QVERIFY(compareTvEntries(entries[4], entries[5]) > 0);
        QCOMPARE(compareTvEntries(entries[0], entries[0]), 0);
    }

    void namesAndRecords()
    {
        // Screens pick texts by index: the order is part of the contract.
        QCOMPARE(int(TvServerKind::smb), 3);
        QCOMPARE(int(TvSignInFailure::chooseShare), 4);
        QCOMPARE(int(TvFileActionFailure::readOnly), 6);
        QCOMPARE(tvName(TvServerKind::smb), QString("TvServerKind.smb"));
        QCOMPARE(tvName(TvServerReach::both), QString("TvServerReach.both"));
        QCOMPARE(tvName(TvOutsideCheck::insecure), QString("TvOutsideCheck.insecure"));
        QCOMPARE(tvName(TvPlayability::unsupported), QString("TvPlayability.unsupported"));
        const TvFileActionException error(TvFileActionFailure::readOnly);
        QCOMPARE(error.toString(), QString("TvFileActionException(readOnly)"));
        // what() must carry the same text as toString(), so code that catches it as a standard
        // exception reads the same message.
        QCOMPARE(QString::fromUtf8(error.what()), QString("TvFileActionException(readOnly)"));

        TvServerConnection connection;
        // A user name made only of spaces counts as none, just like a missing one, while spaces
        // around a real name do no harm.
        connection.user = QStringLiteral("   ");
        QVERIFY(!connection.authenticated());
        connection.user = QStringLiteral(" bob ");
        QVERIFY(connection.authenticated());
        connection.user.reset();
        QVERIFY(!connection.authenticated());
    }
};

ZELVO_TEST_GUILESS_MAIN(TvMediaTypesTest)

#include "tst_tvmediatypes.moc"
} // namespace tst_tvmediatypes
