// The folder browser in a real window under Xvfb, on a tree served by
// Apache's WebDAV, smbd, pyftpdlib and minidlna, driven by real clicks: the
// trail and the title, back in a subfolder and in selection mode, the view
// toggle, Select All, the empty folder and a server that stopped; the entry
// menu, watched marks under folders, folder posters (a recording poster
// store), pictures, the file view, delete and move. Beside it the grid's
// layout and the texts as tables.
#include "app/entry.h"
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "data/settings/settingsstore.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "features/posters/mediaposters.h"
#include "ui/homemedia/browser/fetchedcopies.h"
#include "ui/homemedia/browser/fileactions.h"
#include "ui/player/controls/pictureviewer.h"
#include "l10n/applocalizations.h"
#include "ui/homemedia/browser/movetarget.h"
#include "state/appstate.h"
#include "ui/homemedia/homeservers.h"
#include "support/fakefeatures.h"
#include "support/homenet/apache.h"
#include "support/memorystorage.h"
#include "support/homenet/minidlna.h"
#include "support/homenet/pyftpd.h"
#include "support/homenet/samba.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/browser/browsergrid.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/homemedia/browser/serverbrowser.h"
#include "ui/viewtestkit.h"

#include <QCborArray>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

namespace tst_serverbrowser {

using namespace zelvo;

namespace {

// Creates the parent folders and replaces a file already there. The result of mkpath is not
// checked because open() fails anyway when the folder is missing; a short write also counts as
// failure.
bool putFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Two shows with episodes, one empty folder and a loose video.
bool makeTree(const QString &root)
{
    // Gives the root three entries, Shows, Empty and Film.mp4, which the expected counts in
    // browsesByClicks build on. The chain stops at the first failure, so one false covers the
    // whole tree.
    return putFile(root + QStringLiteral("/Shows/Ep 1.mkv")) && putFile(root + QStringLiteral("/Shows/Ep 2.mkv"))
        && QDir().mkpath(root + QStringLiteral("/Empty")) && putFile(root + QStringLiteral("/Film.mp4"), QByteArray(1536, 'f'));
}

// Three files to move, a clash waiting for the second in the target.
bool makeMoves(const QString &root)
{
    // The b.mkv already in Target is what stops aMoveStopsAtAClash after its first file.
    return putFile(root + QStringLiteral("/Moves/a.mkv")) && putFile(root + QStringLiteral("/Moves/b.mkv"))
        && putFile(root + QStringLiteral("/Moves/c.mkv")) && putFile(root + QStringLiteral("/Moves/Target/b.mkv"));
}

// A five-level tree with pictures, a folder only another user may read, and
// more videos than one marking takes.
QByteArray redJpeg()
{
    // The 8 by 8 size is checked again in opensPictures once the picture has come back through the
    // server, so the two have to change together.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return jpeg;
}

// Each level from Deep down to L4 holds its own video, numbered by its depth, so a case can tell
// from the marked names how far a marking reached.
bool makeMarks(const QString &root)
{
    const QByteArray jpeg = redJpeg();
    const QString deep = root + QStringLiteral("/Mark/Deep");
    bool ok = putFile(deep + QStringLiteral("/a.mkv")) && putFile(deep + QStringLiteral("/b.mkv"))
        && putFile(deep + QStringLiteral("/pic.jpg"), jpeg) && putFile(deep + QStringLiteral("/second.jpg"), jpeg)
        && putFile(deep + QStringLiteral("/L1/1.mkv")) && putFile(deep + QStringLiteral("/L1/L2/2.mkv"))
        && putFile(deep + QStringLiteral("/L1/L2/L3/3.mkv")) && putFile(deep + QStringLiteral("/L1/L2/L3/L4/4.mkv"))
        && putFile(root + QStringLiteral("/Mark/locked/x.mkv"));
    // The number is padded to four digits, v0001 to v1200, so sorting by name is also sorting by
    // number. The ok in the condition ends the loop at the first file that can't be written.
    for (int i = 1; ok && i <= 1200; ++i)
        ok = putFile(root + QStringLiteral("/Mark/Many/v%1.mkv").arg(i, 4, 10, QLatin1Char('0')));
    return ok;
}

// Counts the replacements of one file in a folder (the store writes
// through a temporary name and a rename).
class WriteCounter {
public:
    // Watches the folder and not the file: a rename puts a new file under the name, and a watch on
    // the old one would miss later replacements. Non-blocking, so count() can read until nothing
    // is left.
    WriteCounter(const QString &folder, const QString &name)
        : _fd(inotify_init1(IN_NONBLOCK)), _name(name.toUtf8())
    {
        // inotify can only watch a folder that exists, and the store may not have written anything
        // yet.
        QDir().mkpath(folder);
        // The rename reports the final name with IN_MOVED_TO. Closing the temporary file reports
        // its own name, which count() filters out, so one replacement counts once.
        inotify_add_watch(_fd, folder.toLocal8Bit().constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~WriteCounter() { close(_fd); }
    // Returns the total since construction, not since the last call. The kernel queues events
    // between calls, so nothing has to run while the writes happen; a case that wants a difference
    // keeps an earlier total.
    int count()
    {
        // The bytes are read as inotify_event records below, so the buffer needs that type's
        // alignment.
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(_fd, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read fail, which is the normal way out of the
            // loop.
            if (n <= 0)
                return _count;
            // One read can return several records of different length. The name is padded, so the
            // step uses the record's own len: a 20-letter name with its terminator takes 32 bytes
            // after the 16-byte header, and the next record starts 48 bytes on.
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // A len of 0 means the event has no name and concerns the folder itself. The
                // comparison stops at the terminator, so the padding doesn't matter.
                if (event->len && _name == event->name)
                    ++_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int _fd;
    QByteArray _name;
    int _count = 0;
};

} // namespace

// Servers, accounts and file trees are made once and shared, while the window, the service and the
// posters are new for each case. Qt Test runs the slots in the order they are declared, so a case
// that changes files on a server affects those after it; keep that order in mind when adding one.
class ServerBrowserTest : public QObject {
    Q_OBJECT

    QTemporaryDir _work;
    // Declared after the working folder, so it is destroyed before the folder it runs in is
    // removed.
    test::ApacheServer _apache;
    std::unique_ptr<test::Samba> _samba;
    std::unique_ptr<test::Pyftpd> _ftp;
    std::unique_ptr<test::Minidlna> _dlna;
    // Has to stay above _features, whose initialiser takes it.
    test::FakeService _catalogue;
    test::FakeFeatures _features{_catalogue};
    std::unique_ptr<test::SupportDir> _support;
    // Outlives the single cases: init() builds a new store over it each time, so the saved servers
    // and passwords are written only once, in initTestCase().
    test::MemoryStorage _storage;
    // Null until a case calls open(), and again after cleanup(); browser() checks for that.
    std::unique_ptr<test::QmlHarness> _harness;

    MediaConnection webdav() const { return test::webdavAt(_apache); }
    // No base path is set, so the entry ids on this server are relative to the share, such as
    // "Shows" or "Empty/Moving/in.mkv". The secret's name is derived from the id and must match
    // the one the password is stored under in initTestCase().
    MediaConnection smb() const
    {
        MediaConnection c;
        c.id = QStringLiteral("smb1");
        c.name = QStringLiteral("Cellar");
        c.type = MediaSourceType::smb;
        c.host = QStringLiteral("127.0.0.1");
        c.port = _samba->port();
        c.share = QStringLiteral("media");
        c.username = QString::fromLatin1(test::Samba::user);
        c.secretRef = MediaSourceStore::secretKey(c.id);
        return c;
    }

    MediaConnection ftp() const { return test::ftpAt(*_ftp); }
    MediaConnection smbReadOnly() const
    {
        // The copy still carries the first server's id and secret, so both are replaced; otherwise
        // the two connections would share their stored password and resume keys.
        MediaConnection c = smb();
        c.id = QStringLiteral("smb2");
        c.name = QStringLiteral("Vault");
        c.share = QStringLiteral("ro");
        c.secretRef = MediaSourceStore::secretKey(c.id);
        return c;
    }
    // The television box: minidlna inside, the disk's WebDAV from outside.
    MediaConnection dlna() const
    {
        MediaConnection c;
        c.id = QStringLiteral("dlna1");
        c.name = QStringLiteral("Box");
        c.type = MediaSourceType::dlna;
        c.host = QStringLiteral("127.0.0.1");
        c.port = _dlna->port();
        RemoteEndpoint outside;
        // The same WebDAV tree the "dav1" connection uses, reached over HTTPS. This is why
        // initTestCase() registers Apache's certificate authority before any case runs.
        outside.url = QStringLiteral("https://127.0.0.1:%1/dav/tree").arg(_apache.httpsPort());
        outside.username = test::ApacheServer::user();
        // Stored under a separate key from the connection's own password; for this server only the
        // outside one is ever filled.
        outside.secretRef = MediaSourceStore::outsideSecretKey(c.id);
        c.outside = outside;
        return c;
    }

    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    // Looks only in the folder now listed and answers an empty string for a name that isn't there,
    // which the cases also use to prove an entry gone. An id needed after a delete or move must be
    // fetched before it.
    QString idOf(const QString &name) const
    {
        for (const MediaEntry &entry : browser()->listing()) {
            if (entry.name == name)
                return entry.id;
        }
        return QString();
    }
    // Shown and no longer sliding in.
    bool still(const QString &name)
    {
        // Compares the item's place in the scene before and after one drawn frame, and retries for
        // up to five seconds. A click aimed while a sheet is still sliding would land beside its
        // target.
        return QTest::qWaitFor([&] {
            QQuickItem *target = item(name);
            if (!target || !target->isVisible())
                return false;
            const QPointF before = target->mapToScene(QPointF(0, 0));
            return test::waitFrameSwapped(_harness->window()) && target->mapToScene(QPointF(0, 0)) == before;
        }, 5000);
    }
    // The entry menu of a row in the list, by its "more" button.
    void openMenu(const QString &name)
    {
        // The cards have no "more" button, so the view is switched to the list first and stays
        // there: a case that wants the grid afterwards has to toggle back.
        if (browser()->grid()) {
            click(QStringLiteral("viewToggle"));
            QTRY_VERIFY(shown(QStringLiteral("mediaList")));
        }
        // A failed check in here ends only this helper. The case is marked failed but runs on to
        // its next line.
        click(QStringLiteral("fileMore") + idOf(name));
        QVERIFY(still(QStringLiteral("fileMenuSheet")));
    }
    // The entries whose watched mark is set, among the listed videos.
    QStringList watchedIn(const QString &folderId)
    {
        // Asks the service directly and not the browser, so a folder can be inspected without
        // leaving the one on screen. Only entries directly in the folder are looked at, and the
        // keys are built for "dav1" alone.
        QStringList out;
        TvMediaResume &resume = TvMediaResume::instance();
        const QList<MediaEntry> listed = QCoro::waitFor(
            MediaSourceService::instance().browse(webdav(), folderId, test::ApacheServer::password()));
        for (const MediaEntry &entry : listed) {
            if (resume.isWatched(TvMediaResume::keyFor(QStringLiteral("dav1"), entry.id)))
                out << entry.name;
        }
        // Sorted so that the expected lists don't depend on the order in which the server answers.
        out.sort();
        return out;
    }
    QString resumeFolder() const { return AppState::instance().root(); }
    // Read from the page each time, because open() replaces the page and its browser with it. Null
    // when no page is loaded.
    ServerBrowser *browser() const
    {
        QQuickItem *page = _harness ? item(QStringLiteral("serverBrowserScreen")) : nullptr;
        return page ? page->property("browser").value<ServerBrowser *>() : nullptr;
    }
    // Returns at once if nothing is loading, so it only waits for a load that the step before has
    // already begun. False also when there is no page or the load takes longer than ten seconds.
    bool settled() const
    {
        return browser() && QTest::qWaitFor([this] { return !browser()->loading(); }, 10000);
    }
    // Selection mode shows its count in another label, so the label to read depends on the mode.
    QString title() const
    {
        QQuickItem *label = item(browser()->selecting() ? QStringLiteral("pickCount") : QStringLiteral("browserTitle"));
        return label ? label->property("text").toString() : QString();
    }
    // False both for a hidden item and for one that doesn't exist. Where an entry must not have
    // been created at all, the cases test item() for null instead.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    void click(const QString &name, Qt::MouseButton button = Qt::LeftButton)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        // The position is taken from the item's layout, so a frame has to be drawn first; after a
        // change of view the item may still be moving to its place.
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        _harness->click(target, button);
    }
    // What the window's Back does: the page's guard, then its own step.
    bool back()
    {
        // True means the page would let itself be left; nothing is closed then. Otherwise the page
        // is told that leaving was declined and takes its own step, ending selection or going up a
        // folder.
        QQuickItem *page = item(QStringLiteral("serverBrowserScreen"));
        if (page->property("canPop").toBool())
            return true;
        QMetaObject::invokeMethod(page, "popDeclined");
        return false;
    }
    void open(const QString &serverId)
    {
        // A second call within one case replaces the window. Pointers from browser() and spies on
        // the old one no longer follow what is shown and have to be made again.
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(QStringLiteral("import QtQuick\nimport Zelvo.HomeMedia\nWindow { width: 800; height: 600\n"
                                              "  ServerBrowserScreen { anchors.fill: parent; serverId: \"%1\" } }\n")
                                   .arg(serverId)
                                   .toUtf8()));
        // Waits for the first listing, so a case can look up ids straight after open(). A server
        // that fails also counts as settled, since only the loading flag is read.
        QVERIFY(settled());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY(_work.isValid());
        // The helpers answer with a reason, and an empty string means the start succeeded.
        // Comparing it prints the reason when it didn't.
        QCOMPARE(_catalogue.start(), QString());
        QDir().mkpath(_work.filePath(QStringLiteral("apache")));
        QString why = _apache.start(_work.filePath(QStringLiteral("apache")));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(makeTree(_apache.docRoot() + QStringLiteral("/dav/tree")));
        QVERIFY(makeMoves(_apache.docRoot() + QStringLiteral("/dav/tree")));
        _apache.handOver();
        QDir().mkpath(_work.filePath(QStringLiteral("samba")));
        _samba = std::make_unique<test::Samba>(_work.filePath(QStringLiteral("samba")));
        why = _samba->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(makeTree(_samba->shareDir(QStringLiteral("media"))));
        // The files just written belong to the test process, so they are given to another owner.
        // Changing owners needs the matching rights; without them the exit code is not 0 and the
        // whole run stops here.
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("4242:4242"), _samba->shareDir(QStringLiteral("media"))}),
                 0);

        // Adds Mark as the fifth entry of the WebDAV root, beside Shows, Empty, Film.mp4 and
        // Moves. The files are new, so handOver() is called a second time.
        QVERIFY(makeMarks(_apache.docRoot() + QStringLiteral("/dav/tree")));
        _apache.handOver();
        test::ApacheServer::trustCa(_apache.caFile());
        // The read-only share gets three entries at its root, Kept, two.mkv and three.mkv: the "0
        // of 3" in deletesOnSamba counts these.
        QVERIFY(putFile(_samba->shareDir(QStringLiteral("ro")) + QStringLiteral("/Kept/one.mkv")));
        QVERIFY(putFile(_samba->shareDir(QStringLiteral("ro")) + QStringLiteral("/two.mkv")));
        QVERIFY(putFile(_samba->shareDir(QStringLiteral("ro")) + QStringLiteral("/three.mkv")));
        // Gone.mkv is there to be deleted and Moving to be moved, each by one case. With the basic
        // tree they make five entries at the root of this share.
        QVERIFY(putFile(_samba->shareDir(QStringLiteral("media")) + QStringLiteral("/Gone.mkv")));
        QVERIFY(putFile(_samba->shareDir(QStringLiteral("media")) + QStringLiteral("/Moving/in.mkv")));
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("4242:4242"), _samba->shareDir(QStringLiteral("media"))}),
                 0);

        QDir().mkpath(_work.filePath(QStringLiteral("ftp/root")));
        QVERIFY(makeTree(_work.filePath(QStringLiteral("ftp/root"))));
        _ftp = std::make_unique<test::Pyftpd>(_work.filePath(QStringLiteral("ftp/root")), _work.filePath(QStringLiteral("ftp")));
        why = _ftp->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));

        QDir().mkpath(_work.filePath(QStringLiteral("dlna")));
        _dlna = std::make_unique<test::Minidlna>(_work.filePath(QStringLiteral("dlna")));
        QDir().mkpath(_dlna->mediaDir() + QStringLiteral("/Series"));
        // The clip and its copy in Series are in place before minidlna starts, so its first scan
        // can find both.
        why = test::Minidlna::makeVideo(_dlna->mediaDir() + QStringLiteral("/clip.mp4"));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(QFile::copy(_dlna->mediaDir() + QStringLiteral("/clip.mp4"), _dlna->mediaDir() + QStringLiteral("/Series/ep.mp4")));
        why = _dlna->start(2);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        // All five connections are saved in the form the store reads: one JSON array as compact
        // text under a single key.
        QCborArray saved{webdav().toJson(), smb().toJson(), smbReadOnly().toJson(), ftp().toJson(), dlna().toJson()};
        _storage.values.insert(QString(MediaSourceStore::storageKey), QString::fromUtf8(QJsonDocument(saved.toJsonArray()).toJson(QJsonDocument::Compact)));
        // The passwords lie apart from the connections, under names made from the ids. An id
        // changed above has to change here too, or the sign-in finds no password.
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("dav1")), test::ApacheServer::password());
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("smb1")), QString::fromLatin1(test::Samba::password));
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("smb2")), QString::fromLatin1(test::Samba::password));
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("ftp1")), _ftp->password());
        _storage.values.insert(MediaSourceStore::outsideSecretKey(QStringLiteral("dlna1")), test::ApacheServer::password());

        _support = std::make_unique<test::SupportDir>();
        // Drops any instance left from before, so the next call to instance() makes a new one
        // after the support folder has been set up.
        AppState::setInstanceForTest(nullptr);
        QCoro::waitFor(AppState::instance().init());
        // init() below changes a setting before each case, so a missing settings store is caught
        // here once.
        QVERIFY(AppState::instance().hasSettings());
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // A new service over the same storage: the saved servers stay, but nothing the last case
        // left in the service does.
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(_storage)));
        // The cases begin in the grid and click cards, while several of them end in the list. The
        // setting outlives a case, so it is put back here.
        AppState::instance().settings().setHomeMediaGrid(true);
        auto posters = std::make_unique<MediaPosters>();
        // The options are filled in before the instance is installed, and the host is the fake
        // catalogue's, so title lookups go there.
        posters->searchOptions = PosterSearchOptions{QStringLiteral("os-key"), nullptr, _catalogue.host()};
        MediaPosters::setInstance(std::move(posters));
        _features.clear();
        // Watched marks live in a shared object; marks from an earlier case would falsify the
        // lists of watched names.
        TvMediaResume::instance().clear();
    }

    void cleanup()
    {
        // The window goes first, because its page works with the service and the posters that are
        // taken away next.
        _harness.reset();
        MediaSourceService::setInstanceForTest(nullptr);
        MediaPosters::setInstance(nullptr);
    }

    void cleanupTestCase()
    {
        _dlna.reset();
        _ftp.reset();
        _samba.reset();
        // Done while the support folder still exists; that one is a member and goes with the test
        // object.
        AppState::setInstanceForTest(nullptr);
    }

    void browsesByClicks_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        // Five entries for WebDAV and Samba, three for FTP, which has only the basic tree. The
        // Samba count holds because this case runs before deletesOnSamba removes Gone.mkv.
        QTest::newRow("webdav") << "dav1" << "Attic" << 5;
        QTest::newRow("samba") << "smb1" << "Cellar" << 5;
        QTest::newRow("ftp") << "ftp1" << "Loft" << 3;
    }

    void browsesByClicks()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, name);
        QFETCH(int, count);
        open(serverId);
        // At the root the title is the connection's own name, and the trail stays hidden because
        // there is nothing above to go to.
        QCOMPARE(title(), name);
        QVERIFY(!shown(QStringLiteral("crumbRow")));
        QVERIFY(shown(QStringLiteral("mediaGrid")));
        QCOMPARE(browser()->entryCount(), count);

        // Into a folder by its card: the trail and the title follow.
        click(QStringLiteral("card") + idOf(QStringLiteral("Shows")));
        QVERIFY(settled());
        QCOMPARE(title(), QStringLiteral("Shows"));
        QVERIFY(shown(QStringLiteral("crumbRow")));
        QCOMPARE(browser()->crumbLabels(), QStringList({name, QStringLiteral("Shows")}));

        // The view toggle flips the setting and the presentation.
        click(QStringLiteral("viewToggle"));
        // Polled, since the new view may appear only after further turns of the event loop.
        QTRY_VERIFY(shown(QStringLiteral("mediaList")));
        QVERIFY(!shown(QStringLiteral("mediaGrid")));
        // The toggle has to reach the stored setting and not only the page, otherwise the choice
        // would be lost with the window.
        QVERIFY(!AppState::instance().settings().homeMediaGrid());
        click(QStringLiteral("viewToggle"));
        QTRY_VERIFY(shown(QStringLiteral("mediaGrid")));

        // Selection: Select All picks both, again empties and stays selecting.
        click(QStringLiteral("pickStart"));
        QTRY_COMPARE(title(), QStringLiteral("0 selected"));
        click(QStringLiteral("pickAll"));
        // Shows holds two episodes. With both picked, the same button clears the selection on the
        // next click.
        QTRY_COMPARE(title(), QStringLiteral("2 selected"));
        click(QStringLiteral("pickAll"));
        QTRY_COMPARE(title(), QStringLiteral("0 selected"));
        QVERIFY(browser()->selecting());

        // Back in selection mode only ends it; then it goes up; at the root it leaves.
        QVERIFY(!back());
        // The first Back is used up by the selection: the folder must be the same afterwards,
        // which the title check on the next line proves.
        QVERIFY(!browser()->selecting());
        QCOMPARE(title(), QStringLiteral("Shows"));
        QVERIFY(!back());
        QVERIFY(settled());
        QCOMPARE(title(), name);
        // At the root, outside selection mode, the page no longer holds Back and lets itself be
        // left.
        QVERIFY(back());
    }

    void showsTheEmptyFolder()
    {
        open(QStringLiteral("dav1"));
        // On WebDAV an entry's id is its full path on the server, with a slash at the end for a
        // folder, so the card's name can be written out here.
        click(QStringLiteral("card/dav/tree/Empty/"));
        QVERIFY(settled());
        QTRY_VERIFY(shown(QStringLiteral("browserEmpty")));
        QCOMPARE(test::findItem(item(QStringLiteral("browserEmpty")), QStringLiteral("emptyStateMessage"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("This folder is empty."));
        // With no entries there is nothing to pick, so the button that starts a selection is
        // hidden too.
        QVERIFY(!shown(QStringLiteral("pickStart")));
    }

    // "Mark everything inside" over real listings: three levels below the
    // folder, in one write; at most 1,000 videos; a folder
    // the server refuses writes nothing; "up to here" on the first video
    // marks only it, and unmarking it leaves no record.
    void marksEverythingInside()
    {
        open(QStringLiteral("dav1"));
        browser()->enter(idOf(QStringLiteral("Mark")));
        QVERIFY(settled());
        // The note's first argument is its text. The fourth is a flag, which is set for the
        // refused folder further down.
        QSignalSpy notes(browser(), &ServerBrowser::note);
        // Made before the first marking, since it only sees writes that happen after it starts
        // watching.
        WriteCounter writes(resumeFolder(), QStringLiteral("tv_media_resume.json"));

        openMenu(QStringLiteral("Deep"));
        QVERIFY(shown(QStringLiteral("markMovie")));
        QVERIFY(shown(QStringLiteral("fileMove")));
        // "Up to here" belongs to videos, so a folder's menu must not even contain it; hence the
        // test for null and not for hidden.
        QVERIFY(!item(QStringLiteral("markUpTo")));
        click(QStringLiteral("insideOn"));
        QTRY_COMPARE(notes.size(), 1);
        QCOMPARE(notes[0][0].toString(), QStringLiteral("Marked as watched"));
        // Five videos were marked, a and b in Deep and one each in L1, L2 and L3, yet the file was
        // replaced once.
        QCOMPARE(writes.count(), 1);
        QCOMPARE(watchedIn(QStringLiteral("/dav/tree/Mark/Deep/")), QStringList({"a.mkv", "b.mkv"}));
        QCOMPARE(watchedIn(QStringLiteral("/dav/tree/Mark/Deep/L1/L2/L3/")), QStringList({"3.mkv"}));
        // Counted from Deep, L1 is one level down, L2 two and L3 three, so 3.mkv is the last one
        // reached and 4.mkv in L4 stays unmarked.
        QCOMPARE(watchedIn(QStringLiteral("/dav/tree/Mark/Deep/L1/L2/L3/L4/")), QStringList());

        TvMediaResume::instance().clear();
        // Clearing may itself write the file, so the total is read after it and the marking is
        // measured from there.
        const int cleared = writes.count();
        // The sheet of the last menu has to be gone before the next button is clicked, or it would
        // be in the way.
        QTRY_VERIFY(!shown(QStringLiteral("fileMenuSheet")));
        openMenu(QStringLiteral("Many"));
        click(QStringLiteral("insideOn"));
        QTRY_COMPARE(notes.size(), 2);
        QCOMPARE(writes.count(), cleared + 1);
        const QStringList many = watchedIn(QStringLiteral("/dav/tree/Mark/Many/"));
        // The folder holds 1,200 videos, so this is the limit at work and not the end of the
        // listing.
        QCOMPARE(many.size(), 1000); // of 1,200

        TvMediaResume::instance().clear();
        const int before = writes.count();
        QTRY_VERIFY(!shown(QStringLiteral("fileMenuSheet")));
        openMenu(QStringLiteral("locked"));
        click(QStringLiteral("insideOn"));
        QTRY_COMPARE(notes.size(), 3);
        QCOMPARE(notes[2][0].toString(), QStringLiteral("The server refused the sign-in. Check the user name and password."));
        QVERIFY(notes[2][3].toBool());
        // The total is unchanged: a refused listing must not even cause a write of an unchanged
        // file.
        QCOMPARE(writes.count(), before);

        browser()->enter(idOf(QStringLiteral("Deep")));
        QVERIFY(settled());
        // openMenu() left the page in the list; this goes back to the grid, where a right click on
        // the card opens the menu.
        click(QStringLiteral("viewToggle"));
        QTRY_VERIFY(shown(QStringLiteral("mediaGrid")));
        click(QStringLiteral("card") + idOf(QStringLiteral("a.mkv")), Qt::RightButton);
        QVERIFY(still(QStringLiteral("fileMenuSheet")));
        click(QStringLiteral("markUpTo"));
        QTRY_COMPARE(notes.size(), 4);
        // a.mkv comes first in the folder, so "up to here" covers it alone and b.mkv must stay
        // unmarked.
        QCOMPARE(watchedIn(QStringLiteral("/dav/tree/Mark/Deep/")), QStringList({"a.mkv"}));
        QTRY_VERIFY(!shown(QStringLiteral("fileMenuSheet")));
        openMenu(QStringLiteral("a.mkv"));
        // One tile serves both directions, and its text follows the entry's current mark.
        QCOMPARE(item(QStringLiteral("fileMenu:watched"))->property("text").toString(), QStringLiteral("Mark as unwatched"));
        click(QStringLiteral("fileMenu:watched"));
        QTRY_COMPARE(notes.size(), 5);
        QCOMPARE(notes[4][0].toString(), QStringLiteral("Marked as unwatched"));
        // The record must be gone altogether; isWatched() alone could not tell a missing record
        // from one that says unwatched.
        QVERIFY(!TvMediaResume::instance().recordOf(TvMediaResume::keyFor("dav1", idOf(QStringLiteral("a.mkv")))));

        // A picture's menu: only Select, Move and Delete.
        QTRY_VERIFY(!shown(QStringLiteral("fileMenuSheet")));
        // Read from the browser's menu data, so the order and the full set of tiles are compared
        // without opening the sheet.
        QVariantList codes;
        for (const QVariant &tile : browser()->menuOf(idOf(QStringLiteral("pic.jpg"))).value(QStringLiteral("tiles")).toList())
            codes << tile.toMap().value(QStringLiteral("code"));
        QCOMPARE(codes, QVariantList({"pick", "move", "delete"}));
    }

    // The selection bar's Watched: the videos under a picked folder and two
    // picked videos, one write, and selection mode ends.
    void marksThePicked()
    {
        open(QStringLiteral("dav1"));
        browser()->enter(idOf(QStringLiteral("Mark")));
        QVERIFY(settled());
        browser()->enter(idOf(QStringLiteral("Deep")));
        QVERIFY(settled());
        WriteCounter writes(resumeFolder(), QStringLiteral("tv_media_resume.json"));
        click(QStringLiteral("pickStart"));
        // The folder and the two videos are picked by their own check marks, which mixes both
        // kinds of entry in one selection.
        for (const QString &name : {QStringLiteral("L1"), QStringLiteral("a.mkv"), QStringLiteral("b.mkv")})
            click(QStringLiteral("pick") + idOf(name));
        QTRY_COMPARE(title(), QStringLiteral("3 selected"));
        click(QStringLiteral("pickWatched"));
        // The end of selection mode is the sign that the marking is done, so the write count is
        // read only after it.
        QTRY_VERIFY(!browser()->selecting());
        // Six videos in one write: a and b picked directly, and 1 to 4 found under L1.
        QCOMPARE(writes.count(), 1);
        QCOMPARE(watchedIn(QStringLiteral("/dav/tree/Mark/Deep/")), QStringList({"a.mkv", "b.mkv"}));
        // Three levels below the picked L1, which lies one below Deep.
        QCOMPARE(watchedIn(QStringLiteral("/dav/tree/Mark/Deep/L1/L2/L3/L4/")), QStringList({"4.mkv"}));
    }

    // Marking a folder finds posters for it and everything under it, and
    // its tiles show them; refreshing asks again; unmarking takes them
    // away. A listed folder under a mark fills in its videos' posters.
    void marksPosterFolders()
    {
        const QString image = _catalogue.baseUrl() + QStringLiteral("/poster.jpg");
        _catalogue.setReply(QStringLiteral("/poster.jpg"), test::FakeService::Reply{200, redJpeg(), {{"Content-Type", "image/jpeg"}}});
        // Only two titles have an answer, "Deep" and "b". A lookup for another name is a miss,
        // which is what the counts below rest on.
        _features.answer(QStringLiteral("Deep"), {{QStringLiteral("Deep"), 2011, image}});
        _features.answer(QStringLiteral("b"), {{QStringLiteral("B"), 2012, image}});
        open(QStringLiteral("dav1"));
        browser()->enter(idOf(QStringLiteral("Mark")));
        QVERIFY(settled());
        // Listing folders without a mark must not ask the catalogue at all.
        QCOMPARE(_catalogue.count(test::FakeFeatures::path), 0);

        QSignalSpy notes(browser(), &ServerBrowser::note);
        openMenu(QStringLiteral("Deep"));
        click(QStringLiteral("markSeries"));
        // Deep, its two films, L1 to L4 and a film in each.
        QTRY_COMPARE_WITH_TIMEOUT(notes.size(), 2, 20000);
        QCOMPARE(notes[0][0].toString(), QStringLiteral("Fetching posters…"));
        // Eleven is five folders, Deep and L1 to L4, plus six films, a, b and 1 to 4.
        QCOMPARE(notes[1][0].toString(), QStringLiteral("11 posters found"));
        QTRY_VERIFY(shown(QStringLiteral("posterRow") + idOf(QStringLiteral("Deep"))));
        QVERIFY(!shown(QStringLiteral("posterRow") + idOf(QStringLiteral("Many"))));
        // Five lookups for eleven posters: one for each of the five folders, and none for the six
        // films.
        QCOMPARE(_catalogue.count(test::FakeFeatures::path), 5);

        QTRY_VERIFY(!shown(QStringLiteral("fileMenuSheet")));
        openMenu(QStringLiteral("Deep"));
        // A marked folder no longer offers the mark; its menu has refresh and unmark in that
        // place.
        QVERIFY(!item(QStringLiteral("markSeries")));
        click(QStringLiteral("refreshPosters"));
        QTRY_COMPARE_WITH_TIMEOUT(notes.size(), 4, 20000);
        QCOMPARE(notes[3][0].toString(), QStringLiteral("11 posters found"));
        // The misses (L1 to L4) were asked again.
        QCOMPARE(_catalogue.count(test::FakeFeatures::path), 9);
        QTRY_VERIFY(!shown(QStringLiteral("fileMenuSheet")));
        openMenu(QStringLiteral("Deep"));
        click(QStringLiteral("unmarkPosters"));
        QTRY_VERIFY(!shown(QStringLiteral("posterRow") + idOf(QStringLiteral("Deep"))));
        // Gives a late note time to arrive before the next line checks that unmarking sent none.
        QTest::qWait(100);
        QCOMPARE(notes.size(), 4);

        // Marked without a scan: listing the folder fills in its films.
        homeMediaPosters().setMark(QStringLiteral("dav1"), idOf(QStringLiteral("Deep")), PosterKind::series);
        browser()->enter(idOf(QStringLiteral("Deep")));
        QVERIFY(settled());
        // b.mkv gets its picture from the answer registered for "b". There is none for a.mkv or
        // L1, so these two stay without one.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("posterRow") + idOf(QStringLiteral("b.mkv"))), 10000);
        QVERIFY(!shown(QStringLiteral("posterRow") + idOf(QStringLiteral("a.mkv"))));
        QVERIFY(!shown(QStringLiteral("posterRow") + idOf(QStringLiteral("L1"))));
    }

    void postersFoundText_data()
    {
        QTest::addColumn<int>("found");
        QTest::addColumn<std::optional<PosterTrouble>>("trouble");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // A named empty optional, because Qt Test checks each value against its column's exact
        // type and std::nullopt has a type of its own.
        const std::optional<PosterTrouble> none;
        QTest::newRow("none") << 0 << none << "No posters found. Folder and file names need the film's or series' title (and year)."
                              << "Afiş bulunamadı. Klasör ve dosya adlarında filmin ya da dizinin adı (ve yılı) olmalı.";
        QTest::newRow("no key") << 0 << std::optional(PosterTrouble::noKey)
                                << "No posters: no OpenSubtitles API key is set. Enter one in Subtitle services."
                                << "Afiş yok: OpenSubtitles API anahtarı girilmemiş. Altyazı servislerinden bir anahtar girin.";
        QTest::newRow("unreachable") << 0 << std::optional(PosterTrouble::unreachable)
                                     << "No posters: couldn't reach OpenSubtitles. Check the internet connection and try again."
                                     << "Afiş yok: OpenSubtitles'a ulaşılamadı. İnternet bağlantısını kontrol edip yeniden deneyin.";
        QTest::newRow("refused") << 0 << std::optional(PosterTrouble::failed)
                                 << "No posters: OpenSubtitles didn't answer the lookups. Try again later."
                                 << "Afiş yok: OpenSubtitles aramalara yanıt vermedi. Daha sonra yeniden deneyin.";
        // English needs a separate form for one poster, while the Turkish sentence keeps the same
        // noun for 1 and 12.
        QTest::newRow("one") << 1 << none << "1 poster found" << "1 afiş bulundu";
        // Found ones are counted even when other lookups failed.
        QTest::newRow("many") << 12 << std::optional(PosterTrouble::unreachable) << "12 posters found" << "12 afiş bulundu";
    }

    void postersFoundText()
    {
        QFETCH(int, found);
        QFETCH(std::optional<PosterTrouble>, trouble);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        const PosterScanResult scan{found, trouble};
        // The texts are passed in as an argument, so both languages are tested without a window
        // and without changing the application's language.
        QCOMPARE(ServerBrowser::_postersFoundText(scan, *lookupAppLocalizations(QLocale(QLocale::English))), english);
        QCOMPARE(ServerBrowser::_postersFoundText(scan, *lookupAppLocalizations(QLocale(QLocale::Turkish))), turkish);
    }

    // A tapped picture opens the viewer at it, with the folder's pictures
    // read through the server.
    void opensPictures()
    {
        open(QStringLiteral("dav1"));
        browser()->enter(idOf(QStringLiteral("Mark")));
        QVERIFY(settled());
        browser()->enter(idOf(QStringLiteral("Deep")));
        QVERIFY(settled());
        // The signal delivers a plain QObject. The cast leaves the pointer null for another type,
        // so the wait below fails instead of using a wrong object.
        QPointer<PictureViewer> viewer;
        int index = -1;
        connect(browser(), &ServerBrowser::pictureViewerOpened, this, [&](QObject *v, int i) {
            viewer = qobject_cast<PictureViewer *>(v);
            index = i;
        });
        click(QStringLiteral("card") + idOf(QStringLiteral("second.jpg")));
        QTRY_VERIFY(viewer);
        // The index counts pictures only: pic.jpg is 0 and second.jpg is 1, whatever videos and
        // folders are listed beside them.
        QCOMPARE(index, 1);
        QCOMPARE(viewer->count(), 2);
        QCOMPARE(viewer->name(), QStringLiteral("second.jpg"));
        // The page is asked for explicitly and read over the network, so its state is polled until
        // the picture is there.
        viewer->loadPage(1);
        QTRY_COMPARE(viewer->pageState(1), QStringLiteral("ready"));
        QCOMPARE(viewer->image(1).size(), QSize(8, 8));
    }

    // minidlna: no "more" buttons, chevrons on folders, a menu without Move
    // and Delete on a long press, only Watched and Unwatched in the bar.
    void dlnaOnlyPlays()
    {
        open(QStringLiteral("dlna1"));
        click(QStringLiteral("viewToggle"));
        QTRY_VERIFY(shown(QStringLiteral("mediaList")));
        QVERIFY(browser()->isDlna());
        QVERIFY(shown(QStringLiteral("manageFiles")));
        // Down to the media folder through the server's folder view.
        for (int step = 0; step < 4 && !idOf(QStringLiteral("clip")).size(); ++step) {
            // minidlna shows the disk below some folders of its own, so the way down is found by
            // the id or the name at each level, for four levels at most. If several entries match,
            // the last one is taken.
            QString next;
            for (const MediaEntry &entry : browser()->listing()) {
                if (entry.isDir && (entry.id == test::Minidlna::mediaFolderId() || entry.name.contains(QLatin1String("Folder"))
                                    || entry.name == QLatin1String("media")))
                    next = entry.id;
            }
            // On failure this prints the trail reached so far, which shows the level where no
            // matching folder was found.
            QVERIFY2(!next.isEmpty(), qPrintable(browser()->crumbLabels().join('/')));
            click(QStringLiteral("row") + next);
            QVERIFY(settled());
        }
        // The entry is listed under its title, "clip", without the file's extension.
        const QString clip = idOf(QStringLiteral("clip"));
        QVERIFY(!clip.isEmpty());
        QVERIFY(!shown(QStringLiteral("fileMore") + clip));
        QQuickItem *row = item(QStringLiteral("row") + clip);
        const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        // The button stays down until the sheet appears. Released earlier, it would be an ordinary
        // click on the row.
        QTest::mousePress(_harness->window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("fileMenuSheet")), 5000);
        QTest::mouseRelease(_harness->window(), Qt::LeftButton, {}, centre);
        QVERIFY(still(QStringLiteral("fileMenuSheet")));
        QVERIFY(shown(QStringLiteral("pickEntries")));
        QVERIFY(!item(QStringLiteral("fileMove")));
        QVERIFY(!item(QStringLiteral("fileDelete")));
        click(QStringLiteral("pickEntries"));
        // Starting the selection from the menu already picks the entry it was opened on, so the
        // count begins at 1.
        QTRY_COMPARE(title(), QStringLiteral("1 selected"));
        QVERIFY(shown(QStringLiteral("pickWatched")));
        QVERIFY(shown(QStringLiteral("pickUnwatched")));
        QVERIFY(!shown(QStringLiteral("pickMove")));
        QVERIFY(!shown(QStringLiteral("pickDelete")));
    }

    // The file view of the box: its disk's WebDAV root from outside, with
    // the note and file changes; the media view goes back to the DLNA root.
    void dlnaFileView()
    {
        open(QStringLiteral("dlna1"));
        // The names at the root are kept to compare with at the end, when the page has been to the
        // file view and back.
        const QStringList mediaRoot = [this] {
            QStringList names;
            for (const MediaEntry &entry : browser()->listing())
                names << entry.name;
            return names;
        }();
        QSignalSpy notes(browser(), &ServerBrowser::note);
        click(QStringLiteral("manageFiles"));
        QVERIFY(settled());
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0][2].toString(), QStringLiteral("filesViewNote"));
        QCOMPARE(notes[0][1].toInt(), 6000);
        QVERIFY(browser()->filesView());
        QVERIFY(shown(QStringLiteral("remoteActiveOutside")));
        // Shows exists only in the tree served by Apache, not in minidlna's, so finding it proves
        // that the listing now comes from the disk.
        QVERIFY(!idOf(QStringLiteral("Shows")).isEmpty());
        QVERIFY(browser()->canManage());
        click(QStringLiteral("viewToggle"));
        QTRY_VERIFY(shown(QStringLiteral("fileMore") + idOf(QStringLiteral("Film.mp4"))));
        click(QStringLiteral("pickStart"));
        // The same buttons that dlnaOnlyPlays expects to be hidden must appear here, since the
        // file view can change files.
        QTRY_VERIFY(shown(QStringLiteral("pickMove")));
        QVERIFY(shown(QStringLiteral("pickDelete")));
        click(QStringLiteral("pickClose"));
        click(QStringLiteral("mediaView"));
        QVERIFY(settled());
        QVERIFY(!browser()->filesView());
        QVERIFY(browser()->isDlna());
        QStringList names;
        for (const MediaEntry &entry : browser()->listing())
            names << entry.name;
        // Names and order must both match the first listing: the way back leads to the media root
        // and not to a folder below it.
        QCOMPARE(names, mediaRoot);
    }

    // smbd: a deleted file and its resume point go; in the read-only share
    // nothing goes, the forbidden sentence follows the count and nothing
    // reloads.
    void deletesOnSamba()
    {
        open(QStringLiteral("smb1"));
        // Kept for the resume check at the end, when the name can no longer be looked up in the
        // listing.
        const QString gone = idOf(QStringLiteral("Gone.mkv"));
        TvMediaResume::instance().setWatched(TvMediaResume::keyFor(QStringLiteral("smb1"), gone), true);
        QSignalSpy notes(browser(), &ServerBrowser::note);
        openMenu(QStringLiteral("Gone.mkv"));
        click(QStringLiteral("fileDelete"));
        QVERIFY(still(QStringLiteral("confirmYes")));
        click(QStringLiteral("confirmYes"));
        QTRY_COMPARE(notes.size(), 1);
        QCOMPARE(notes[0][0].toString(), QStringLiteral("Deleted"));
        QVERIFY(settled());
        // The entry has to be gone from the page, the file from the server's disk and the record
        // from the resume store; each is checked on its own.
        QVERIFY(idOf(QStringLiteral("Gone.mkv")).isEmpty());
        QVERIFY(!QFileInfo::exists(_samba->shareDir(QStringLiteral("media")) + QStringLiteral("/Gone.mkv")));
        QVERIFY(!TvMediaResume::instance().recordOf(TvMediaResume::keyFor(QStringLiteral("smb1"), gone)));

        open(QStringLiteral("smb2"));
        QCOMPARE(browser()->entryCount(), 3);
        // The window was replaced by the second open(), so this browser needs its own spy.
        QSignalSpy refused(browser(), &ServerBrowser::note);
        bool reloaded = false;
        // Connected after the first listing has settled, so a change reported while loading can
        // only come from a reload.
        connect(browser(), &ServerBrowser::changed, this, [&] { reloaded = reloaded || browser()->loading(); });
        browser()->startPicking();
        browser()->pickAll();
        // Called directly with the page as anchor, and no confirmation is clicked here as in the
        // first half.
        browser()->deletePicked(item(QStringLiteral("serverBrowserScreen")));
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused[0][0].toString(),
                 QStringLiteral("0 of 3 done. This server lets you watch but not change files. Give this user read & "
                                "write access on the server."));
        QVERIFY(refused[0][3].toBool());
        QVERIFY(!reloaded);
        // Selection mode ends even though nothing could be deleted.
        QVERIFY(!browser()->selecting());
        QVERIFY(QFileInfo::exists(_samba->shareDir(QStringLiteral("ro")) + QStringLiteral("/two.mkv")));
    }

    // smbd: a folder moved through the menu. At the share's root (no base
    // path: "") the picker refuses with the reason until another folder is
    // entered, never lists the moved folder, and names it; its files' marks
    // follow it.
    void movesOnSamba()
    {
        open(QStringLiteral("smb1"));
        const QString moving = idOf(QStringLiteral("Moving"));
        // The folder's id and the file's name give the id of a file that isn't listed. Its mark is
        // set under the old path so that the move has something to carry over.
        const QString inside = moving + QStringLiteral("/in.mkv");
        TvMediaResume::instance().setWatched(TvMediaResume::keyFor(QStringLiteral("smb1"), inside), true);
        // Set by the signal once the picker opens, and null again by itself if the picker is
        // destroyed.
        QPointer<MoveTarget> target;
        connect(browser(), &ServerBrowser::moveTargetOpened, this, [&target](MoveTarget *t) { target = t; });
        QSignalSpy notes(browser(), &ServerBrowser::note);
        openMenu(QStringLiteral("Moving"));
        click(QStringLiteral("fileMove"));
        QTRY_VERIFY(target);
        // A single entry is named; for several the picker shows their number, as in
        // aMoveStopsAtAClash.
        QCOMPARE(target->subtitle(), QStringLiteral("Moving"));
        QTRY_VERIFY(!target->loading());
        QCOMPARE(target->_here(), QString());
        QVERIFY(!target->canMove());
        QCOMPARE(target->whyNot(), QStringLiteral("It's already in this folder."));
        QStringList names;
        for (const QVariant &folder : target->folders())
            names << folder.toMap().value(QStringLiteral("name")).toString();
        // Moving itself is missing from the list, so a folder can't be moved into itself, and the
        // loose files are left out as well.
        QCOMPARE(names, QStringList({"Empty", "Shows"}));
        target->enter(QStringLiteral("Empty"));
        // Entering a folder lists it first. Whether a move is possible is judged only when that is
        // done.
        QTRY_VERIFY(!target->loading());
        QVERIFY(target->canMove());
        target->moveHere();
        QTRY_COMPARE(notes.size(), 1);
        QCOMPARE(notes[0][0].toString(), QStringLiteral("Moved to Empty"));
        QVERIFY(settled());
        QVERIFY(idOf(QStringLiteral("Moving")).isEmpty());
        const QString media = _samba->shareDir(QStringLiteral("media"));
        QVERIFY(QFileInfo::exists(media + QStringLiteral("/Empty/Moving/in.mkv")));
        TvMediaResume &resume = TvMediaResume::instance();
        // The old key has to be free again and the new one set, otherwise the mark would have been
        // copied or lost.
        QVERIFY(!resume.isWatched(TvMediaResume::keyFor(QStringLiteral("smb1"), inside)));
        QVERIFY(resume.isWatched(TvMediaResume::keyFor(QStringLiteral("smb1"), QStringLiteral("Empty/Moving/in.mkv"))));
        // Put back for the cases after.
        QVERIFY(QDir(media).rename(QStringLiteral("Empty/Moving"), QStringLiteral("Moving")));
    }

    // The player opened a queued copy: the other copies go.
    void queuedOpenPrunes()
    {
        const QString root = FetchedCopies::root();
        // The answer is an error if there is one, so a false value means the folder is ready.
        QVERIFY(!FetchedCopies::prepareRoot(root));
        QVERIFY(putFile(root + QStringLiteral("/1-1/a.mkv")));
        QVERIFY(putFile(root + QStringLiteral("/2-2/b.mkv")));
        // Needs no page or window: only the bookkeeping of the opened copy is tested.
        ServerBrowser browser;
        browser._queuedOpened(root + QStringLiteral("/2-2/b.mkv"));
        QCOMPARE(browser.lastOpened(), std::optional<QString>(root + QStringLiteral("/2-2/b.mkv")));
        // The other copy's whole folder goes, not only the file in it, since each copy lies in a
        // numbered folder of its own.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/1-1")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/2-2/b.mkv")));
        // Clears the copy that was kept, so the shared folder holds nothing from this case.
        FetchedCopies::pruneFetched(root);
    }

    // A server that stopped (the last case on the server): the error view,
    // Back only below the root, and Retry.
    void anUnreachableServer()
    {
        open(QStringLiteral("smb1"));
        // The id is just "Shows" because this share has no base path. Going into a folder first
        // gives the error view something to go back to.
        click(QStringLiteral("cardShows"));
        QVERIFY(settled());
        // Samba isn't started again, so a new case that needs it belongs above this one.
        _samba->stop();
        click(QStringLiteral("refresh"));
        QVERIFY(settled());
        QTRY_VERIFY(shown(QStringLiteral("browserError")));
        QQuickItem *error = item(QStringLiteral("browserError"));
        QCOMPARE(test::findItem(error, QStringLiteral("emptyStateTitle"))->property("text").toString(),
                 QStringLiteral("Couldn't reach this server."));
        QVERIFY(test::findItem(error, QStringLiteral("emptyStateSecondaryAction"))->isVisible());
        // Goes up to the root, which has to be listed again and fails the same way. The error view
        // stays, now under the connection's name and without Back.
        _harness->click(test::findItem(error, QStringLiteral("emptyStateSecondaryAction")));
        QVERIFY(settled());
        QTRY_VERIFY(shown(QStringLiteral("browserError")));
        QCOMPARE(title(), QStringLiteral("Cellar"));
        QVERIFY(!test::findItem(item(QStringLiteral("browserError")), QStringLiteral("emptyStateSecondaryAction"))->isVisible());
        // Retry asks the server again (and it still does not answer).
        QSignalSpy changes(browser(), &ServerBrowser::changed);
        _harness->click(test::findItem(item(QStringLiteral("browserError")), QStringLiteral("emptyStateAction")));
        // The error view looks the same before and after Retry, so the signal is what proves that
        // the click did something. It is checked at once, without waiting.
        QVERIFY(!changes.isEmpty());
        QVERIFY(settled());
        QTRY_VERIFY(shown(QStringLiteral("browserError")));
    }

    // The second of three clashes in the target: one moved (and its watched
    // mark re-keyed), the failure's sentence behind the count, a reload.
    void aMoveStopsAtAClash()
    {
        open(QStringLiteral("dav1"));
        browser()->enter(QStringLiteral("/dav/tree/Moves/"));
        QVERIFY(settled());
        // Only the files are moved; Target, the folder in the same listing, is left out.
        QList<MediaEntry> files;
        for (const MediaEntry &entry : browser()->listing()) {
            if (!entry.isDir)
                files.append(entry);
        }
        QCOMPARE(files.size(), 3);
        TvMediaResume &resume = TvMediaResume::instance();
        resume.setWatched(browser()->_key(files[0]), true);

        QPointer<MoveTarget> target;
        connect(browser(), &ServerBrowser::moveTargetOpened, this, [&target](MoveTarget *t) { target = t; });
        QSignalSpy notes(browser(), &ServerBrowser::note);
        // Called without the menu, since three files are moved at once. The returned task is kept
        // in a variable while the picker is used, and the picker must be open by the time the call
        // returns.
        auto moving = browser()->_move(files, item(QStringLiteral("serverBrowserScreen")));
        QVERIFY(target);
        QCOMPARE(target->subtitle(), QStringLiteral("3 items"));
        QTRY_VERIFY(!target->loading());
        QCOMPARE(target->_here(), QStringLiteral("/dav/tree"));
        // The picker starts at the connection's root. The files lie one folder below it, so moving
        // them there would be a real move.
        QVERIFY(target->canMove());
        target->enter(QStringLiteral("/dav/tree/Moves/"));
        QTRY_VERIFY(!target->loading());
        QVERIFY(!target->canMove());
        QCOMPARE(target->whyNot(), QStringLiteral("It's already in this folder."));
        // The three files are not listed, only Target.
        QCOMPARE(target->folders().size(), 1);
        target->enter(QStringLiteral("/dav/tree/Moves/Target/"));
        QTRY_VERIFY(!target->loading());
        QVERIFY(target->canMove());
        target->moveHere();

        QTRY_COMPARE(notes.size(), 1);
        // a.mkv was moved, b.mkv met its namesake, and c.mkv was not moved. The count says how far
        // it got before giving the reason.
        QCOMPARE(notes[0][0].toString(), QStringLiteral("1 of 3 done. There's already something with this name there."));
        QVERIFY(notes[0][3].toBool());
        QVERIFY(settled());
        QCOMPARE(browser()->entryCount(), 3); // Target, b.mkv, c.mkv
        const QString dav = _apache.docRoot() + QStringLiteral("/dav/tree/Moves");
        QVERIFY(QFileInfo::exists(dav + QStringLiteral("/Target/a.mkv")));
        QVERIFY(QFileInfo::exists(dav + QStringLiteral("/b.mkv")));
        QVERIFY(!resume.isWatched(browser()->_key(files[0])));
        // A copy of the entry with its new path, made only to build the key under which the mark
        // must now be found.
        MediaEntry moved = files[0];
        moved.id = QStringLiteral("/dav/tree/Moves/Target/a.mkv");
        QVERIFY(resume.isWatched(browser()->_key(moved)));
    }

    void deleteMessage_data()
    {
        QTest::addColumn<int>("kinds"); // 1: one folder, 2: one file, 3: three entries
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("folder") << 1
                                << "The folder “Shows” and everything in it will be deleted from the server. This can't be undone."
                                << "“Shows” klasörü ve içindekilerin tümü sunucudan silinecek. Bu işlem geri alınamaz.";
        QTest::newRow("file") << 2 << "“Ep 1.mkv” will be deleted from the server. This can't be undone."
                              << "“Ep 1.mkv” sunucudan silinecek. Bu işlem geri alınamaz.";
        QTest::newRow("three") << 3
                               << "3 items will be deleted from the server, folders with everything in them. This can't be undone."
                               << "3 öğe sunucudan silinecek (klasörler içindekilerle birlikte). Bu işlem geri alınamaz.";
    }

    void deleteMessage()
    {
        QFETCH(int, kinds);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        MediaEntry folder;
        folder.id = QStringLiteral("Shows");
        folder.name = QStringLiteral("Shows");
        folder.isDir = true;
        MediaEntry file;
        file.id = QStringLiteral("Shows/Ep 1.mkv");
        file.name = QStringLiteral("Ep 1.mkv");
        // The same file twice is enough for the third row, because the sentence for several
        // entries gives only their number.
        const QList<MediaEntry> entries = kinds == 1 ? QList<MediaEntry>{folder}
                                        : kinds == 2 ? QList<MediaEntry>{file}
                                                     : QList<MediaEntry>{folder, file, file};
        // The flag chooses the language, false for English and true for Turkish.
        QCOMPARE(ServerBrowser::_deleteMessage(entries, false), english);
        QCOMPARE(ServerBrowser::_deleteMessage(entries, true), turkish);
    }

    void gridMetrics_data()
    {
        // The width taken off in each row is 12 for every gap, with one gap more than there are
        // columns: 48 for 3 columns, 108 for 8, 132 for 10.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("textScale");
        QTest::addColumn<bool>("photos");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardHeight");
        // height = card width / aspect + 40 × scale × 1.4 + 18
        QTest::newRow("narrow posters keep 3") << 100.0 << 1.0 << false << 3 << (100 - 48) / 3.0 * 1.5 + 56 + 18;
        // Cards are (1000 - 108) / 8 = 111.5 wide and, at 2:3, 167.25 tall for the picture. With
        // 56 for the text and 18 more that makes 241.25.
        QTest::newRow("posters 1000") << 1000.0 << 1.0 << false << 8 << (1000 - 108) / 8.0 * 1.5 + 56 + 18;
        QTest::newRow("posters cap 10") << 3000.0 << 1.0 << false << 10 << (3000 - 132) / 10.0 * 1.5 + 56 + 18;
        // Photos are 16:9 and keep at least two columns: (100 - 36) / 2 = 32 wide gives 18 of
        // picture and 92 in all.
        QTest::newRow("narrow photos keep 2") << 100.0 << 1.0 << true << 2 << (100 - 36) / 2.0 * 9 / 16 + 56 + 18;
        QTest::newRow("photos 1000") << 1000.0 << 1.0 << true << 5 << (1000 - 72) / 5.0 * 9 / 16 + 56 + 18;
        QTest::newRow("photos cap 10") << 5000.0 << 1.0 << true << 10 << (5000 - 132) / 10.0 * 9 / 16 + 56 + 18;
        // Larger text makes the card taller, 40 × 1.5 × 1.4 = 84 in place of 56, but leaves the
        // number of columns at 8.
        QTest::newRow("text scale") << 1000.0 << 1.5 << false << 8 << (1000 - 108) / 8.0 * 1.5 + 84 + 18;
    }

    void gridMetrics()
    {
        QFETCH(double, width);
        QFETCH(double, textScale);
        QFETCH(bool, photos);
        QFETCH(int, columns);
        QFETCH(double, cardHeight);
        const BrowserGridMetrics m = BrowserGridMetrics::of(width, textScale, photos);
        QCOMPARE(m.columns, columns);
        // The heights are divided fractions, so a tiny difference from rounding is allowed and the
        // real value is printed on failure.
        QVERIFY2(qAbs(m.cardHeight - cardHeight) < 1e-9, qPrintable(QString::number(m.cardHeight)));
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(512) << "512 B";
        // The step to the next unit comes at 1024, so 1023 is still written in bytes, without a
        // decimal.
        QTest::newRow("just under a KB") << qint64(1023) << "1023 B";
        QTest::newRow("one decimal") << qint64(1536) << "1.5 KB";
        QTest::newRow("no decimal from 10") << qint64(15728640) << "15 MB";
        // 10239 / 1024 is 9.999, still below 10, so the decimal is kept and rounds up to "10.0".
        // The choice of format comes before the rounding.
        QTest::newRow("rounded") << qint64(10 * 1024 - 1) << "10.0 KB";
        // Terabytes are the largest unit, so the number simply grows. The first factor is a qint64
        // so that the product isn't calculated in int, where it would overflow.
        QTest::newRow("terabytes stay") << qint64(5000) * 1024 * 1024 * 1024 * 1024 << "5000 TB";
        QTest::newRow("zero") << qint64(0) << "0 B";
    }

    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ServerBrowser::_size(bytes), text);
    }
};

// The test object is made after the application and destroyed before it. Its members, the servers
// and their working folder among them, are therefore cleaned up while the application still
// exists.
ZELVO_TEST_FUNCTION(tst_serverbrowser)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    ServerBrowserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverbrowser.moc"
} // namespace tst_serverbrowser
