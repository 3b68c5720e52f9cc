// The two-slot player against the loopback provider, drawing into a real
// window: pictures, parallel and sequential switches, overtaken switches
// and disposal in the middle of one.
#include "player/slots/dualplayer.h"
#include "player/mediafiles.h"
#include "player/playertestkit.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <functional>

// Its own namespace: the files of a test folder compile together.
namespace tst_dualplayer {

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

// Applied to each step by itself: openAndPlay() grants it once for the open and again, plus a
// second, for the playing.
constexpr int kOpenMs = 20000;
constexpr int kSwitchMs = 30000;

// Runs the event loop until done answers true or ms passed, calling watch
// on every turn.
bool spin(const std::function<bool()> &done, int ms, const std::function<void()> &watch = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // Runs before done is asked, so the state in the turn that finishes is sampled too.
        if (watch)
            watch();
        if (done())
            return true;
        // Hands the time to the event loop, which the player and the provider in this process need
        // to get on. It also sets the sampling step: a state shorter than one turn can escape
        // watch.
        QTest::qWait(5);
    }
    // One last look, for a result that came in during the final wait.
    return done();
}

} // namespace

// Each test gets a fresh provider and player from init(), while the window and the media serve the
// whole class. Asynchronous calls go through start(), whose handle tells done, value and error
// while the test keeps the event loop turning. The sequential flag, the clock, the extra options
// and the count of live players are static, so a test that changes them affects the next one
// unless they are put back.
class DualPlayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void playsAndShowsThePicture_data();
    void playsAndShowsThePicture();
    void switchKeepsTheOldStreamUntilTheNewOneDraws();
    void refusedSecondConnectionSwitchesSequentially_data();
    void refusedSecondConnectionSwitchesSequentially();
    void singleConnectionNeverOpensASecondOne();
    void theActiveUrlNeedsNoSwitch();
    void videoOffCancelsASwitchAndPlaysSoundOnly();
    void reopensInTheSamePlayer();
    void onlyTheLastOfTwoQuickSwitchesSwaps();
    void disposeDuringASwitchFreesEverything();
    void errorsAreRedacted();
    void anEndedFileIsNotPlaying();
    void aRefusedFileIsNotPlaying();
    void aBusyLoopKeepsTheLength();
    void noSoundDeviceIsNoStreamError();

private:
    bool openAndPlay(const QString &url);
    // Asks the current test's provider, so it works only between init() and cleanup().
    QString live(qint64 id) const { return _provider->liveUrl(id); }

    FakeMedia _media;
    std::unique_ptr<QQuickWindow> _window;
    // Declared before the player, so that members destroyed in reverse order take the player down
    // while its server and window still exist.
    std::unique_ptr<FakeProvider> _provider;
    std::unique_ptr<DualPlayer> _player;
};

void DualPlayerTest::initTestCase()
{
    const QString missing = missingDisplay();
    // A missing display fails the run instead of skipping it.
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
    _media = FakeMedia::ensure();
    QVERIFY2(_media.isValid(), qPrintable(_media.error));
    _window = videoWindow();
    // Qt Quick draws only into an exposed window; without this the waits for a first frame would
    // just time out.
    QVERIFY(_window->isExposed());
}

void DualPlayerTest::init()
{
    // The flag is static, and the tests on stalls and refused connections leave it set. Left
    // alone, it would make the next test's switches sequential.
    DualPlayer::setSequentialOnly(false);
    _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
    _provider->setMedia(_media);
    QVERIFY(_provider->listen());
    // The first argument marks a live player; tests of files and titles replace this one with
    // their own.
    _player = std::make_unique<DualPlayer>(true);
    _player->setSurface(_window->contentItem());
}

void DualPlayerTest::cleanup()
{
    // The player goes before the provider, and the provider stays up until the last libmpv
    // instance is gone.
    _player.reset();
    // Puts a running clock back after a test that froze it at a fixed time. The timer is static
    // and starts at the first call, so times count up from about zero.
    DualPlayer::clock = [] {
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return timer.elapsed();
    };
    // Instances are freed after the player's destructor has returned. Waiting here keeps leftovers
    // out of the next test's live count.
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    _provider.reset();
}

// Opens the address and waits until it plays. False stands for a failed open, a timeout or a
// stream that never played; just the first two of the open itself are logged.
bool DualPlayerTest::openAndPlay(const QString &url)
{
    auto opened = start(_player->open(url));
    if (!spin([&] { return opened->done; }, kOpenMs) || !opened->error.isEmpty()) {
        qWarning() << "open failed:" << opened->error;
        return false;
    }
    auto playing = start(_player->waitPlaying());
    spin([&] { return playing->done; }, kOpenMs + 1000);
    // A wait that timed out has no value and so counts as not playing.
    return playing->value.value_or(false);
}

void DualPlayerTest::playsAndShowsThePicture_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("live") << 0;
    QTest::newRow("on demand") << 1;
    QTest::newRow("own file") << 2;
}

void DualPlayerTest::playsAndShowsThePicture()
{
    QFETCH(int, kind);
    // Whether the player is live is fixed at construction, so the one from init() is replaced, and
    // the new one needs the surface set again.
    _player = std::make_unique<DualPlayer>(kind == 0);
    _player->setSurface(_window->contentItem());
    if (kind == 2) {
        // A file of the program's own (a download) is opened with the flag.
        auto opened = start(_player->open(_media.vod, std::nullopt, true));
        QTRY_VERIFY_WITH_TIMEOUT(opened->done, kOpenMs);
        QCOMPARE(opened->error, QString());
        auto playing = start(_player->waitPlaying());
        spin([&] { return playing->done; }, kOpenMs + 1000);
        QCOMPARE(playing->value, std::optional<bool>(true));
    } else {
        QVERIFY(openAndPlay(kind == 0 ? live(101) : _provider->movieUrl(1001, QStringLiteral("mp4"))));
    }
    auto framed = start(_player->activeFirstFrame());
    QTRY_VERIFY_WITH_TIMEOUT(framed->done, 5000);
    QVERIFY(framed->value.value_or(false));
    // The test picture's colour bars fill the window.
    double share = 0;
    // The window may show the frame a little after the slot reports it, so grabs are repeated
    // until one is coloured enough. The share is stored on the way, so a failure prints the last
    // one measured.
    spin([&] { return (share = colouredShare(_window->grabWindow())) > 0.3; }, 10000);
    QVERIFY2(share > 0.3, qPrintable(QStringLiteral("coloured share %1").arg(share)));
}

void DualPlayerTest::switchKeepsTheOldStreamUntilTheNewOneDraws()
{
    QVERIFY(openAndPlay(live(101)));
    // Kept for comparing addresses; the slot may be gone once the switch is done, so it must not
    // be dereferenced after that.
    PlayerSlot *old = _player->active();
    auto switched = start(_player->switchTo(live(102)));
    bool newDrew = false;
    bool oldClosedFirst = false;
    int mostConnections = 0;
    std::optional<double> pendingVolume;
    // Samples the switch while it runs, since the volume of the waiting slot and the overlap of
    // the two connections can't be seen any more afterwards.
    spin([&] { return switched->done; }, kSwitchMs, [&] {
        if (!pendingVolume && _player->pending() && _player->pending()->player()) {
            const MpvReply volume = readProperty(_player->pending()->player(), QStringLiteral("volume"));
            // The slot is asked for again after the reading, so a value that arrives once nothing
            // is pending doesn't count. The first good reading is kept.
            if (volume.ok() && _player->pending())
                pendingVolume = volume.value.toDouble();
        }
        // After the swap nothing is pending and the new slot is the active one. Looking there as
        // well catches a first frame that came together with the swap; the comparison with old
        // keeps the first stream's frame from counting.
        PlayerSlot *fresh = _player->pending() ? _player->pending() : _player->active();
        if (fresh && fresh != old && fresh->hasFirstFrame())
            newDrew = true;
        // Checked after newDrew is updated, so a turn that sees both the new frame and the closed
        // old stream passes.
        if (!newDrew && _provider->activeCount(QStringLiteral("/live/*/101.ts")) == 0)
            oldClosedFirst = true;
        mostConnections = qMax(mostConnections, _provider->activeCount(QStringLiteral("/live/*")));
    });
    QVERIFY(switched->done);
    QCOMPARE(switched->error, QString());
    QVERIFY(switched->value.value_or(false));
    QVERIFY(newDrew);
    QVERIFY2(!oldClosedFirst, "the old stream closed before the new one drew");
    // Exactly two: fewer would mean that the streams never overlapped, more that a connection was
    // opened needlessly.
    QCOMPARE(mostConnections, 2);
    // The new stream stays silent while it waits and gets the full volume with the swap, so two
    // sounds never mix.
    QCOMPARE(pendingVolume, std::optional<double>(0));
    QCOMPARE(readProperty(_player->active()->player(), QStringLiteral("volume")).value.toDouble(), 100.0);
    QCOMPARE(_player->active()->url, live(102));
    QVERIFY(!_player->pending());
    QVERIFY(!_player->switching());
    QVERIFY(!DualPlayer::sequentialOnly());
    // The old slot is torn down after the switch has answered, hence the waits for its connection
    // and its libmpv instance.
    QTRY_COMPARE_WITH_TIMEOUT(_provider->activeCount(QStringLiteral("/live/*/101.ts")), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 1, 10000);

    // A stall soon after the swap makes every later switch sequential; one
    // long after it does not.
    const qint64 swap = _player->lastSwap().value_or(-1);
    QVERIFY(swap >= 0);
    // The clock is frozen relative to the swap, so no real time has to pass. The late stall, 40 s
    // on, comes first because the flag stays set once the early one, 10 s on, has raised it.
    DualPlayer::clock = [swap] { return swap + 40000; };
    QVERIFY(!_player->noteStall());
    QVERIFY(!DualPlayer::sequentialOnly());
    DualPlayer::clock = [swap] { return swap + 10000; };
    QVERIFY(_player->noteStall());
    QVERIFY(DualPlayer::sequentialOnly());
    // A further stall reports false, as the flag is already set and nothing changes.
    QVERIFY(!_player->noteStall());
}

void DualPlayerTest::refusedSecondConnectionSwitchesSequentially_data()
{
    QTest::addColumn<int>("refuseStatus");
    QTest::newRow("403") << 403;
    QTest::newRow("connection closed without an answer") << 0;
}

void DualPlayerTest::refusedSecondConnectionSwitchesSequentially()
{
    QFETCH(int, refuseStatus);
    // One live connection is served; a second at the same time is refused with this status.
    _provider->setRefuseConcurrent(QStringLiteral("/live/*"), 2, refuseStatus);
    QVERIFY(openAndPlay(live(101)));
    bool sawFreezeFrame = false;
    // The still picture is there only during the switch, so it is noted at each change and not
    // looked for at the end.
    connect(_player.get(), &DualPlayer::changed, this, [&] { sawFreezeFrame |= _player->hasFreezeFrame(); });

    QElapsedTimer clock;
    clock.start();
    auto switched = start(_player->switchTo(live(102)));
    spin([&] { return switched->done; }, kSwitchMs);
    QVERIFY(switched->done);
    QCOMPARE(switched->error, QString());
    QVERIFY(switched->value.value_or(false));
    // Refused at once, not after the 20 s ready wait.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QVERIFY(sawFreezeFrame);
    QVERIFY(!_player->hasFreezeFrame());
    QVERIFY(DualPlayer::sequentialOnly());
    QCOMPARE(_player->active()->url, live(102));
    // The refusal was dealt with by the fallback and must not remain as an error for the screen to
    // show.
    QCOMPARE(_player->error(), QString());

    // From now on no switch tries a second connection.
    _provider->clearRequests();
    int mostConnections = 0;
    auto again = start(_player->switchTo(live(103)));
    spin([&] { return again->done; }, kSwitchMs,
         [&] { mostConnections = qMax(mostConnections, _provider->activeCount(QStringLiteral("/live/*"))); });
    QVERIFY(again->value.value_or(false));
    // One at most means that the old stream closes before the new one opens.
    QCOMPARE(mostConnections, 1);
    for (const HttpRequest &request : _provider->requests())
        QCOMPARE(request.path, QStringLiteral("/live/demo/demo-pass/103.ts"));
}

void DualPlayerTest::singleConnectionNeverOpensASecondOne()
{
    // The second argument limits this player to a single connection, without a refusal to learn it
    // from.
    _player = std::make_unique<DualPlayer>(true, true);
    _player->setSurface(_window->contentItem());
    QVERIFY(openAndPlay(live(101)));
    std::optional<QByteArray> still;
    connect(_player.get(), &DualPlayer::changed, this, [&] {
        // Keeps the last picture seen, because the player has dropped its own by the time the
        // switch is done.
        if (_player->freezeFrame())
            still = _player->freezeFrame();
    });
    int mostConnections = 0;
    auto switched = start(_player->switchTo(live(102)));
    spin([&] { return switched->done; }, kSwitchMs, [&] {
        mostConnections = qMax(mostConnections, _provider->activeCount(QStringLiteral("/live/*")));
        // A failure here leaves just the lambda; the test is marked as failed, but spin() goes on.
        QVERIFY(!_player->pending());
    });
    QVERIFY(switched->value.value_or(false));
    QCOMPARE(mostConnections, 1);
    // FF D8 opens a JPEG. Decoding it below shows that the bytes form a whole picture and not
    // merely a header.
    QVERIFY(still && still->startsWith("\xFF\xD8"));
    QCOMPARE(QImage::fromData(*still).size(), QSize(160, 120));
    // The limit belongs to this player and leaves the static flag for the others alone.
    QVERIFY(!DualPlayer::sequentialOnly());
}

void DualPlayerTest::theActiveUrlNeedsNoSwitch()
{
    QVERIFY(openAndPlay(live(101)));
    PlayerSlot *slot = _player->active();
    const int generation = _player->generation();
    auto same = start(_player->switchTo(live(101)));
    // Done without a turn of the event loop: switching to the address already playing answers at
    // once, with the same slot and generation.
    QVERIFY(same->done);
    QCOMPARE(same->value, std::optional<bool>(true));
    QCOMPARE(_player->generation(), generation);
    QCOMPARE(_player->active(), slot);

    // The third argument forces a switch to the same address, which ends in a new slot.
    auto forced = start(_player->switchTo(live(101), std::nullopt, true));
    spin([&] { return forced->done; }, kSwitchMs);
    QCOMPARE(forced->value, std::optional<bool>(true));
    QVERIFY(_player->active() != slot);
    QCOMPARE(_player->active()->url, live(101));
}

void DualPlayerTest::videoOffCancelsASwitchAndPlaysSoundOnly()
{
    QVERIFY(openAndPlay(live(101)));
    auto switched = start(_player->switchTo(live(102)));
    // Also ends when the switch finishes early, so that the check below fails at once instead of
    // after the full wait.
    QTRY_VERIFY_WITH_TIMEOUT(_player->pending() || switched->done, 15000);
    QVERIFY(_player->pending());
    _player->setVideoEnabled(false);
    // The pending slot is dropped within the call itself, but the cancelled switch answers later,
    // through the event loop.
    QVERIFY(!_player->pending());
    QVERIFY(!_player->switching());
    QTRY_VERIFY_WITH_TIMEOUT(switched->done, 15000);
    // Cancelled is false without an error; the first stream remains the active one.
    QCOMPARE(switched->value, std::optional<bool>(false));
    QCOMPARE(_player->active()->url, live(101));
    // libmpv reads the track choice "no" back as false.
    QTRY_COMPARE_WITH_TIMEOUT(readProperty(_player->active()->player(), QStringLiteral("vid")).value, QVariant(false),
                              5000);

    // Without video a switch is ready once the position advances.
    auto soundOnly = start(_player->switchTo(live(103)));
    spin([&] { return soundOnly->done; }, kSwitchMs);
    QCOMPARE(soundOnly->value, std::optional<bool>(true));
    // Shows that readiness didn't come from a picture.
    QVERIFY(!_player->active()->hasFirstFrame());

    // The picture comes back in the same player.
    MpvPlayer *player = _player->active()->player();
    _player->setVideoEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(_player->active()->hasFirstFrame(), 15000);
    // The same instance means that the picture returned without opening the stream anew.
    QCOMPARE(_player->active()->player(), player);
}

void DualPlayerTest::reopensInTheSamePlayer()
{
    QVERIFY(openAndPlay(live(101)));
    MpvPlayer *player = _player->active()->player();
    // Makes the first request checked at the end that of the reopening.
    _provider->clearRequests();
    auto reopened = start(_player->reopenInPlace(live(102)));
    QTRY_VERIFY_WITH_TIMEOUT(reopened->done, 10000);
    QCOMPARE(reopened->value, std::optional<bool>(true));
    QCOMPARE(_player->active()->player(), player);
    QCOMPARE(_player->active()->url, live(102));
    auto playing = start(_player->waitPlaying());
    spin([&] { return playing->done; }, kOpenMs);
    QCOMPARE(playing->value, std::optional<bool>(true));
    // Unlike a switch, reopening makes no second instance; the same one drops the old address and
    // loads the new.
    QCOMPARE(MpvPlayer::liveCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(_provider->activeCount(QStringLiteral("/live/*/101.ts")), 0, 10000);
    QCOMPARE(_provider->requests().constFirst().path, QStringLiteral("/live/demo/demo-pass/102.ts"));
}

void DualPlayerTest::onlyTheLastOfTwoQuickSwitchesSwaps()
{
    QVERIFY(openAndPlay(live(101)));
    auto first = start(_player->switchTo(live(102)));
    // Lets the first switch get under way, so that the second overtakes a running one.
    QTest::qWait(50);
    auto second = start(_player->switchTo(live(103)));
    spin([&] { return first->done && second->done; }, kSwitchMs);
    QCOMPARE(first->error, QString());
    QCOMPARE(second->error, QString());
    // An overtaken switch answers false, not with an error, so callers can tell it from a failure.
    QCOMPARE(first->value, std::optional<bool>(false));
    QCOMPARE(second->value, std::optional<bool>(true));
    QCOMPARE(_player->active()->url, live(103));
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 1, 10000);
    // Waits for the count to fall to one before asking which stream is left, as the overtaken
    // connections close with a delay.
    QTRY_COMPARE_WITH_TIMEOUT(_provider->activeCount(QStringLiteral("/live/*")), 1, 10000);
    QCOMPARE(_provider->activeCount(QStringLiteral("/live/*/103.ts")), 1);
}

void DualPlayerTest::disposeDuringASwitchFreesEverything()
{
    QVERIFY(openAndPlay(live(101)));
    auto switched = start(_player->switchTo(live(102)));
    QTRY_VERIFY_WITH_TIMEOUT(_player->pending() || switched->done, 15000);
    QVERIFY(_player->pending());
    // Both slots are gone when the call returns; the instances and connections follow later, so
    // those are waited for.
    _player->dispose();
    QVERIFY(!_player->active());
    QVERIFY(!_player->pending());
    // The interrupted switch must still answer, or whoever awaits it would hang.
    QTRY_VERIFY_WITH_TIMEOUT(switched->done, 15000);
    QCOMPARE(switched->value, std::optional<bool>(false));
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_provider->activeCount(QStringLiteral("/live/*")), 0, 10000);
}

void DualPlayerTest::errorsAreRedacted()
{
    _provider->setStatus(QStringLiteral("/live/*"), 403);
    auto opened = start(_player->open(live(101)));
    QTRY_VERIFY_WITH_TIMEOUT(opened->done, kOpenMs);
    // The open may answer before the refusal comes in as an error, so the two are waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(!_player->error().isEmpty(), 15000);
    // The password is part of the stream's path, and libmpv's messages can quote the address.
    QVERIFY2(!_player->error().contains(QStringLiteral("demo-pass")), qPrintable(_player->error()));
}

// At its end a title is no longer playing: the controls, the play key and
// the lock read playing() (it stayed true after the last frame).
void DualPlayerTest::anEndedFileIsNotPlaying()
{
    QString error;
    const QString file = seekVideo(2, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _player = std::make_unique<DualPlayer>(false);
    _player->setSurface(_window->contentItem());
    auto opened = start(_player->open(file, std::nullopt, true));
    QTRY_VERIFY_WITH_TIMEOUT(opened->done, kOpenMs);
    QCOMPARE(opened->error, QString());
    auto playing = start(_player->waitPlaying());
    spin([&] { return playing->done; }, kOpenMs + 1000);
    QCOMPARE(playing->value, std::optional<bool>(true));
    MpvPlayer *player = _player->active()->player();
    // Checked before the end too, so that the false afterwards is a real change and not a value
    // that was never true.
    QVERIFY(player->playing());
    QTRY_VERIFY_WITH_TIMEOUT(player->completed(), 15000);
    QVERIFY(!player->playing());
}

// A server that refuses at once ends the file before the open's answer is
// handled: it stays ended, not playing (the error card waits for that).
void DualPlayerTest::aRefusedFileIsNotPlaying()
{
    // Listening and closing again yields a local port that nobody serves, so the connection is
    // refused at once instead of timing out.
    QTcpServer refusing;
    QVERIFY(refusing.listen(QHostAddress::LocalHost));
    const quint16 port = refusing.serverPort();
    refusing.close();
    auto opened = start(_player->open(QStringLiteral("http://127.0.0.1:%1/a.mp4").arg(port)));
    QTRY_VERIFY_WITH_TIMEOUT(opened->done, kOpenMs);
    QTRY_VERIFY_WITH_TIMEOUT(!_player->error().isEmpty(), 15000);
    MpvPlayer *player = _player->active()->player();
    // A file that never loaded counts as ended as well.
    QTRY_VERIFY(player->completed());
    QVERIFY(!player->playing());
}

// A busy UI thread handles the answer to the open after the new file's
// length came in with it: the length stays (libmpv sends it once; without
// it there is no seek bar, no up-next card and no resume point).
void DualPlayerTest::aBusyLoopKeepsTheLength()
{
    QString error;
    const QString file = seekVideo(8, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _player = std::make_unique<DualPlayer>(false);
    _player->setSurface(_window->contentItem());
    // Each turn of the loop holds it long enough for a local file to open.
    QTimer busy;
    // An interval of zero fires on each turn of the loop, so each one is held up for 200 ms.
    busy.setInterval(0);
    connect(&busy, &QTimer::timeout, this, [] { QThread::msleep(200); });
    busy.start();
    auto opened = start(_player->open(file, std::nullopt, true));
    QTRY_VERIFY_WITH_TIMEOUT(opened->done, kOpenMs);
    QCOMPARE(opened->error, QString());
    MpvPlayer *player = _player->active()->player();
    // A position beyond 0.3 s proves that the file has loaded and runs before its length is asked
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(player->position().value_or(0) > 0.3, kOpenMs);
    busy.stop();
    QTRY_VERIFY_WITH_TIMEOUT(player->duration(), 2000);
    // Allows half a second either way, 7.5 to 8.5 s, since a file's length needn't match the
    // requested one exactly.
    QVERIFY2(std::abs(*player->duration() - 8) < 0.5, qPrintable(QString::number(*player->duration())));
}

// A machine without a working sound output plays the picture: libmpv's
// complaint about the audio device is no failure of the stream (it made the
// screen show an error and reconnect).
void DualPlayerTest::noSoundDeviceIsNoStreamError()
{
    // Set before the player is made, so that its libmpv instance starts with a sound device that
    // doesn't exist.
    MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("alsa")},
                               {QStringLiteral("audio-device"), QStringLiteral("alsa/zelvo-no-such-device")}};
    // The options are static; the guard clears them even when a check ends the test early.
    const auto restore = qScopeGuard([] { MpvPlayer::extraOptions.clear(); });
    _player = std::make_unique<DualPlayer>(true);
    _player->setSurface(_window->contentItem());
    QStringList seen;
    connect(_player.get(), &DualPlayer::changed, this, [&] {
        // Collects each different error as it appears, since one that is cleared again would be
        // missed by the final check.
        if (!_player->error().isEmpty() && !seen.contains(_player->error()))
            seen.append(_player->error());
    });
    QVERIFY(openAndPlay(live(101)));
    auto framed = start(_player->activeFirstFrame());
    QTRY_VERIFY_WITH_TIMEOUT(framed->done, 5000);
    QVERIFY(framed->value.value_or(false));
    // Leaves time for a complaint that arrives after the first frame.
    QTest::qWait(1000);
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(u'|')));
    QCOMPARE(_player->error(), QString());
}

ZELVO_PLAYER_TEST_MAIN(DualPlayerTest)

#include "tst_dualplayer.moc"
} // namespace tst_dualplayer
