// The network player on the home servers beside samba, under Xvfb: a click
// on a clip in the folder browser plays it from pyftpdlib and from Apache's
// WebDAV with a sign-in, both through the loopback relay, and from
// minidlna at the server's own address with the caption it links; the
// position moves on.
#include "data/servers/mediasourcestore.h"
#include "data/settings/settingsstore.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "homenet/relay/authproxy.h"
#include "player/mediafiles.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"
#include "ui/homemedia/homeservers.h"
#include "support/homenet/apache.h"
#include "support/homenet/minidlna.h"
#include "support/homenet/pyftpd.h"
#include "support/memorystorage.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/player/networkplayer.h"
#include "ui/homemedia/browser/serverbrowser.h"
#include "ui/viewtestkit.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace tst_networkplayersources {

using namespace zelvo;

// The three servers and the saved connections are set up once for the whole run, while the media
// service and the window are made anew for each row.
class NetworkPlayerSourcesTest : public QObject {
    Q_OBJECT

    QTemporaryDir _work;
    // Members are destroyed in reverse order, so the temporary folder declared above is removed
    // only after the servers below it are gone.
    test::ApacheServer _apache;
    std::unique_ptr<test::Pyftpd> _ftp;
    std::unique_ptr<test::Minidlna> _dlna;
    std::unique_ptr<test::SupportDir> _support;
    // Filled once in initTestCase() and handed to a new store before each row.
    test::MemoryStorage _storage;
    // Null until openClips() makes it and again after cleanup(). The lookups below use it
    // unchecked, so they may run only in between.
    std::unique_ptr<test::QmlHarness> _harness;

    MediaConnection webdav() const { return test::webdavAt(_apache); }
    MediaConnection ftp() const { return test::ftpAt(*_ftp); }
    // Reads the port from the server object, so that must exist before the call. No secret is
    // stored for this id, unlike the other two.
    MediaConnection dlna() const
    {
        MediaConnection c;
        c.id = QStringLiteral("dlna1");
        c.name = QStringLiteral("Box");
        c.type = MediaSourceType::dlna;
        c.host = QStringLiteral("127.0.0.1");
        c.port = _dlna->port();
        return c;
    }

    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    // Null while the page is not there yet; settled() checks for that before it waits.
    ServerBrowser *browser() const
    {
        QQuickItem *page = item(QStringLiteral("serverBrowserScreen"));
        return page ? page->property("browser").value<ServerBrowser *>() : nullptr;
    }
    NetworkPlayerScreen *player() const
    {
        return qobject_cast<NetworkPlayerScreen *>(item(QStringLiteral("networkPlayerItem")));
    }
    // -1 stands for no player or no known position, so a check such as "> 0.5" keeps failing until
    // playback has really begun.
    double position() const
    {
        MpvPlayer *mpv = player() ? player()->_activePlayer() : nullptr;
        return mpv ? mpv->position().value_or(-1) : -1;
    }
    // Gives up at once without a browser, otherwise runs the event loop for up to 10 s until the
    // listing has loaded.
    bool settled() const
    {
        return browser() && QTest::qWaitFor([this] { return !browser()->loading(); }, 10000);
    }
    // Exact match in the folder now shown. An empty result means "not in this folder", which
    // openClips() takes as the sign to go deeper.
    QString idOf(const QString &name) const
    {
        for (const MediaEntry &entry : browser()->listing()) {
            if (entry.name == name)
                return entry.id;
        }
        return QString();
    }

private Q_SLOTS:
    // A failure here keeps Qt Test from running the rows at all. The servers come first because
    // the saved connections need their ports.
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY(_work.isValid());
        QString why;
        const QString clip = test::seekVideo(60, &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        QDir().mkpath(_work.filePath(QStringLiteral("apache")));
        // The start calls return the reason for a failure as text, and an empty text on success.
        why = _apache.start(_work.filePath(QStringLiteral("apache")));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // QFile::copy() makes no folders, so the target folder has to exist first.
        QDir().mkpath(_apache.docRoot() + QStringLiteral("/dav/tree/Clips"));
        QVERIFY(QFile::copy(clip, _apache.docRoot() + QStringLiteral("/dav/tree/Clips/c1.mp4")));
        _apache.handOver();

        // mkpath() creates the parents too, so this also makes the "ftp" folder that the server is
        // given as its second path.
        const QString ftpRoot = _work.filePath(QStringLiteral("ftp/root"));
        QDir().mkpath(ftpRoot + QStringLiteral("/Clips"));
        QVERIFY(QFile::copy(clip, ftpRoot + QStringLiteral("/Clips/c1.mp4")));
        _ftp = std::make_unique<test::Pyftpd>(ftpRoot, _work.filePath(QStringLiteral("ftp")));
        why = _ftp->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));

        QDir().mkpath(_work.filePath(QStringLiteral("dlna")));
        _dlna = std::make_unique<test::Minidlna>(_work.filePath(QStringLiteral("dlna")));
        QVERIFY(QFile::copy(clip, _dlna->mediaDir() + QStringLiteral("/c1.mp4")));
        {
            // Linked to the clip as its caption.
            QFile caption(_dlna->mediaDir() + QStringLiteral("/c1.srt"));
            // The block ends the file's life, which flushes and closes it before the server
            // starts.
            QVERIFY(caption.open(QIODevice::WriteOnly));
            // One cue from 0:00 to 1:00, covering the whole 60 s clip. The file shares the clip's
            // base name, c1.
            caption.write("1\n00:00:00,000 --> 00:01:00,000\ncaption\n");
        }
        why = _dlna->start(1);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        QCborArray saved{webdav().toJson(), ftp().toJson(), dlna().toJson()};
        _storage.values.insert(QString(MediaSourceStore::storageKey),
                               QString::fromUtf8(QJsonDocument(saved.toJsonArray()).toJson(QJsonDocument::Compact)));
        // Passwords are kept apart from the connection list, each under a key made from the
        // connection's id. These ids are also the ones the rows open.
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("dav1")), test::ApacheServer::password());
        _storage.values.insert(MediaSourceStore::secretKey(QStringLiteral("ftp1")), _ftp->password());
        _support = std::make_unique<test::SupportDir>();
        AppState::setInstanceForTest(nullptr);
        // init() is a coroutine; it has to finish here because the settings are used before every
        // row.
        QCoro::waitFor(AppState::instance().init());
        QVERIFY(AppState::instance().hasSettings());
    }

    void init()
    {
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(_storage)));
        AppState::instance().settings().setHomeMediaGrid(true);
        AppState::instance().settings().setPlayerVolume(100);
        // The rows play copies of the same clip, so no resume point may carry over from one to the
        // next.
        TvMediaResume::instance().clear();
    }

    // Runs after failed rows too. The window goes first, since its browser and player must not
    // outlive the service they work with.
    void cleanup()
    {
        _harness.reset();
        OpenPlaybacks::resetForTest();
        MediaSourceService::setInstanceForTest(nullptr);
    }

    void cleanupTestCase()
    {
        _dlna.reset();
        _ftp.reset();
        AppState::setInstanceForTest(nullptr);
    }

    void playsFrom_data()
    {
        QTest::addColumn<QString>("serverId");
        // Whether the opened address must belong to the loopback relay. False also turns on the
        // caption checks at the end of playsFrom().
        QTest::addColumn<bool>("relayed");
        QTest::newRow("pyftpdlib") << QStringLiteral("ftp1") << true;
        QTest::newRow("webdav with a sign-in") << QStringLiteral("dav1") << true;
        QTest::newRow("minidlna") << QStringLiteral("dlna1") << false;
    }

    // The browser of a saved server, at its Clips folder.
    void openClips(const QString &serverId)
    {
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Zelvo.HomeMedia\n"
                                              "Window { width: 800; height: 600\n"
                                              "  StackView { anchors.fill: parent; initialItem: ServerBrowserScreen "
                                              "{ serverId: \"%1\" } } }\n")
                                   .arg(serverId)
                                   .toUtf8()));
        QVERIFY(settled());
        // Down to the clip: by name on the file servers, through the
        // server's own folder view on minidlna.
        for (int step = 0; step < 4 && idOf(QStringLiteral("c1.mp4")).isEmpty() && idOf(QStringLiteral("c1")).isEmpty();
             ++step) {
            // At most four folders are entered. On the FTP server one is enough: the root lists
            // "Clips", and inside it c1.mp4 is found, which ends the loop. With several matching
            // folders the last one wins.
            QString next;
            for (const MediaEntry &entry : browser()->listing()) {
                if (entry.isDir && (entry.name == QLatin1String("Clips") || entry.id == test::Minidlna::mediaFolderId()
                                    || entry.name.contains(QLatin1String("Folder")) || entry.name == QLatin1String("media")))
                    next = entry.id;
            }
            QVERIFY2(!next.isEmpty(), qPrintable(browser()->crumbLabels().join('/')));
            browser()->enter(next);
            // The next round reads the listing, so it must wait until the folder just entered has
            // loaded.
            QVERIFY(settled());
        }
    }
    // Has a parameter, so Qt Test does not run it as a test although it stands among the slots.
    void tap(const QString &id)
    {
        QQuickItem *card = nullptr;
        // The card is looked up again on each try, as it may not exist yet when the listing is
        // ready.
        QTRY_VERIFY((card = item(QStringLiteral("card") + id)) && card->isVisible());
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        _harness->click(card);
    }
    // A missing item reads as an empty text, so a caller can poll for a toast that has not
    // appeared yet.
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    void playsFrom()
    {
        QFETCH(QString, serverId);
        QFETCH(bool, relayed);
        openClips(serverId);
        // A failed check inside openClips() returns only from that helper; without this the test
        // would carry on with no usable browser.
        if (QTest::currentTestFailed())
            return;
        // The clip can be listed with its extension or, as a bare title, without it, so both names
        // are tried.
        QString clip = idOf(QStringLiteral("c1.mp4"));
        if (clip.isEmpty())
            clip = idOf(QStringLiteral("c1"));
        QVERIFY(!clip.isEmpty());
        tap(clip);
        QTRY_VERIFY_WITH_TIMEOUT(player() && position() > 0.5, 20000);
        // The second check needs real progress: from 0.6 the position must pass 1.1 within 10 s,
        // so a picture stuck after its first moments fails.
        const double at = position();
        QTRY_VERIFY_WITH_TIMEOUT(position() > at + 0.5, 10000);
        const std::optional<QString> url = browser()->lastOpened();
        QVERIFY(url);
        // Checks both directions: the two servers with a sign-in must go through the relay, and
        // minidlna must not.
        QCOMPARE(AuthProxy::shared().isRelayUrl(*url), relayed);
        if (relayed)
            return;
        // The colon and slash pin the whole port number: ":8200/" does not match an address with
        // port 82001.
        QVERIFY2(url->contains(QStringLiteral(":%1/").arg(_dlna->port())), qPrintable(*url));
        // The caption minidlna links to the clip is loaded and told.
        QTRY_COMPARE_WITH_TIMEOUT(player()->subtitles()->externalName(), QStringLiteral("c1.srt"), 15000);
        QTRY_COMPARE(text(QStringLiteral("appToast")), QStringLiteral("Subtitle found: c1.srt"));
    }
};

ZELVO_TEST_FUNCTION(tst_networkplayersources)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    // Declared after the application object, so it is destroyed before it, along with anything it
    // still holds.
    NetworkPlayerSourcesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkplayersources.moc"
} // namespace tst_networkplayersources
