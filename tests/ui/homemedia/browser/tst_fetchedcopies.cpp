// The private folder of copies made for playing and its pruning: what is
// kept, what goes, links removed as links and a root that is a link or not
// a folder refused.
#include "support/testmain.h"
#include "ui/homemedia/browser/fetchedcopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace tst_fetchedcopies {

using namespace zelvo;

namespace {

// Parent folders are made first, since QFile::open() does not create them; if that fails, the open
// fails too. True means all 4 bytes were accepted, so callers wrap it in QVERIFY.
bool putFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("copy") == 4;
}

} // namespace

// Every prune test starts from the three folders init() makes, so the expected counts are relative
// to 3. The root sits one level below the temporary folder, which leaves room beside it for link
// targets and other roots that pruning must not touch.
class FetchedCopiesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString _root;

    // QDir::System makes the listing include links whose target is gone, so a broken link left
    // behind still fails an emptiness check.
    QStringList children() const
    {
        return QDir(_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    }

private Q_SLOTS:
    // QtTest runs this before each test function and again before each data row, so no row sees
    // what an earlier one deleted. Replacing _dir removes the previous temporary folder.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _root = _dir->filePath(QStringLiteral("zelvoiptv_net"));
        QVERIFY(putFile(_root + QStringLiteral("/1-1/Ep 1.mkv")));
        QVERIFY(putFile(_root + QStringLiteral("/2-2/Ep 2.mkv")));
        QVERIFY(putFile(_root + QStringLiteral("/3-3/Ep 3.mkv")));
    }

    void rootIsInTheCacheFolder()
    {
        QCOMPARE(FetchedCopies::root(),
                 QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/zelvoiptv_net"));
    }

    // The kept path is passed with backslashes, so it has to match whichever separator it is
    // written with. It names a file, yet what survives is the folder holding it: 1-1 and 3-3 go,
    // which gives 2.
    void keepsTheFolderOfTheKeptFile()
    {
        QString keep = _root + QStringLiteral("/2-2/Ep 2.mkv");
        keep.replace(QLatin1Char('/'), QLatin1Char('\\'));
        QCOMPARE(FetchedCopies::pruneFetched(_root, keep), 2);
        QCOMPARE(children(), QStringList{QStringLiteral("2-2")});
    }

    void deletesAllWithoutAKeptFile_data()
    {
        QTest::addColumn<bool>("withKeep");
        QTest::addColumn<QString>("keep");
        QTest::newRow("no keep") << false << QString();
        // Ends in the name of an existing copy but lies outside the root, so it protects nothing
        // and all 3 folders go.
        QTest::newRow("a streamed address") << true << QStringLiteral("http://127.0.0.1:9/Ep 2.mkv");
        // A sibling whose name only begins like a kept folder's.
        QTest::newRow("name prefix") << true << QStringLiteral("/1-1x/file");
    }

    void deletesAllWithoutAKeptFile()
    {
        QFETCH(bool, withKeep);
        QFETCH(QString, keep);
        // QtTest calls the _data function before init(), when _root is not yet this row's folder.
        // Rows therefore store a path relative to the root, completed here: "/1-1x/file" becomes
        // _root + "/1-1x/file".
        if (keep.startsWith(QLatin1Char('/')))
            keep.prepend(_root);
        QCOMPARE(FetchedCopies::pruneFetched(_root, withKeep ? std::optional<QString>(keep) : std::nullopt), 3);
        QVERIFY(children().isEmpty());
        // A root that does not exist counts as nothing removed.
        QCOMPARE(FetchedCopies::pruneFetched(_dir->filePath(QStringLiteral("missing"))), 0);
    }

    void removesLinksNotTheirTargets()
    {
        const QString outside = _dir->filePath(QStringLiteral("precious"));
        QVERIFY(putFile(outside + QStringLiteral("/keep.txt")));
        QVERIFY(QFile::link(outside, _root + QStringLiteral("/planted-dir")));
        QVERIFY(QFile::link(outside + QStringLiteral("/keep.txt"), _root + QStringLiteral("/planted-file")));
        QVERIFY(QFile::link(outside, _root + QStringLiteral("/1-1/inner-link")));
        // Three folders plus the two links planted directly in the root make 5; inner-link goes
        // along with 1-1 and is not counted separately.
        QCOMPARE(FetchedCopies::pruneFetched(_root), 5);
        QVERIFY(children().isEmpty());
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    }

    void aLinkedRootIsRefused()
    {
        const QString elsewhere = _dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(putFile(elsewhere + QStringLiteral("/x/file")));
        const QString linked = _dir->filePath(QStringLiteral("linked-root"));
        QVERIFY(QFile::link(elsewhere, linked));
        // prepareRoot() answers a value when it refuses and nullopt when the root is ready to use.
        QVERIFY(FetchedCopies::prepareRoot(linked).has_value());
        QCOMPARE(FetchedCopies::pruneFetched(linked), 0);
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/x/file")));
        QVERIFY(putFile(_dir->filePath(QStringLiteral("plain-file"))));
        QVERIFY(FetchedCopies::prepareRoot(_dir->filePath(QStringLiteral("plain-file"))).has_value());
    }

    void aNewRootIsPrivate()
    {
        // The parent "cache" does not exist either, so prepareRoot() has to create the whole path.
        const QString fresh = _dir->filePath(QStringLiteral("cache/zelvoiptv_net"));
        QCOMPARE(FetchedCopies::prepareRoot(fresh), std::nullopt);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        // The mask drops the file type bits that st_mode also carries.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        // An existing root opened to others is made private again.
        QVERIFY(::chmod(QFile::encodeName(fresh).constData(), 0755) == 0);
        QCOMPARE(FetchedCopies::prepareRoot(fresh), std::nullopt);
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    // Another user's root: someone else made it first.
    void aRootOfAnotherUserIsRefused()
    {
        const QString theirs = _dir->filePath(QStringLiteral("theirs"));
        QVERIFY(QDir().mkpath(theirs));
        // Giving a folder away needs root privileges on Linux, so this step fails when the test
        // runs as an ordinary user.
        QVERIFY(::chown(QFile::encodeName(theirs).constData(), 4243, 4243) == 0);
        QVERIFY(FetchedCopies::prepareRoot(theirs).has_value());
    }
};

// The application object comes first because the cache location checked above depends on the
// application name. qExec() returns the number of failed tests, so zero means success.
ZELVO_TEST_FUNCTION(tst_fetchedcopies)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    FetchedCopiesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fetchedcopies.moc"
} // namespace tst_fetchedcopies
