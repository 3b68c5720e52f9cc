// The subtitle picker page under Xvfb over smbd and minidlna serving the
// same files from one machine: its start in the video's folder and the way
// back, the ranking and the best match, VobSub rows, files too big, the
// DLNA page's captions and its SMB twin, and the IPTV player's entry.
#include "app/entry.h"
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "player/mediafiles.h"
#include "state/appstate.h"
#include "support/homenet/minidlna.h"
#include "support/homenet/samba.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/player/subtitlepicker.h"
#include "ui/player/screen/playerscreen.h"
#include "ui/viewtestkit.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tst_subtitlepicker {

using namespace zelvo;

// Drives the real subtitle picker page against live SMB and DLNA servers started once for the
// whole run, with a fresh source service and, where a page is shown, a fresh QML window per test.
// initTestCase() fills and starts the servers, then stores both connections, whose ports are known
// only by then. A test lists a folder with list() or smbFolder() and hands it to open(), which
// waits until the page has loaded. The page's answer arrives through runOpen() in _result and
// _closed, and the tests poll _closed to see the page end. Steps on the page go through picker()
// for its state and click() for its items.
class SubtitlePickerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _work;
    // Declared after _work, so the servers are destroyed before the temporary directory that holds
    // their files.
    std::unique_ptr<test::Samba> _samba;
    std::unique_ptr<test::Minidlna> _dlna;
    std::unique_ptr<test::SupportDir> _support;
    MemorySecureStorage _storage;
    std::unique_ptr<test::QmlHarness> _harness;
    // Empty both while the page is open and when it closed without a choice; _closed tells the two
    // apart.
    std::optional<ExternalSubtitle> _result;
    bool _closed = false;

    MediaConnection smb() const
    {
        MediaConnection c;
        c.id = QStringLiteral("smb1");
        c.name = QStringLiteral("Cellar");
        c.type = MediaSourceType::smb;
        c.host = QStringLiteral("127.0.0.1");
        // The port comes from the server object, so this can be called only once initTestCase()
        // has made _samba.
        c.port = _samba->port();
        c.share = QStringLiteral("media");
        c.username = QString::fromLatin1(test::Samba::user);
        // The password itself is stored under this key by initTestCase(), which spells out the
        // same id, "smb1"; change both together.
        c.secretRef = MediaSourceStore::secretKey(c.id);
        return c;
    }
    MediaConnection dlna() const
    {
        // No share, user or secret is set here, and list() accordingly browses this type without a
        // password.
        MediaConnection c;
        c.id = QStringLiteral("dlna1");
        c.name = QStringLiteral("Box");
        c.type = MediaSourceType::dlna;
        c.host = QStringLiteral("127.0.0.1");
        c.port = _dlna->port();
        return c;
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // Blocks on the browse in a local event loop and goes through the current MediaSourceService,
    // so init() must have installed one. The password is passed along explicitly instead of being
    // looked up in the stored secrets.
    QList<MediaEntry> list(const MediaConnection &c, std::optional<QString> folder)
    {
        const std::optional<QString> password = c.type == MediaSourceType::smb
            ? std::optional<QString>(QString::fromLatin1(test::Samba::password)) : std::nullopt;
        return QCoro::waitFor(MediaSourceService::instance().browse(c, folder, password));
    }
    // Builds the start the page is opened with, its listing already fetched. id is the path inside
    // the share and names are that path's parts, as in "Films/Drama" with {"Films", "Drama"};
    // label is what the last crumb shows.
    SubtitleFolder smbFolder(const QString &id, const QString &label, const QStringList &names)
    {
        SubtitleFolder folder;
        folder.connection = smb();
        folder.password = QString::fromLatin1(test::Samba::password);
        folder.folder = id;
        folder.label = label;
        folder.names = names;
        folder.entries = list(smb(), id);
        return folder;
    }
    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    // Null until the page is on the stack and again once it is gone, so waits test it before they
    // call anything on it.
    NetworkSubtitlePicker *picker() const
    {
        QQuickItem *page = item(QStringLiteral("networkSubtitlePicker"));
        return page ? page->property("picker").value<NetworkSubtitlePicker *>() : nullptr;
    }
    // Waits for the item to be visible but not to be enabled, which lets vobSub() click a disabled
    // row.
    void click(const QString &name)
    {
        QQuickItem *target = nullptr;
        // The lookup is inside the condition so that each poll searches again; an item found once
        // could be replaced while the page loads.
        QTRY_VERIFY2((target = item(name)) && target->isVisible(), qPrintable(name));
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        // Found again: a model change during that frame may have made it anew.
        QVERIFY2((target = item(name)) && target->isVisible(), qPrintable(name));
        _harness->click(target);
    }
    // The parameters are taken by value because a coroutine keeps its own copies across the
    // suspension, while references could dangle after open() returns. The context is a QPointer,
    // so it turns null if its item is destroyed.
    QCoro::Task<void> runOpen(QPointer<QQuickItem> context, QString title, std::optional<SubtitleFolder> start)
    {
        auto opening = NetworkSubtitlePicker::open(context, title, start);
        _result = co_await std::move(opening);
        _closed = true;
    }
    // Replaces the window of an earlier call, then starts the page from the "anchor" item inside
    // the StackView and returns once the first folder or the server list is loaded.
    void open(const QString &title, std::optional<SubtitleFolder> start)
    {
        _harness = std::make_unique<test::QmlHarness>();
        // The two functions are called by name from C++. back() pops with the usual transition;
        // backAtOnce() pops everything above the first item with no transition, so the page leaves
        // the stack within the call.
        QVERIFY(_harness->load("import QtQuick\nimport QtQuick.Controls\n"
                               "Window { width: 800; height: 600\n"
                               "  function back() { stack.pop() }\n"
                               "  function backAtOnce() { stack.pop(null, StackView.Immediate) }\n"
                               "  StackView { id: stack; objectName: \"stack\"; anchors.fill: parent\n"
                               "    initialItem: Item { objectName: \"anchor\" } } }\n"));
        // Cleared before runOpen(), since the coroutine starts running inside the call and an old
        // _closed would make the next wait pass at once.
        _result.reset();
        _closed = false;
        // The task isn't kept: the coroutine goes on by itself and reports through the two
        // members.
        runOpen(item(QStringLiteral("anchor")), title, std::move(start));
        QTRY_VERIFY_WITH_TIMEOUT(picker() && !picker()->loading(), 20000);
    }
    // Keeps the picker's own order, so comparing the list also checks the ranking.
    QStringList rowNames() const
    {
        QStringList names;
        for (const QVariant &row : picker()->rows())
            names.append(row.toMap().value(QStringLiteral("name")).toString());
        return names;
    }
    // Pops the page from the outside, unlike picker()->up(), which moves one level within it.
    void back()
    {
        QMetaObject::invokeMethod(_harness->window(), "back");
    }

private Q_SLOTS:
    // The order matters: files first, then their ownership, then the DLNA server, then the stored
    // connections that need both ports, and AppState last. A failure here makes Qt Test skip the
    // test functions.
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY(_work.isValid());
        QString why;
        QDir().mkpath(_work.filePath(QStringLiteral("samba")));
        _samba = std::make_unique<test::Samba>(_work.filePath(QStringLiteral("samba")));
        why = _samba->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString share = _samba->shareDir(QStringLiteral("media"));
        const QByteArray cue = "1\n00:00:00,000 --> 00:00:05,000\nhello\n";
        QDir().mkpath(share + QStringLiteral("/Films/Drama"));
        // Each file gets the same cue text, even the .mkv, so on the share a file can be told from
        // its neighbours only by its name.
        for (const char *name : {"Film.mkv", "Film.en.srt", "Film.tr.srt"})
            write(share + QStringLiteral("/Films/Drama/") + QLatin1String(name), cue);
        QDir().mkpath(share + QStringLiteral("/Mix"));
        // Written in an order that is not the expected ranking.
        for (const char *name : {"notes.txt", "Movie.tr.srt", "Movie.mkv", "Movie.srt"})
            write(share + QStringLiteral("/Mix/") + QLatin1String(name), cue);
        // 9 * 1024 * 1024 is 9437184 bytes, the file ranksAndPicks() expects to be refused.
        write(share + QStringLiteral("/Mix/big.srt"), QByteArray(9 * 1024 * 1024, 'x'));
        QDir().mkpath(share + QStringLiteral("/Vob"));
        // Both halves hold identical bytes, so the different treatment vobSub() expects has to
        // come from the file names.
        write(share + QStringLiteral("/Vob/Movie.idx"), cue);
        write(share + QStringLiteral("/Vob/Movie.sub"), cue);
        // Recursive over what exists at this moment, so it has to follow the last write to the
        // share. Giving files to another user needs root; without it chown returns non-zero and
        // the setup fails here.
        QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("4242:4242"), share}), 0);

        // The same machine's media server: the movie folder, its .srt of the same name linked as a caption.
        QDir().mkpath(_work.filePath(QStringLiteral("dlna")));
        _dlna = std::make_unique<test::Minidlna>(_work.filePath(QStringLiteral("dlna")));
        QDir().mkpath(_dlna->mediaDir() + QStringLiteral("/Mix"));
        // This server gets a generated video, where the share makes do with text under a video's
        // name.
        why = test::Minidlna::makeVideo(_dlna->mediaDir() + QStringLiteral("/Mix/Movie.mkv"));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        write(_dlna->mediaDir() + QStringLiteral("/Mix/Movie.srt"), cue);
        why = _dlna->start(1);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        // Both connections are stored as one compact JSON array under the store's key, the form
        // each test's new store reads them from.
        _storage.values.insert(QString(MediaSourceStore::storageKey),
                               QString::fromUtf8(QJsonDocument(QCborArray{smb().toJson(), dlna().toJson()}.toJsonArray())
                                                     .toJson(QJsonDocument::Compact)));
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("smb1")), QString::fromLatin1(test::Samba::password));
        _support = std::make_unique<test::SupportDir>();
        // Any earlier instance is dropped first, so that the one initialised next is created after
        // the support directory is in place.
        AppState::setInstanceForTest(nullptr);
        QCoro::waitFor(AppState::instance().init());
    }

    void init()
    {
        // A new service and store for each test, over the same _storage, so the saved servers are
        // there again but nothing held in an earlier service is.
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(_storage)));
    }

    void cleanup()
    {
        // The window goes first, so the page is destroyed while the service it browses with still
        // exists.
        _harness.reset();
        MediaSourceService::setInstanceForTest(nullptr);
    }

    void cleanupTestCase()
    {
        _dlna.reset();
        _samba.reset();
        AppState::setInstanceForTest(nullptr);
    }

    // From Films/Drama: two crumbs; back goes to the server's root, then to
    // the saved servers, then closes the page with none.
    void startsInTheVideosFolder()
    {
        open(QStringLiteral("Film.mkv"), smbFolder(QStringLiteral("Films/Drama"), QStringLiteral("Drama"),
                                                   {QStringLiteral("Films"), QStringLiteral("Drama")}));
        // The first crumb is the connection's name and the last is the label. "Films" gets none,
        // which is why a single up() from here lands in the root.
        QCOMPARE(picker()->crumbLabels(), (QStringList{QStringLiteral("Cellar"), QStringLiteral("Drama")}));
        QCOMPARE(rowNames(), (QStringList{QStringLiteral("Film.en.srt"), QStringLiteral("Film.tr.srt")}));
        QVERIFY(item(QStringLiteral("subFileFilm.tr.srt"))->isVisible());
        // up() returns true when it moved a level; at the server list it returns false, and then
        // only popping the page leaves it.
        QVERIFY(picker()->up());
        QTRY_VERIFY(!picker()->loading());
        QCOMPARE(picker()->crumbLabels(), QStringList{QStringLiteral("Cellar")});
        QVERIFY(rowNames().contains(QStringLiteral("Films")));
        QVERIFY(picker()->up());
        QTRY_VERIFY(!picker()->loading());
        QVERIFY(!picker()->hasConnection());
        // Polled because the rows are made by QML some time after the picker's state has changed.
        QTRY_VERIFY(item(QStringLiteral("subServersmb1")) && item(QStringLiteral("subServersmb1"))->isVisible());
        QVERIFY(item(QStringLiteral("subServerdlna1")));
        QVERIFY(!picker()->up());
        back();
        QTRY_VERIFY(_closed);
        QVERIFY(!_result);
    }

    // The page going any way ends open() with no subtitle: taken off at
    // once and deleted in passes that deliver deletions only (as a test's
    // wait or a closing loop runs them), its state went before the answer
    // could be read, which waited for an event posted to that state; or
    // with its whole window.
    void endsWhenThePageGoes_data()
    {
        QTest::addColumn<bool>("wholeWindow");
        QTest::newRow("taken off, deleted at once") << false;
        QTest::newRow("with its window") << true;
    }
    void endsWhenThePageGoes()
    {
        QFETCH(bool, wholeWindow);
        open(QStringLiteral("Film.mkv"), smbFolder(QStringLiteral("Films/Drama"), QStringLiteral("Drama"),
                                                   {QStringLiteral("Films"), QStringLiteral("Drama")}));
        if (wholeWindow) {
            // From here picker() and item() can't be used, as both go through _harness.
            _harness.reset();
        } else {
            QMetaObject::invokeMethod(_harness->window(), "backAtOnce");
            // Delivers deferred deletions and no other posted events. The second pass catches
            // objects whose deletion was requested during the first.
            for (int pass = 0; pass < 2; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Shows the page is really gone before the wait below, so the answer can't come from a
            // page that is still alive.
            QVERIFY(!item(QStringLiteral("networkSubtitlePicker")));
        }
        QTRY_VERIFY(_closed);
        QVERIFY(!_result);
    }

    // Movie.srt and Movie.tr.srt above notes.txt, the first the best match,
    // the video not listed; a 9 MiB file is refused; a pick closes with it.
    void ranksAndPicks()
    {
        open(QStringLiteral("Movie.mkv"), smbFolder(QStringLiteral("Mix"), QStringLiteral("Mix"), {QStringLiteral("Mix")}));
        // By name alone big.srt would come first; the title "Movie.mkv" lifts the two files
        // starting with "Movie" above the rest.
        QCOMPARE(rowNames(), (QStringList{QStringLiteral("Movie.srt"), QStringLiteral("Movie.tr.srt"),
                                          QStringLiteral("notes.txt"), QStringLiteral("big.srt")}));
        const QVariantList rows = picker()->rows();
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("note")).toString(), QStringLiteral("Best match"));
        // Only the first row carries the note, though this one shares the video's name too.
        QCOMPARE(rows.at(1).toMap().value(QStringLiteral("note")).toString(), QString());
        // Set up before the click so that the message can't be missed.
        QSignalSpy toasts(picker(), &NetworkSubtitlePicker::toastRequested);
        click(QStringLiteral("subFilebig.srt"));
        QTRY_COMPARE_WITH_TIMEOUT(toasts.size(), 1, 20000);
        QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("This file is too big for a subtitle."));
        // A refused file leaves the page open, which the next click depends on.
        QVERIFY(!_closed);
        click(QStringLiteral("subFileMovie.tr.srt"));
        QTRY_VERIFY_WITH_TIMEOUT(_closed, 20000);
        QVERIFY(_result);
        QCOMPARE(_result->name, QStringLiteral("Movie.tr.srt"));
        // "hello" is the cue's text, so the content was read from the share and not just the name
        // passed on.
        QVERIFY(_result->bytes.contains("hello"));
    }

    // An index file is shown disabled with its note; the other one picks.
    void vobSub()
    {
        open(QStringLiteral("Movie.mkv"), smbFolder(QStringLiteral("Vob"), QStringLiteral("Vob"), {QStringLiteral("Vob")}));
        // Sorted because the order of the two is not what is checked here.
        QStringList names = rowNames();
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Movie.idx"), QStringLiteral("Movie.sub")}));
        QTRY_VERIFY(item(QStringLiteral("subFileMovie.idx")));
        QVERIFY(!item(QStringLiteral("subFileMovie.idx"))->isEnabled());
        for (const QVariant &row : picker()->rows()) {
            const QVariantMap map = row.toMap();
            if (map.value(QStringLiteral("name")) == QLatin1String("Movie.idx"))
                QCOMPARE(map.value(QStringLiteral("note")).toString(),
                         QStringLiteral("A picture subtitle (VobSub): this player can't load it"));
        }
        click(QStringLiteral("subFileMovie.idx"));
        // Nothing happening can't be polled for, so a wrong pick is given 300 ms to close the page
        // before the check.
        QTest::qWait(300);
        QVERIFY(!_closed);
        click(QStringLiteral("subFileMovie.sub"));
        QTRY_VERIFY_WITH_TIMEOUT(_closed, 20000);
        QCOMPARE(_result->name, QStringLiteral("Movie.sub"));
    }

    // The DLNA page: the caption linked to the video and the SMB twin,
    // which opens in the folder of the same names; up walks to its root,
    // then back to the DLNA page; the caption closes the page with it.
    void theDlnaPage()
    {
        // Files also match by prefix because the server may title a video without its extension:
        // "Movie" finds "Movie" as well as "Movie.mkv". Folders must match exactly. With no match
        // the returned entry has an empty id and name, which the callers check.
        const auto named = [](const QList<MediaEntry> &entries, const QString &name) {
            for (const MediaEntry &e : entries) {
                if (e.name == name || (!e.isDir && e.name.startsWith(name)))
                    return e;
            }
            return MediaEntry();
        };
        const MediaEntry mix = named(list(dlna(), test::Minidlna::mediaFolderId()), QStringLiteral("Mix"));
        QVERIFY(!mix.id.isEmpty());
        SubtitleFolder folder;
        folder.connection = dlna();
        folder.folder = mix.id;
        folder.label = QStringLiteral("Mix");
        // "Browse Folders" is a level of the media server with no folder of that name on the
        // share; the twin is still expected to be the share's "Mix".
        folder.names = {QStringLiteral("Browse Folders"), QStringLiteral("Mix")};
        folder.entries = list(dlna(), mix.id);
        // The server's own name of the video is the title the player gives.
        const MediaEntry video = named(folder.entries, QStringLiteral("Movie"));
        QVERIFY(!video.name.isEmpty());
        open(video.name, folder);
        QVERIFY(picker()->dlna());
        QTRY_VERIFY(item(QStringLiteral("subCaptionMovie.srt")) && item(QStringLiteral("subCaptionMovie.srt"))->isVisible());
        QVERIFY(item(QStringLiteral("subTwinsmb1"))->isVisible());
        // The hint stays hidden while the page has a caption and a twin to offer.
        QVERIFY(!item(QStringLiteral("subDlnaHint"))->isVisible());
        // 0 is the first twin; only one SMB server is saved, so it is smb1.
        picker()->openTwin(0);
        // Both conditions are polled together, as the end of loading alone wouldn't show that the
        // page has switched to the SMB folder.
        QTRY_VERIFY_WITH_TIMEOUT(!picker()->loading() && !picker()->dlna(), 20000);
        QCOMPARE(picker()->crumbLabels(), (QStringList{QStringLiteral("Cellar"), QStringLiteral("Mix")}));
        QVERIFY(rowNames().contains(QStringLiteral("Movie.srt")));
        QVERIFY(picker()->up());
        QTRY_VERIFY(!picker()->loading());
        QCOMPARE(picker()->crumbLabels(), QStringList{QStringLiteral("Cellar")});
        // From the root of a twin, up() returns to the DLNA page, where in
        // startsInTheVideosFolder() the same step led to the saved servers.
        QVERIFY(picker()->up());
        QTRY_VERIFY_WITH_TIMEOUT(!picker()->loading() && picker()->dlna(), 20000);
        click(QStringLiteral("subCaptionMovie.srt"));
        QTRY_VERIFY(_closed);
        QCOMPARE(_result->name, QStringLiteral("Movie.srt"));
    }

    // The IPTV player's hook opens the page at the saved servers.
    void theIptvPlayersEntry()
    {
        // The hook is static and would outlive the test. The guard clears it on every way out,
        // including the early return of a failed check.
        const auto reset = qScopeGuard([] { PlayerScreen::networkSubtitlePicker = {}; });
        NetworkSubtitlePicker::installForPlayer();
        QVERIFY(PlayerScreen::networkSubtitlePicker);
        // The window is built here and not by open(), because the page has to be opened by the
        // hook. _result and _closed are therefore left untouched and say nothing in this test.
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load("import QtQuick\nimport QtQuick.Controls\n"
                               "Window { width: 800; height: 600\n"
                               "  StackView { anchors.fill: parent; initialItem: Item { objectName: \"anchor\" } } }\n"));
        // The hook passes a title but no folder, so the page has no connection and starts at the
        // server list.
        PlayerScreen::networkSubtitlePicker(item(QStringLiteral("anchor")), QStringLiteral("Show S01E02"));
        QTRY_VERIFY_WITH_TIMEOUT(picker() && !picker()->loading(), 20000);
        QVERIFY(!picker()->hasConnection());
        QCOMPARE(picker()->title(), QStringLiteral("Show S01E02"));
        QTRY_VERIFY(item(QStringLiteral("subServersmb1")) && item(QStringLiteral("subServersmb1"))->isVisible());
    }
};

ZELVO_TEST_FUNCTION(tst_subtitlepicker)(int argc, char **argv)
{
    // Created before the test object and so destroyed after it, which keeps the application alive
    // for everything the test still holds.
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    SubtitlePickerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_subtitlepicker.moc"
} // namespace tst_subtitlepicker
