// The native picture-in-picture hand-off: its phases and close debounce,
// the take-back's waits and deadlines on an injected clock against a
// scripted player, and one take-back into a real two-slot player. The
// native side is a recording channel.
#include "core/telemetry.h"
#include "player/pip/avpiphandoff.h"
#include "player/pip/avpipview.h"
#include "player/slots/dualplayer.h"
#include "player/pip/piphlsmemory.h"
#include "player/pip/playerpip.h"
#include "player/playertestkit.h"
#include "player/recordingchannel.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QWindow>

// Its own namespace: the files of a test folder compile together.
namespace tst_avpiphandoff {

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

using Millis = std::chrono::milliseconds;
using Waits = QList<Millis>;

namespace {

// A two-slot player whose answers the test sets; every attempt fails
// unless told otherwise.
struct ScriptedPlayer : AvPipPlayer {
    // What reopenInPlace() answers. False makes the take-back go on to open(), which sets it to
    // true, so later attempts reopen in place.
    bool activeSlot = true;
    // Counted in calls of reopenInPlace(): with 2, the first waitPlaying() answers false and the
    // second answers true.
    int playsOnAttempt = 0; // 0: never
    // Real time that waitPlaying() takes. It does not move the injected clock, so it uses up none
    // of the take-back's deadline.
    Millis openTime = 0ms;
    // The start position of each attempt in seconds; nullopt stands for no position given.
    QList<std::optional<double>> reopenedAt;
    QList<std::optional<double>> openedAt;
    int frozenCleared = 0;
    int paused = 0;

    // Records the attempt even when it then answers false, because waitPlaying() takes the
    // attempt's number from the length of this list.
    QCoro::Task<bool> reopenInPlace(QString, std::optional<double> start) override
    {
        reopenedAt.append(start);
        co_return activeSlot;
    }
    QCoro::Task<> open(QString, std::optional<double> start) override
    {
        openedAt.append(start);
        activeSlot = true;
        co_return;
    }
    bool hasActiveSlot() const override { return activeSlot; }
    QCoro::Task<bool> waitPlaying(Millis) override
    {
        // Read before the sleep, so that an attempt is judged by its own number even if another
        // one starts meanwhile.
        const int attempt = int(reopenedAt.size());
        if (openTime > 0ms)
            co_await QCoro::sleepFor(openTime);
        co_return playsOnAttempt > 0 && attempt >= playsOnAttempt;
    }
    void clearFreezeFrame() override { ++frozenCleared; }
    void pause() override { ++paused; }
};

// Records how a hand-off ended. A take-back that plays ends in pipReturned(); one that fails, or a
// window closed for good, ends in pipStopped() with the last native position and whether it was a
// failure.
struct Host : AvPipHost {
    std::optional<QString> url = QStringLiteral("http://127.0.0.1:1/movie/a/b/1.mp4");
    bool single = false;
    std::optional<QString> trial;
    int returned = 0;
    QList<std::pair<std::optional<Millis>, bool>> stopped;

    std::optional<QString> pipResumeUrl() const override { return url; }
    bool pipSingleConnection() const override { return single; }
    std::optional<QString> pipHlsTrial() const override { return trial; }
    void pipReturned() override { ++returned; }
    void pipStopped(std::optional<Millis> position, bool failed) override { stopped.append({position, failed}); }
    // True once either ending was reported. Tests wait on this and then check which one it was, so
    // a wrong ending fails at once instead of running into the timeout.
    bool called() const { return returned > 0 || !stopped.isEmpty(); }
};

// Feeds a native progress report straight into the PlayerPip instance. The event is delivered
// within the call, so the hand-off knows the position as soon as this returns.
void progress(qint64 positionMs, bool playing)
{
    PlayerPip::instance().handleCall(QStringLiteral("progress"), QVariantMap{{QStringLiteral("positionMs"), positionMs},
                                                                             {QStringLiteral("playing"), playing}});
}

// Sets the native window flag. PlayerPip signals only a change of it, so a test that needs a
// second "opened" must send false in between.
void inPip(bool on)
{
    PlayerPip::instance().handleCall(QStringLiteral("changed"), on);
}

} // namespace

class AvPipHandoffTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Builds a fresh hand-off on a reset PlayerPip that believes it has a native side; without
    // setNativeSide(true) the requests would send nothing to the recording channel.
    void init()
    {
        PlayerPip::resetInstanceForTest();
        PlayerPip::instance().setNativeSide(true);
        PipHlsMemory::instance().resetForTest();
        _pip = recordChannel(PlayerPip::channelName);
        _now = 1000000;
        _waits.clear();
        // The clock and sleep hooks are static, so they also drive the hand-off that
        // aRealPlayerTakesTheStreamBack() creates for itself.
        AvPipHandoff::clock = [this] { return _now; };
        // Moves the clock by the full wait but really sleeps 1 ms. A 30 s deadline thus passes in
        // milliseconds, while the coroutine still suspends and returns to the event loop as it
        // would with a real wait.
        AvPipHandoff::sleep = [this](Millis wait) -> QCoro::Task<> {
            _waits.append(wait);
            _now += wait.count();
            return QCoro::sleepFor(1ms);
        };
        _player = std::make_shared<ScriptedPlayer>();
        // Assigned in place, so the address handed to the hand-off on the next line stays that of
        // the member.
        _host = Host();
        _handoff = std::make_unique<AvPipHandoff>(_player, &_host);
    }
    void cleanup()
    {
        // The hand-off goes first, while the PlayerPip instance and the channel it works with are
        // still in place.
        _handoff.reset();
        PlayerPip::resetInstanceForTest();
        NativeChannel::install(PlayerPip::channelName, nullptr);
        Telemetry::reset();
    }

    // Only the waits move the clock, so the rows can be added up. For 12 s: 1.5 + 3 + 4 = 8.5 s is
    // still early, so a fourth wait follows and ends at 12.5 s. For 30 s: eight waits make 28.5 s,
    // and the ninth ends at 32.5 s. The attempt after the last wait is the final one.
    void takeBackRetriesUntilItsDeadline_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<Waits>("waits");
        QTest::newRow("12 s") << false << Waits{1500ms, 3000ms, 4000ms, 4000ms};
        QTest::newRow("single connection, 30 s")
            << true << Waits{1500ms, 3000ms, 4000ms, 4000ms, 4000ms, 4000ms, 4000ms, 4000ms, 4000ms};
    }
    void takeBackRetriesUntilItsDeadline()
    {
        QFETCH(bool, single);
        QFETCH(Waits, waits);
        QStringList crumbs;
        Telemetry::Reporter reporter;
        // Captures the local list by reference; cleanup() resets Telemetry before another test can
        // report into it.
        reporter.addBreadcrumb = [&](const QString &message, const QString &) { crumbs.append(message); };
        Telemetry::installReporter(reporter);
        _host.single = single;
        QList<int> attemptsSeen;
        // Collects the attempt number at each change, since the counter is back at 0 by the time
        // the host hears of the failure.
        connect(_handoff.get(), &AvPipHandoff::changed, this, [&] { attemptsSeen.append(_handoff->attempts()); });

        _handoff->beginHandoff(false);
        _handoff->windowRequested();
        progress(42000, true);
        // True asks for the stream back in the app; false, as in
        // stepsOutsideTheirPhasesDoNothing(), ends the hand-off without reopening. The phase
        // changes within this call, the attempts follow later.
        _handoff->abandonStart(true);
        QCOMPARE(_handoff->phase(), AvPipPhase::returning);
        QTRY_VERIFY_WITH_TIMEOUT(_host.called(), 10000);

        QCOMPARE(_waits, waits);
        // One more attempt than waits, because the first attempt is made without waiting.
        QCOMPARE(_player->reopenedAt.size(), waits.size() + 1);
        // The native side reports 42000 ms, the player takes seconds.
        QCOMPARE(_player->reopenedAt.constFirst(), std::optional(42.0));
        // A player with an active slot is never replaced by a fresh one.
        QVERIFY(_player->openedAt.isEmpty());
        // The host gets the position although no attempt played, together with the failure flag.
        QCOMPARE(_host.stopped, (QList<std::pair<std::optional<Millis>, bool>>{{42000ms, true}}));
        QCOMPARE(_host.returned, 0);
        QCOMPARE(_handoff->phase(), AvPipPhase::idle);
        QCOMPARE(_handoff->attempts(), 0);
        QVERIFY(attemptsSeen.contains(2)); // the screen shows that it reconnects
        // The frozen picture stays up while nothing plays; the successful take-backs in the next
        // test clear it once.
        QCOMPARE(_player->frozenCleared, 0);
        QCOMPARE(_pip->methods(), (QStringList{QStringLiteral("stop"), QStringLiteral("release")}));
        QCOMPARE(_pip->calls[0].argument, QVariant(QVariantMap{{QStringLiteral("restore"), false}}));
        QCOMPARE(crumbs, QStringList{QStringLiteral("pip hand-off dropped: the app left before the window opened")});
    }

    // The position and the pause are carried over from the native player, except for an HLS trial:
    // there the reported 42 s and the pause are both dropped, and the stream reopens with no start
    // position.
    void reopensWhereTheNativePlayerWas_data()
    {
        QTest::addColumn<bool>("hlsTrial");
        QTest::addColumn<bool>("nativePlaying");
        QTest::addColumn<bool>("activeSlot");
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<int>("paused");
        QTest::newRow("paused natively, in place") << false << false << true << std::optional(42.0) << 1;
        QTest::newRow("playing natively, fresh slot") << false << true << false << std::optional(42.0) << 0;
        QTest::newRow("HLS trial from the start, never paused")
            << true << false << true << std::optional<double>() << 0;
    }
    void reopensWhereTheNativePlayerWas()
    {
        QFETCH(bool, hlsTrial);
        QFETCH(bool, nativePlaying);
        QFETCH(bool, activeSlot);
        QFETCH(std::optional<double>, start);
        QFETCH(int, paused);
        _player->activeSlot = activeSlot;
        // Failing the first attempt shows that the retry uses the same start position again.
        _player->playsOnAttempt = 2;
        _handoff->beginHandoff(hlsTrial);
        _handoff->windowRequested();
        progress(42000, nativePlaying);
        _handoff->abandonStart(true);
        QTRY_VERIFY_WITH_TIMEOUT(_host.called(), 10000);
        QCOMPARE(_host.returned, 1);
        QVERIFY(_host.stopped.isEmpty());
        QCOMPARE(_waits, Waits{1500ms});
        QCOMPARE(_player->reopenedAt, (QList<std::optional<double>>{start, start}));
        // With no active slot, the first attempt is refused and falls back to open(), which fills
        // the slot. The second attempt succeeds in place, so open() is called once for two
        // attempts.
        QCOMPARE(_player->openedAt, activeSlot ? QList<std::optional<double>>() : QList<std::optional<double>>{start});
        QCOMPARE(_player->frozenCleared, 1);
        QCOMPARE(_player->paused, paused);
        QCOMPARE(_handoff->phase(), AvPipPhase::idle);
        QCOMPARE(_pip->methods().last(), QStringLiteral("release"));
    }

    // With no address to reopen, the take-back makes no attempt and reports a failure to the host
    // at once.
    void withoutAResumeUrlNothingReopens()
    {
        _host.url.reset();
        _handoff->beginHandoff(false);
        _handoff->windowRequested();
        _handoff->abandonStart(true);
        QTRY_VERIFY_WITH_TIMEOUT(_host.called(), 5000);
        QVERIFY(_player->reopenedAt.isEmpty());
        QCOMPARE(_host.stopped.size(), 1);
        QVERIFY(_host.stopped[0].second);
    }

    void anOvertakenTakeBackStopsSilently_data()
    {
        QTest::addColumn<bool>("byDispose");
        QTest::newRow("a newer hand-off") << false;
        QTest::newRow("dispose") << true;
    }
    void anOvertakenTakeBackStopsSilently()
    {
        QFETCH(bool, byDispose);
        // Keeps the first attempt suspended in waitPlaying() long enough for the test to overtake
        // it there.
        _player->openTime = 100ms;
        _handoff->beginHandoff(false);
        _handoff->windowRequested();
        _handoff->abandonStart(true);
        QTRY_COMPARE_WITH_TIMEOUT(_player->reopenedAt.size(), 1, 2000);
        // Drops what the take-back itself sent, so that the list below holds only what overtaking
        // it sends.
        _pip->calls.clear();
        if (byDispose)
            _handoff->dispose();
        else
            _handoff->beginHandoff(false);
        // Covers the rest of the 100 ms and the first retry, whose 1.5 s wait takes 1 ms here. A
        // take-back that carried on would show a second attempt by then.
        QTest::qWait(400);
        QCOMPARE(_player->reopenedAt.size(), 1);
        QVERIFY(!_host.called());
        // Disposing a running hand-off stops the native player.
        QCOMPARE(_pip->methods(), byDispose ? QStringList{QStringLiteral("stop")} : QStringList());
        // Dispose leaves the phase where it was; a newer hand-off has already moved it to
        // starting.
        QCOMPARE(_handoff->phase(), byDispose ? AvPipPhase::returning : AvPipPhase::starting);
    }

    // Runs in real time: the close debounce does not use the injected sleep, so this test has to
    // wait it out.
    void theWindowFlagIsDebounced()
    {
        _host.trial = QStringLiteral("acct-1");
        // A failure noted beforehand, so that the empty list further down proves it was cleared.
        PipHlsMemory::instance().noteFailure(QStringLiteral("acct-1"), QDateTime::currentDateTimeUtc());
        _handoff->beginHandoff(true);
        inPip(true); // not requested yet
        QCOMPARE(_handoff->phase(), AvPipPhase::starting);
        // Lowers the flag again; otherwise the next true would be no change and the hand-off would
        // never hear of it.
        inPip(false);
        _handoff->windowRequested();
        inPip(true);
        QCOMPARE(_handoff->phase(), AvPipPhase::active);
        // A trial whose window opened clears the account's failures.
        QVERIFY(PipHlsMemory::instance().failures(QStringLiteral("acct-1")).isEmpty());

        progress(7000, true);
        inPip(false);
        QTest::qWait(1000);
        // Opening again after 1 s cancels the pending close: the phase is still active 2 s after
        // the flag first fell.
        inPip(true);
        QTest::qWait(1000);
        QCOMPARE(_handoff->phase(), AvPipPhase::active);
        QVERIFY(!_host.called());

        inPip(false);
        QTest::qWait(1000);
        // A close that lasts is believed only after more than 1 s. The stream then ends at the
        // last position without a failure, and the player is not reopened.
        QCOMPARE(_handoff->phase(), AvPipPhase::active);
        QTRY_COMPARE_WITH_TIMEOUT(_handoff->phase(), AvPipPhase::idle, 2000);
        QCOMPARE(_host.stopped, (QList<std::pair<std::optional<Millis>, bool>>{{7000ms, false}}));
        QVERIFY(_player->reopenedAt.isEmpty());
    }

    // Walks through calls that do not fit the phase. Going back needs an open window, and giving
    // up the start needs a window that is not open yet.
    void stepsOutsideTheirPhasesDoNothing()
    {
        _handoff->backToPlayer();
        _handoff->abandonStart(true);
        _handoff->beginHandoff(false);
        _handoff->backToPlayer();
        QVERIFY(_pip->calls.isEmpty());
        // Never requested: dropped without a word to the native side.
        _handoff->abandonStart(true);
        QCOMPARE(_handoff->phase(), AvPipPhase::idle);
        QVERIFY(_pip->calls.isEmpty());
        QVERIFY(!_host.called());

        _handoff->beginHandoff(false);
        _handoff->windowRequested();
        inPip(true);
        // Too late to abandon, as the window is open. From here only backToPlayer() acts, and it
        // asks the native side to restore the app.
        _handoff->abandonStart(true);
        QCOMPARE(_handoff->phase(), AvPipPhase::active);
        _handoff->backToPlayer();
        QCOMPARE(_pip->methods(), QStringList{QStringLiteral("stop")});
        QCOMPARE(_pip->calls[0].argument, QVariant(QVariantMap{{QStringLiteral("restore"), true}}));
        // Lowers the shared flag, so that the next hand-off begins with no window open.
        inPip(false);

        // Dropped for good: the host is told where the native player was.
        _handoff = std::make_unique<AvPipHandoff>(_player, &_host);
        _handoff->beginHandoff(false);
        _handoff->windowRequested();
        progress(3000, false);
        _handoff->abandonStart(false);
        QCOMPARE(_handoff->phase(), AvPipPhase::idle);
        // The failure flag is false, as the caller chose to drop the stream and no take-back was
        // tried.
        QCOMPARE(_host.stopped, (QList<std::pair<std::optional<Millis>, bool>>{{3000ms, false}}));
        QVERIFY(_player->reopenedAt.isEmpty());
    }

    void aWindowThatNeverOpensIsDropped()
    {
        _player->playsOnAttempt = 1;
        _handoff->beginHandoff(false);
        // The timeout runs in real time. When it passes with no window open, the stream is taken
        // back just as after abandonStart(true), and here the first attempt plays.
        _handoff->windowRequested(200ms);
        QTRY_COMPARE_WITH_TIMEOUT(_host.returned, 1, 3000);
        QCOMPARE(_pip->methods(), (QStringList{QStringLiteral("stop"), QStringLiteral("release")}));
    }

    void theViewAndItsWaiter()
    {
        AvPipView view;
        view.setHandoff(_handoff.get());
        view.setFill(true);
        QCOMPARE(view.creationParams(), (QVariantMap{{QStringLiteral("fill"), true}}));
        QCOMPARE(view.acceptedMouseButtons(), Qt::NoButton);
        // The wait is started without blocking, so the test can check that it is pending before
        // the view reports itself.
        auto waited = start(_handoff->waitForView());
        QVERIFY(!waited->done);
        view.platformViewCreated();
        QTRY_VERIFY_WITH_TIMEOUT(waited->done, 1000);
        // Dispose completes a wait that no view will end.
        auto again = start(_handoff->waitForView());
        _handoff->dispose();
        QTRY_VERIFY_WITH_TIMEOUT(again->done, 1000);
    }

    void theDesktopStaysIdle()
    {
        // Undoes what init() set. Without a native side the calls must change no phase and emit no
        // signal, so code shared with the desktop may make them freely.
        PlayerPip::instance().setNativeSide(false);
        QSignalSpy changed(_handoff.get(), &AvPipHandoff::changed);
        QCOMPARE(QCoro::waitFor(PlayerPip::instance().enter()), false);
        _handoff->backToPlayer();
        _handoff->abandonStart(true);
        _handoff->dispose();
        QCOMPARE(_handoff->phase(), AvPipPhase::idle);
        QCOMPARE(changed.count(), 0);
        QVERIFY(_pip->calls.isEmpty());
        QVERIFY(!_host.called());
    }

    // A take-back begun while the application is inactive must hold its first attempt until it is
    // active again, and a dispose in between must cancel it for good.
    void theReturnWaitsForTheApplication_data()
    {
        QTest::addColumn<bool>("disposeWhileHidden");
        QTest::newRow("shown again") << false;
        QTest::newRow("disposed while hidden") << true;
    }
    void theReturnWaitsForTheApplication()
    {
        QFETCH(bool, disposeWhileHidden);
        QWindow window;
        window.resize(64, 64);
        window.show();
        window.requestActivate();
        // The window has to be active first; only then does hiding it turn the application
        // inactive, which the next check waits for.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.hide();
        QTRY_COMPARE(qGuiApp->applicationState(), Qt::ApplicationInactive);

        _player->playsOnAttempt = 1;
        _handoff->beginHandoff(false);
        _handoff->windowRequested();
        inPip(true);
        _handoff->returnToApp();
        QCOMPARE(_handoff->phase(), AvPipPhase::returning);
        QTest::qWait(300);
        // The phase is returning already, but nothing was reopened in 300 ms, although a take-back
        // without a hidden window starts at once.
        QVERIFY(_player->reopenedAt.isEmpty());
        if (disposeWhileHidden)
            _handoff->dispose();
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (disposeWhileHidden) {
            QTest::qWait(300);
            QVERIFY(_player->reopenedAt.isEmpty());
            QVERIFY(!_host.called());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(_host.returned, 1, 5000);
        }
    }

    void aRealPlayerTakesTheStreamBack()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        FakeProvider provider(fixturesDir() + QStringLiteral("/provider"));
        provider.setMedia(media);
        QVERIFY(provider.listen());
        const std::unique_ptr<QQuickWindow> window = videoWindow();
        {
            // The inner scope ends the player and its hand-off before the count of live players is
            // checked. The window is declared outside it and so outlives the player that draws
            // into it.
            DualPlayer player(false);
            player.setSurface(window->contentItem());
            const QString movie = provider.movieUrl(1001, QStringLiteral("mp4"));
            auto opened = start(player.open(movie));
            QTRY_VERIFY_WITH_TIMEOUT(opened->done, 20000);
            QCOMPARE(opened->error, QString());
            auto playing = start(player.waitPlaying());
            QTRY_VERIFY_WITH_TIMEOUT(playing->done, 21000);
            QCOMPARE(playing->value, std::optional(true));
            // Kept to tell a stream reopened in the same engine from one opened in a new player.
            MpvPlayer *engine = player.active()->player();

            _host.url = movie;
            // Declared after the player it points to, so it is destroyed first.
            AvPipHandoff handoff(std::make_shared<DualPlayerPip>(&player), &_host);
            handoff.beginHandoff(false);
            handoff.windowRequested();
            progress(400, false);
            // Cleared after the first opening, so that a request seen later must come from the
            // take-back.
            provider.clearRequests();
            handoff.abandonStart(true);
            QTRY_VERIFY_WITH_TIMEOUT(_host.called(), 20000);
            QCOMPARE(_host.returned, 1);
            // Reopened in the same libmpv player, then paused like the
            // native one was.
            QCOMPARE(player.active()->player(), engine);
            QVERIFY(!provider.requests().isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(readProperty(engine, QStringLiteral("pause")).value, QVariant(true), 5000);
            QCOMPARE(handoff.phase(), AvPipPhase::idle);
        }
        // Polled, since the engine may finish shutting down after its owner is gone.
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    }

private:
    std::shared_ptr<Recording> _pip;
    qint64 _now = 0;
    Waits _waits;
    std::shared_ptr<ScriptedPlayer> _player;
    Host _host;
    // Declared last and so destroyed first: it holds a plain pointer to _host.
    std::unique_ptr<AvPipHandoff> _handoff;
};

ZELVO_PLAYER_TEST_MAIN(AvPipHandoffTest)

#include "tst_avpiphandoff.moc"
} // namespace tst_avpiphandoff
