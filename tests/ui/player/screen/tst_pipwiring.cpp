// The picture-in-picture window's aspect read from real libmpv on files
// ffmpeg makes, and the player screen's calls into the picture-in-picture
// and media-session bridges: on the desktop none reaches a platform.
#include "player/mediafiles.h"
#include "player/pip/mpvpiphost.h"
#include "player/mpv/mpvplayer.h"
#include "player/platform/playermediasession.h"
#include "player/pip/playerpip.h"
#include "player/playertestkit.h"
#include "player/recordingchannel.h"
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/player/screen/pipwiring.h"

#include "data/settings/settingsstore.h"

#include <QCborMap>
#include <QGuiApplication>

// Its own namespace: the files of a test folder compile together.
namespace tst_pipwiring {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// A 30 s grey picture of that size (still decoding while it is read) in Matroska, or in MP4 turned by
// rotation degrees (a display matrix, which ffmpeg writes on a copy only).
QString sizedVideo(int width, int height, int rotation, QString *error)
{
    const QString plain = mediaPath(QStringLiteral("sized-%1x%2-v2.mkv").arg(width).arg(height));
    *error = makeWithFfmpeg(plain, {
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=c=gray:size=%1x%2:rate=1:duration=30").arg(width).arg(height),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-f"), QStringLiteral("matroska")});
    // A failed encode ends here with an empty path and the reason in error. Rotation 0 also ends
    // here, with the plain file. Anything else goes on, since the turned copy takes the finished
    // Matroska file as its input.
    if (!error->isEmpty() || !rotation)
        return error->isEmpty() ? plain : QString();
    // The angle is part of the name, so each turn of one size gets its own file: 1080x1920 at 90
    // becomes sized-1080x1920-r90-v2.mp4.
    const QString turned = mediaPath(QStringLiteral("sized-%1x%2-r%3-v2.mp4").arg(width).arg(height).arg(rotation));
    *error = makeWithFfmpeg(turned, {QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(rotation),
                                     QStringLiteral("-f"), QStringLiteral("mp4")});
    return error->isEmpty() ? turned : QString();
}

// A 1 s tone without a picture.
QString toneOnly(QString *error)
{
    const QString target = mediaPath(QStringLiteral("tone-1s-v1.mka"));
    *error = makeWithFfmpeg(target, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=sample_rate=8000:duration=1"), QStringLiteral("-c:a"),
                                     QStringLiteral("libvorbis"), QStringLiteral("-f"), QStringLiteral("matroska")});
    return error->isEmpty() ? target : QString();
}

// Blocks until the coroutine has its answer while the event loop keeps running. The player may be
// null, which windowAspectWithoutPlayer relies on.
std::pair<int, int> aspectOf(MpvPlayer *player, VideoAspect aspect)
{
    return QCoro::waitFor(pipWindowAspect(player, aspect));
}

// Adds nothing to its base: the cases need only an object to hand to the wiring and, in
// sessionRules, to claim the media session with.
class Screen : public MpvPipHost {};

// A demuxer without cache never hands the decoder a frame.
constexpr qint64 kCacheBytes = 32 << 20;

} // namespace

class PipWiringTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // One account serves all the cases. If it fails to start, Qt Test runs none of them, so
        // they need not check for it.
        _account = std::make_unique<KitAccount>();
        QVERIFY(_account->start());
    }
    void cleanupTestCase() { _account.reset(); }
    void init()
    {
        // Both bridges are process-wide singletons. Without a reset, an owner or an armed session
        // from one case would still be there in the next.
        PlayerPip::resetInstanceForTest();
        PlayerMediaSession::resetInstanceForTest();
        // New recordings for each case: desktopReachesNothing compares whole method lists and
        // sessionRules counts from zero, so calls left from an earlier case would break both.
        _pip = recordChannel(PlayerPip::channelName);
        _mpvPip = recordChannel(MpvPipPlatform::channelName);
        _session = recordChannel(PlayerMediaSession::channelName);
    }
    void cleanup()
    {
        PlayerPip::resetInstanceForTest();
        PlayerMediaSession::resetInstanceForTest();
        NativeChannel::install(PlayerPip::channelName, nullptr);
        NativeChannel::install(MpvPipPlatform::channelName, nullptr);
        NativeChannel::install(PlayerMediaSession::channelName, nullptr);
        // sessionRules switches this off halfway through. It is put back here rather than there
        // because cleanup also runs when a check has ended the case early.
        AppState::instance().settings().setAll(QCborMap{{QStringLiteral("bgAudio"), true}});
    }

    void windowAspect_data()
    {
        // The wanted pair is in lowest terms: 720x576 divided by 144 gives 5:4, 1920x1080 divided
        // by 120 gives 16:9. The turned row stores 1080x1920 but shows as 1920x1080, hence 16:9
        // again. The forced rows expect the mode's own ratio whatever the picture's size.
        QTest::addColumn<int>("width");  // 0: a file without a picture
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("aspect"); // VideoAspect
        QTest::addColumn<int>("wantW");
        QTest::addColumn<int>("wantH");
        QTest::newRow("1920x1080 fit") << 1920 << 1080 << 0 << int(VideoAspect::fit) << 16 << 9;
        QTest::newRow("720x576 fill") << 720 << 576 << 0 << int(VideoAspect::fill) << 5 << 4;
        QTest::newRow("1080x1920 turned 90") << 1080 << 1920 << 90 << int(VideoAspect::stretch) << 16 << 9;
        QTest::newRow("720x576 forced 4:3") << 720 << 576 << 0 << int(VideoAspect::ratio4x3) << 4 << 3;
        QTest::newRow("1920x1080 forced 21:9") << 1920 << 1080 << 0 << int(VideoAspect::ratio21x9) << 21 << 9;
        QTest::newRow("720x576 forced 16:9") << 720 << 576 << 0 << int(VideoAspect::ratio16x9) << 16 << 9;
        // Width 0 makes windowAspect load the tone. With no picture to measure, the answer is
        // 16:9, the same as without a player.
        QTest::newRow("no picture") << 0 << 0 << 0 << int(VideoAspect::fit) << 16 << 9;
    }
    void windowAspect()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, rotation);
        QFETCH(int, aspect);
        QFETCH(int, wantW);
        QFETCH(int, wantH);
        QString error;
        const QString path = width ? sizedVideo(width, height, rotation, &error) : toneOnly(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        MpvPlayer player(MpvPlayer::Config{kCacheBytes, true, true});
        // Decoded into memory, as the thumbnail players do: no video item here.
        player.setProperty(QStringLiteral("vo"), QStringLiteral("null"));
        // Lets mpv pick the video track by itself. With none selected nothing is decoded, and the
        // wait for video-params below would run out.
        player.setProperty(QStringLiteral("vid"), QStringLiteral("auto"));
        QCoro::waitFor(player.load(path, std::nullopt, std::nullopt));
        // The only wait that the tone can meet, as it has a track but never any video parameters.
        QVERIFY(QTest::qWaitFor([&] { return !player.trackList().isEmpty(); }, 10000));
        // The display width is known only once the decoder has described the picture, which is
        // later than the track list. It already includes the turn.
        if (width)
            QTRY_VERIFY_WITH_TIMEOUT(readProperty(&player, QStringLiteral("video-params/dw")).ok(), 10000);
        QCOMPARE(aspectOf(&player, VideoAspect(aspect)), std::pair(wantW, wantH));
        player.stop();
    }
    void windowAspectWithoutPlayer() { QCOMPARE(aspectOf(nullptr, VideoAspect::fit), std::pair(16, 9)); }

    // Every call of the screen's wiring ends on the desktop without a
    // message to any native side; a refused window is explained.
    void desktopReachesNothing()
    {
        QString error;
        const QString path = sizedVideo(1920, 1080, 0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        MpvPlayer player(MpvPlayer::Config{kCacheBytes, true, true});
        QCoro::waitFor(player.load(path, std::nullopt, std::nullopt));
        Screen screen;
        int explained = 0, hidesCancelled = 0, hidesScheduled = 0;
        // The hooks refer to the locals above. The wiring is declared after them and so destroyed
        // first, which keeps those references valid for its whole life.
        PipWiring wiring(&screen, {.state = [&] {
                                       PipWiring::ScreenState state;
                                       state.player = &player;
                                       state.playIntent = true;
                                       return state;
                                   },
                                   .cancelHide = [&] { ++hidesCancelled; },
                                   .scheduleHide = [&] { ++hidesScheduled; },
                                   .enterFailed = [&] { ++explained; }});
        wiring.mpvPip();
        wiring.attachMpvPip(&player);
        wiring.syncMpvPip();
        QCoro::waitFor(PipWiring::armAutoPip(&wiring, true));
        // No wait for a decoded picture is needed before this: 16:9 is the file's shape and also
        // the answer when there is no picture.
        QCOMPARE(wiring.autoPipAspect(), std::optional(std::pair(16, 9)));
        QCoro::waitFor(PipWiring::reshapeAutoPip(&wiring));
        QCoro::waitFor(PipWiring::enterPip(&wiring));
        // The counters cover all the calls so far, so one refused entry must be explained once,
        // and cancel and schedule the hiding once each.
        QCOMPARE(explained, 1);
        QCOMPARE(hidesCancelled, 1);
        QCOMPARE(hidesScheduled, 1);
        wiring.pushSession(true);
        wiring.syncArmed();
        wiring.releaseSession();
        QCoro::waitFor(PipWiring::armAutoPip(&wiring, false));
        QCOMPARE(wiring.autoPipAspect(), std::nullopt);
        // Gives late messages time to arrive. Polling would not do, because an empty list matches
        // at the first look.
        QTest::qWait(50);
        QCOMPARE(_pip->methods(), QStringList());
        QCOMPARE(_mpvPip->methods(), QStringList());
        QCOMPARE(_session->methods(), QStringList());
        player.stop();
    }

    // With a platform's session owner in place: "bgAudio" off never arms
    // it, and a live screen reaches it only with forced snapshots.
    void sessionRules()
    {
        Screen screen;
        PipWiring::ScreenState state;
        PipWiring::Hooks hooks;
        // The hook copies the local state each time it is asked, so a field changed below counts
        // from the wiring's next call.
        hooks.state = [&] { return state; };
        PipWiring wiring(&screen, hooks);
        PlayerMediaSession &session = PlayerMediaSession::instance();
        // A native side that spoke, and the platform's step making this
        // screen the owner.
        deliverNow(PlayerMediaSession::channelName, QStringLiteral("audio"),
                   QVariantMap{{QStringLiteral("event"), QStringLiteral("focusGain")}});
        session.claim(&screen, {});
        auto count = [&](const QString &method) { return _session->methods().count(method); };

        AppState::instance().settings().setAll(QCborMap{{QStringLiteral("bgAudio"), false}});
        wiring.syncArmed();
        state.playIntent = true;
        wiring.syncArmed();
        QVERIFY(!session.armed());
        // Only the setting differs from the refused call above, so it alone decides the arming
        // here.
        AppState::instance().settings().setAll(QCborMap{{QStringLiteral("bgAudio"), true}});
        wiring.syncArmed();
        QVERIFY(session.armed());
        state.background = true;
        wiring.syncArmed(); // no player: the background disarms
        QVERIFY(!session.armed());

        state.live = true;
        wiring.pushSession();
        // A fixed wait, since a count of 0 would pass at once even with an update still on its
        // way.
        QTest::qWait(20);
        QCOMPARE(count(QStringLiteral("update")), 0);
        wiring.pushSession(true);
        QTRY_COMPARE(count(QStringLiteral("update")), 1);
        state.live = false;
        state.playIntent = false;
        // No longer live, the screen sends without force. The count runs over the whole case: the
        // forced update and this one make 2.
        wiring.pushSession();
        QTRY_COMPARE(count(QStringLiteral("update")), 2);
        wiring.releaseSession();
        QCOMPARE(session.owner(), nullptr);
    }

private:
    std::unique_ptr<KitAccount> _account;
    std::shared_ptr<Recording> _pip, _mpvPip, _session;
};

ZELVO_TEST_FUNCTION(tst_pipwiring)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Has to follow the application object, whose constructor takes over the system's locale on
    // Unix; libmpv needs the C numeric locale and refuses to start under another.
    useCNumericLocale();
    // Set before the first player is made. The null outputs let the cases run without a sound
    // device or a video window.
    MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")},
                               {QStringLiteral("vo"), QStringLiteral("null")}};
    PipWiringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pipwiring.moc"
} // namespace tst_pipwiring
