// The folder browser in a real window under Xvfb, on a tree served by
// Apache's WebDAV and by smbd, driven by real clicks: the trail and the
// title, back in a subfolder and in selection mode, the view toggle,
// Select All, the empty folder and a server that stopped. Beside it the
// grid's layout and the size text as tables.
#include "app/entry.h"
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "data/settings/settingsstore.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "ui/homemedia/movetarget.h"
#include "state/appstate.h"
#include "support/homenet/apache.h"
#include "support/homenet/samba.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/browsergrid.h"
#include "ui/homemedia/serverbrowser.h"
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
#include <QTemporaryDir>

namespace tst_serverbrowser {

using namespace zelvo;

namespace {

class MemoryStorage : public SecureStorage {
public:
    QHash<QString, QString> values;
    QCoro::Task<Result> read(QString key) override
    {
        // A key that was never written reports notFound, which keeps it apart from a stored empty
        // value, returned with ok.
        if (!values.contains(key))
            co_return Result{Status::notFound, {}, {}};
        co_return Result{Status::ok, values.value(key), {}};
    }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return Result{};
    }
    QCoro::Task<Result> remove(QString key) override
    {
        values.remove(key);
        co_return Result{};
    }
};

// Creates missing parent folders and replaces an existing file. The result of mkpath isn't checked
// on its own, since a missing folder makes the open fail and returns false, as does a short write.
bool putFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Two shows with episodes, one empty folder and a loose video.
bool makeTree(const QString &root)
{
    // The chain stops at the first failure. The root ends up with three entries (Shows, Empty,
    // Film.mp4), the count browsesByClicks() expects on the Samba share.
    return putFile(root + QStringLiteral("/Shows/Ep 1.mkv")) && putFile(root + QStringLiteral("/Shows/Ep 2.mkv"))
        && QDir().mkpath(root + QStringLiteral("/Empty")) && putFile(root + QStringLiteral("/Film.mp4"), QByteArray(1536, 'f'));
}

// Three files to move, a clash waiting for the second in the target.
bool makeMoves(const QString &root)
{
    // Adds one more folder to the root of the tree. Only the WebDAV tree gets it, which is why its
    // root counts 4 entries and the Samba share 3.
    return putFile(root + QStringLiteral("/Moves/a.mkv")) && putFile(root + QStringLiteral("/Moves/b.mkv"))
        && putFile(root + QStringLiteral("/Moves/c.mkv")) && putFile(root + QStringLiteral("/Moves/Target/b.mkv"));
}

} // namespace

class ServerBrowserTest : public QObject {
    Q_OBJECT

    QTemporaryDir _work;
    // Declared after _work and so destroyed before it: the server's directory lies inside the
    // temporary one, which has to outlast it.
    test::ApacheServer _apache;
    // Built in initTestCase() because it needs a path inside _work. smb() dereferences it without
    // a check.
    std::unique_ptr<test::Samba> _samba;
    std::unique_ptr<test::SupportDir> _support;
    // Lives as long as the test object, so the connections seeded once serve the new store that
    // init() builds for each case.
    MemoryStorage _storage;
    // The current case's window: made by open(), dropped by cleanup(). browser() copes with it
    // being null, item() does not, so call open() first.
    std::unique_ptr<test::QmlHarness> _harness;

    // Reads the port from the server, so call it only after Apache has started. secretRef holds
    // the key the password is stored under, not the password. Entry ids on this server are whole
    // paths that include basePath, such as "/dav/tree/Shows/".
    MediaConnection webdav() const
    {
        MediaConnection c;
        c.id = QStringLiteral("dav1");
        c.name = QStringLiteral("Attic");
        c.type = MediaSourceType::webdav;
        c.host = QStringLiteral("127.0.0.1");
        c.port = _apache.httpPort();
        c.basePath = QStringLiteral("/dav/tree");
        c.username = test::ApacheServer::user();
        c.secretRef = MediaSourceStore::secretKey(c.id);
        return c;
    }
    // Needs _samba started, for its port. Entry ids here are relative to the share, so the same
    // folder is plain "Shows".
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

    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    // Looked up afresh on each call and null without a window or a page, so no pointer is kept
    // from one case to the next.
    ServerBrowser *browser() const
    {
        QQuickItem *page = _harness ? item(QStringLiteral("serverBrowserScreen")) : nullptr;
        return page ? page->property("browser").value<ServerBrowser *>() : nullptr;
    }
    // Waits up to 10 seconds for loading to end; false means a timeout or no browser. It returns
    // at once when nothing is loading, so an action has to have started its load before this is
    // called.
    bool settled() const
    {
        return browser() && QTest::qWaitFor([this] { return !browser()->loading(); }, 10000);
    }
    // Selection mode shows its count in a label of its own, so the label to read depends on the
    // mode. Needs an open browser.
    QString title() const
    {
        QQuickItem *label = item(browser()->selecting() ? QStringLiteral("pickCount") : QStringLiteral("browserTitle"));
        return label ? label->property("text").toString() : QString();
    }
    // True only for an item that exists and is visible; a missing item counts as not shown, which
    // lets the cases use it for both states.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // Returns void because QVERIFY leaves its function with a bare return. A hidden or missing
    // target fails with its name in the message.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        // Waits for a frame first, so that the click goes to where the item stands after the
        // latest layout.
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        _harness->click(target);
    }
    // What the window's Back does: the page's guard, then its own step.
    bool back()
    {
        QQuickItem *page = item(QStringLiteral("serverBrowserScreen"));
        // True means the page would let itself be left; nothing is popped here, so the page stays
        // usable.
        if (page->property("canPop").toBool())
            return true;
        // A refused Back is handed to the page, which then does its own step: ending selection or
        // going up one folder.
        QMetaObject::invokeMethod(page, "popDeclined");
        return false;
    }
    // Loads the page in a new 800 × 600 window and returns once the first listing has ended. The
    // id must be one of the two connections seeded in initTestCase().
    void open(const QString &serverId)
    {
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(QStringLiteral("import QtQuick\nimport Zelvo.HomeMedia\nWindow { width: 800; height: 600\n"
                                              "  ServerBrowserScreen { anchors.fill: parent; serverId: \"%1\" } }\n")
                                   .arg(serverId)
                                   .toUtf8()));
        QVERIFY(settled());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY(_work.isValid());
        QDir().mkpath(_work.filePath(QStringLiteral("apache")));
        QString why = _apache.start(_work.filePath(QStringLiteral("apache")));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(makeTree(_apache.docRoot() + QStringLiteral("/dav/tree")));
        QVERIFY(makeMoves(_apache.docRoot() + QStringLiteral("/dav/tree")));
        // Comes after both trees are written; no case adds files to the document root by hand
        // after this.
        _apache.handOver();
        QDir().mkpath(_work.filePath(QStringLiteral("samba")));
        _samba = std::make_unique<test::Samba>(_work.filePath(QStringLiteral("samba")));
        why = _samba->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(makeTree(_samba->shareDir(QStringLiteral("media"))));
        // The tree was written as this process's user, so its owner is changed to the given ids.
        // That needs the right to change owners; without it chown exits non-zero and the setup
        // fails here.
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("4242:4242"), _samba->shareDir(QStringLiteral("media"))}),
                 0);

        // Built only now because both ports are known once the servers run. The list is stored as
        // one compact JSON array under the store's own key.
        QCborArray saved{webdav().toJson(), smb().toJson()};
        _storage.values.insert(QString(MediaSourceStore::storageKey), QString::fromUtf8(QJsonDocument(saved.toJsonArray()).toJson(QJsonDocument::Compact)));
        // The passwords go under the same secretKey() values that webdav() and smb() put in
        // secretRef; the ids have to match.
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("dav1")), test::ApacheServer::password());
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("smb1")), QString::fromLatin1(test::Samba::password));

        _support = std::make_unique<test::SupportDir>();
        // Drops any earlier instance, then waFor runs the event loop until the init() coroutine is
        // done. Settings are used from init() on, hence the check that they exist.
        AppState::setInstanceForTest(nullptr);
        QCoro::waitFor(AppState::instance().init());
        QVERIFY(AppState::instance().hasSettings());
    }

    void init()
    {
        // The pattern matches every message, so any warning fails the case. Qt Test forgets it
        // after each test function, so it is set again here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // A new service and store for each case and data row, so that nothing held in them carries
        // over; the connections come from _storage again.
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(_storage)));
        // The cases click cards, which need the grid. browsesByClicks() changes this setting, and
        // a failure between its two toggles would leave the list on for the next case.
        AppState::instance().settings().setHomeMediaGrid(true);
    }

    void cleanup()
    {
        // The window goes first, so the page is gone before the service behind it is taken away.
        _harness.reset();
        MediaSourceService::setInstanceForTest(nullptr);
    }

    void cleanupTestCase()
    {
        _samba.reset();
        AppState::setInstanceForTest(nullptr);
    }

    // showsId is the folder's id as each server forms it; the click test appends it to "card" to
    // find the item, giving "card/dav/tree/Shows/" or "cardShows".
    void browsesByClicks_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("showsId");
        QTest::newRow("webdav") << "dav1" << "Attic" << "/dav/tree/Shows/";
        QTest::newRow("samba") << "smb1" << "Cellar" << "Shows";
    }

    void browsesByClicks()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, name);
        QFETCH(QString, showsId);
        open(serverId);
        QCOMPARE(title(), name);
        // At the root there is no trail; it appears with the first subfolder.
        QVERIFY(!shown(QStringLiteral("crumbRow")));
        QVERIFY(shown(QStringLiteral("mediaGrid")));
        QCOMPARE(browser()->entryCount(), serverId == QLatin1String("dav1") ? 4 : 3);

        // Into a folder by its card: the trail and the title follow.
        click(QStringLiteral("card") + showsId);
        QVERIFY(settled());
        QCOMPARE(title(), QStringLiteral("Shows"));
        QVERIFY(shown(QStringLiteral("crumbRow")));
        QCOMPARE(browser()->crumbLabels(), QStringList({name, QStringLiteral("Shows")}));

        // The view toggle flips the setting and the presentation.
        click(QStringLiteral("viewToggle"));
        QTRY_VERIFY(shown(QStringLiteral("mediaList")));
        QVERIFY(!shown(QStringLiteral("mediaGrid")));
        QVERIFY(!AppState::instance().settings().homeMediaGrid());
        // The second click returns to the grid, so the toggle is tested in both directions.
        click(QStringLiteral("viewToggle"));
        QTRY_VERIFY(shown(QStringLiteral("mediaGrid")));

        // Selection: Select All picks both, again empties and stays selecting.
        click(QStringLiteral("pickStart"));
        QTRY_COMPARE(title(), QStringLiteral("0 selected"));
        click(QStringLiteral("pickAll"));
        // Shows holds two episodes, hence 2.
        QTRY_COMPARE(title(), QStringLiteral("2 selected"));
        click(QStringLiteral("pickAll"));
        QTRY_COMPARE(title(), QStringLiteral("0 selected"));
        QVERIFY(browser()->selecting());

        // Back in selection mode only ends it; then it goes up; at the root it leaves.
        QVERIFY(!back());
        QVERIFY(!browser()->selecting());
        QCOMPARE(title(), QStringLiteral("Shows"));
        QVERIFY(!back());
        QVERIFY(settled());
        QCOMPARE(title(), name);
        QVERIFY(back());
    }

    void showsTheEmptyFolder()
    {
        open(QStringLiteral("dav1"));
        click(QStringLiteral("card/dav/tree/Empty/"));
        QVERIFY(settled());
        QTRY_VERIFY(shown(QStringLiteral("browserEmpty")));
        QCOMPARE(test::findItem(item(QStringLiteral("browserEmpty")), QStringLiteral("emptyStateMessage"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("This folder is empty."));
        // With no entries there is nothing to pick, so the button that starts selection is hidden.
        QVERIFY(!shown(QStringLiteral("pickStart")));
    }

    // A server that stopped (the last case on the server): the error view,
    // Back only below the root, and Retry.
    void anUnreachableServer()
    {
        open(QStringLiteral("smb1"));
        click(QStringLiteral("cardShows"));
        QVERIFY(settled());
        // Stopped after Shows has been listed, so that the refresh fails below the root. Qt Test
        // runs the cases in the order they are declared, so a new case that needs Samba belongs
        // above this one.
        _samba->stop();
        click(QStringLiteral("refresh"));
        QVERIFY(settled());
        QTRY_VERIFY(shown(QStringLiteral("browserError")));
        QQuickItem *error = item(QStringLiteral("browserError"));
        QCOMPARE(test::findItem(error, QStringLiteral("emptyStateTitle"))->property("text").toString(),
                 QStringLiteral("Couldn't reach this server."));
        QVERIFY(test::findItem(error, QStringLiteral("emptyStateSecondaryAction"))->isVisible());
        // The secondary action goes up to the root. That listing fails too, but the title still
        // changes to the server's name.
        _harness->click(test::findItem(error, QStringLiteral("emptyStateSecondaryAction")));
        QVERIFY(settled());
        QTRY_VERIFY(shown(QStringLiteral("browserError")));
        QCOMPARE(title(), QStringLiteral("Cellar"));
        // Looked up again instead of reusing the earlier pointer, as another listing has run
        // since. At the root there is nothing above, so the action is hidden.
        QVERIFY(!test::findItem(item(QStringLiteral("browserError")), QStringLiteral("emptyStateSecondaryAction"))->isVisible());
        // Retry asks the server again (and it still does not answer).
        QSignalSpy changes(browser(), &ServerBrowser::changed);
        _harness->click(test::findItem(item(QStringLiteral("browserError")), QStringLiteral("emptyStateAction")));
        // The error view looks the same before and after Retry, so only the signal proves that the
        // click did something. It must have come by the time the click returns.
        QVERIFY(!changes.isEmpty());
        QVERIFY(settled());
        QTRY_VERIFY(shown(QStringLiteral("browserError")));
    }

    // The second of three clashes in the target: one moved (and its watched
    // mark re-keyed), the failure's sentence behind the count, a reload.
    void aMoveStopsAtAClash()
    {
        open(QStringLiteral("dav1"));
        // Goes in directly instead of by a click; the clicks are browsesByClicks()'s subject.
        browser()->enter(QStringLiteral("/dav/tree/Moves/"));
        QVERIFY(settled());
        QList<MediaEntry> files;
        // Leaves out the Target folder, so three files remain. The checks at the end rely on
        // files[0] being a.mkv.
        for (const MediaEntry &entry : browser()->listing()) {
            if (!entry.isDir)
                files.append(entry);
        }
        QCOMPARE(files.size(), 3);
        TvMediaResume &resume = TvMediaResume::instance();
        // Marks the file that will move, under its key from before the move, so that the end of
        // the case can see the mark change keys.
        resume.setWatched(browser()->_key(files[0]), true);

        // Goes null by itself if the target object is destroyed, as the test doesn't own it.
        QPointer<MoveTarget> target;
        // Connected before _move(), because the signal comes during that call: target is checked
        // right after it, with no wait.
        connect(browser(), &ServerBrowser::moveTargetOpened, this, [&target](MoveTarget *t) { target = t; });
        QSignalSpy notes(browser(), &ServerBrowser::note);
        // Returns once the target is open; the move itself waits for moveHere(). The result is
        // kept until the case ends.
        auto moving = browser()->_move(files, item(QStringLiteral("serverBrowserScreen")));
        QVERIFY(target);
        QCOMPARE(target->subtitle(), QStringLiteral("3 items"));
        QTRY_VERIFY(!target->loading());
        // The target starts at the connection's root, not in the files' own folder, so moving is
        // already possible there.
        QCOMPARE(target->_here(), QStringLiteral("/dav/tree"));
        QVERIFY(target->canMove());
        target->enter(QStringLiteral("/dav/tree/Moves/"));
        QTRY_VERIFY(!target->loading());
        QVERIFY(!target->canMove());
        QCOMPARE(target->whyNot(), QStringLiteral("It's already in this folder."));
        // Only folders are offered: Target is listed, the three files beside it are not.
        QCOMPARE(target->folders().size(), 1);
        target->enter(QStringLiteral("/dav/tree/Moves/Target/"));
        QTRY_VERIFY(!target->loading());
        QVERIFY(target->canMove());
        // a.mkv moves, b.mkv meets its namesake and stops the run, c.mkv is not tried. Hence "1 of
        // 3 done".
        target->moveHere();

        QTRY_COMPARE(notes.size(), 1);
        QCOMPARE(notes[0][0].toString(), QStringLiteral("1 of 3 done. There's already something with this name there."));
        QVERIFY(notes[0][3].toBool());
        QVERIFY(settled());
        QCOMPARE(browser()->entryCount(), 3); // Target, b.mkv, c.mkv
        // Checks the disk as well as the listing: a.mkv arrived and the clashing b.mkv is still in
        // the source folder.
        const QString dav = _apache.docRoot() + QStringLiteral("/dav/tree/Moves");
        QVERIFY(QFileInfo::exists(dav + QStringLiteral("/Target/a.mkv")));
        QVERIFY(QFileInfo::exists(dav + QStringLiteral("/b.mkv")));
        QVERIFY(!resume.isWatched(browser()->_key(files[0])));
        // A copy that differs from the old entry in its id alone, so its key is the one the moved
        // file has now. The mark must be gone from the old key and present under this one.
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
        // The three entries mix a folder with files. The same file appears twice, which does no
        // harm, as the expected sentence gives only the count.
        const QList<MediaEntry> entries = kinds == 1 ? QList<MediaEntry>{folder}
                                        : kinds == 2 ? QList<MediaEntry>{file}
                                                     : QList<MediaEntry>{folder, file, file};
        // The second argument chooses the language: false gives English, true Turkish.
        QCOMPARE(ServerBrowser::_deleteMessage(entries, false), english);
        QCOMPARE(ServerBrowser::_deleteMessage(entries, true), turkish);
    }

    void gridMetrics_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("textScale");
        QTest::addColumn<bool>("photos");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardHeight");
        // height = card width / aspect + 40 × scale × 1.4 + 18
        QTest::newRow("narrow posters keep 3") << 100.0 << 1.0 << false << 3 << (100 - 48) / 3.0 * 1.5 + 56 + 18;
        QTest::newRow("posters 1000") << 1000.0 << 1.0 << false << 8 << (1000 - 108) / 8.0 * 1.5 + 56 + 18;
        QTest::newRow("posters cap 10") << 3000.0 << 1.0 << false << 10 << (3000 - 132) / 10.0 * 1.5 + 56 + 18;
        // Photos use 9/16 of the width as height and go down to 2 columns: (100 − 36) / 2 = 32
        // wide, 18 + 56 + 18 = 92 high.
        QTest::newRow("narrow photos keep 2") << 100.0 << 1.0 << true << 2 << (100 - 36) / 2.0 * 9 / 16 + 56 + 18;
        QTest::newRow("photos 1000") << 1000.0 << 1.0 << true << 5 << (1000 - 72) / 5.0 * 9 / 16 + 56 + 18;
        QTest::newRow("photos cap 10") << 5000.0 << 1.0 << true << 10 << (5000 - 132) / 10.0 * 9 / 16 + 56 + 18;
        // Same width as "posters 1000" and still 8 columns, so the text scale changes only the
        // text's share of the height: 40 × 1.5 × 1.4 = 84 instead of 56.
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
        // Compared with a small tolerance, since the same formula worked out in another order can
        // differ in the last bits.
        QVERIFY2(qAbs(m.cardHeight - cardHeight) < 1e-9, qPrintable(QString::number(m.cardHeight)));
    }

    // Units step by 1024, and the rows sit on the edges: 1023 is still bytes, and 15728640 is 15 ×
    // 1024 × 1024.
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(512) << "512 B";
        QTest::newRow("just under a KB") << qint64(1023) << "1023 B";
        QTest::newRow("one decimal") << qint64(1536) << "1.5 KB";
        QTest::newRow("no decimal from 10") << qint64(15728640) << "15 MB";
        // 10239 bytes are 9.999 KB. The decimal is chosen by the value before rounding, which is
        // under 10, so the text is "10.0 KB" and not "10 KB".
        QTest::newRow("rounded") << qint64(10 * 1024 - 1) << "10.0 KB";
        // TB is the largest unit, so the number just grows past 1024. The qint64 comes first so
        // that the whole product is computed in 64 bits.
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

// The application object is made first because the cases open windows, and the test object after
// it, so it is destroyed before it. The return value is qExec's, zero when every case passed.
ZELVO_TEST_FUNCTION(tst_serverbrowser)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    ServerBrowserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverbrowser.moc"
} // namespace tst_serverbrowser
