// The media-session bridge against a recording native channel: reading the
// native side's calls, when an update is worth sending, ownership, the
// shutdown answer and a channel without a native side.
#include "core/telemetry.h"
#include "player/pip/mpvpiphost.h"
#include "player/platform/playermediasession.h"
#include "player/recordingchannel.h"
#include "support/testmain.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_playermediasession {

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

using MaybeCommand = std::optional<zelvo::SessionCommand>;
using Shutdown = std::function<QCoro::Task<bool>()>;

namespace {

// Sets nothing but the action. The other fields keep their defaults, so a comparison with the
// result also fails when the reading fills in a field that the call did not carry.
SessionCommand command(SessionAction action)
{
    SessionCommand c;
    c.action = action;
    return c;
}

// The duration is fixed at one hour, which the update test expects back as 3600000 ms. Positions
// may be given in seconds or milliseconds, since chrono widens both to microseconds without loss.
PlaybackSnapshot playing(std::chrono::microseconds position, bool on = true)
{
    return PlaybackSnapshot{on, position, 3600s};
}

QVariantMap args(std::initializer_list<std::pair<const QString, QVariant>> pairs)
{
    return QVariantMap(pairs);
}

} // namespace

// The bridge is a single shared instance, so init and cleanup reset it around each test function
// and data row. Time for the update rules moves only when a test adds to _now; the shutdown tests
// wait in real time on the event loop.
class PlayerMediaSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // An owner, an armed state or a known native side left from the test before would change
        // what is sent, so the bridge starts anew.
        PlayerMediaSession::resetInstanceForTest();
        _channel = recordChannel(PlayerMediaSession::channelName);
        _now = 50000;
        // The bridge reads its time through this hook, in milliseconds. Reading _now at each call,
        // not a copy of it, is what lets a test move time forward halfway.
        PlayerMediaSession::clock = [this] { return _now; };
    }
    // QtTest runs this after a failed check as well, so the handlers and the telemetry reporter,
    // which refer to local variables of a test, do not stay installed for the next one.
    void cleanup()
    {
        PlayerMediaSession::resetInstanceForTest();
        NativeChannel::install(PlayerMediaSession::channelName, nullptr);
        Telemetry::reset();
    }

    void commandsFromCalls_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<MaybeCommand>("expected");
        const MaybeCommand none;
        // Taking the expected value as MaybeCommand turns a plain command into an optional before
        // it is streamed. QtTest wants the exact type of the column and would stop at a bare
        // SessionCommand.
        const auto row = [](const char *name, const char *method, const QVariant &arguments, MaybeCommand expected) {
            QTest::newRow(name) << QString::fromLatin1(method) << arguments << expected;
        };
        row("play", "command", args({{QStringLiteral("action"), QStringLiteral("play")}}), command(SessionAction::play));
        // Duck is a known action, as the next row shows, but the method decides which actions are
        // accepted: this one has to come as audio, and play has to come as a command.
        row("duck as a command", "command", args({{QStringLiteral("action"), QStringLiteral("duck")}}), none);
        row("duck as audio", "audio", args({{QStringLiteral("event"), QStringLiteral("duck")}}),
            command(SessionAction::duck));
        row("command as audio", "audio", args({{QStringLiteral("event"), QStringLiteral("play")}}), none);
        row("audio names its event, not an action", "audio",
            args({{QStringLiteral("action"), QStringLiteral("noisy")}}), none);
        row("unknown action", "command", args({{QStringLiteral("action"), QStringLiteral("rewind")}}), none);
        row("other method", "seek", args({{QStringLiteral("action"), QStringLiteral("play")}}), none);
        row("not a map", "command", QVariant(QStringLiteral("play")), none);
        row("seek without position", "command", args({{QStringLiteral("action"), QStringLiteral("seekTo")}}), none);
        // A required number of the wrong type rejects the whole call; the text is not converted to
        // 5 ms. An optional field of the wrong type is merely dropped, as the last two rows show.
        row("seek with a text position", "command",
            args({{QStringLiteral("action"), QStringLiteral("seekTo")}, {QStringLiteral("positionMs"), QStringLiteral("5")}}),
            none);
        // A position before the start is still a valid seek: -500 is raised to 0 ms, not refused.
        MaybeCommand start = command(SessionAction::seekTo);
        start->position = 0ms;
        row("seek before the start", "command",
            args({{QStringLiteral("action"), QStringLiteral("seekTo")}, {QStringLiteral("positionMs"), -500}}), start);
        // The position may come as a fraction and is rounded to the nearest millisecond: 1234.6
        // gives 1235, where cutting it off would give 1234.
        MaybeCommand seek = command(SessionAction::seekTo);
        seek->position = 1235ms;
        seek->shouldResume = true;
        row("seek rounded", "command",
            args({{QStringLiteral("action"), QStringLiteral("seekTo")},
                  {QStringLiteral("positionMs"), 1234.6},
                  {QStringLiteral("shouldResume"), true}}),
            seek);
        row("skip without seconds", "command", args({{QStringLiteral("action"), QStringLiteral("skip")}}), none);
        // Rounding goes to the nearest second for negative values too: -9.6 gives -10, where
        // cutting it off would give -9.
        MaybeCommand skip = command(SessionAction::skip);
        skip->seconds = -10;
        row("skip back", "command",
            args({{QStringLiteral("action"), QStringLiteral("skip")}, {QStringLiteral("seconds"), -9.6}}), skip);
        // The text "true" does not count as the boolean, so shouldResume keeps its default here
        // while the reason beside it is still read.
        MaybeCommand focus = command(SessionAction::focusLossTransient);
        focus->reason = QStringLiteral("call");
        row("resume only for true", "audio",
            args({{QStringLiteral("event"), QStringLiteral("focusLossTransient")},
                  {QStringLiteral("shouldResume"), QStringLiteral("true")},
                  {QStringLiteral("reason"), QStringLiteral("call")}}),
            focus);
        row("reason only as text", "audio",
            args({{QStringLiteral("event"), QStringLiteral("noisy")}, {QStringLiteral("reason"), 7}}),
            command(SessionAction::noisy));
    }
    void commandsFromCalls()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(MaybeCommand, expected);
        const MaybeCommand read = SessionCommand::fromCall(method, arguments);
        // Compared by hand so that a failing row prints the command that was read, or "none" when
        // the call was refused.
        QVERIFY2(read == expected, qPrintable(read ? read->toString() : QStringLiteral("none")));
    }

    // The unit follows the number, and "resume" appears when the flag is set. The skip shows that
    // fields without a value leave no trace in the text.
    void textForm()
    {
        SessionCommand seek = command(SessionAction::seekTo);
        seek.position = 5000ms;
        seek.shouldResume = true;
        QCOMPARE(seek.toString(), QStringLiteral("SessionCommand(seekTo 5000ms resume)"));
        SessionCommand skip = command(SessionAction::skip);
        skip.seconds = 10;
        QCOMPARE(skip.toString(), QStringLiteral("SessionCommand(skip 10s)"));
    }

    void desktopNeverSends()
    {
        PlayerMediaSession &session = PlayerMediaSession::instance();
        MpvPipHost screen;
        // The last argument forces an update past the rules on timing. Even so nothing goes out,
        // as the screen has not claimed the session yet.
        session.update(&screen, playing(1s), true);
        session.setArmed(&screen, true);
        session.deactivate(&screen);
        // Even an owner sends nothing to a native side that never spoke.
        session.claim(&screen, {});
        session.update(&screen, playing(1s), true);
        session.setArmed(&screen, true);
        session.deactivate(&screen);
        // Support has three states: empty while nothing is known, true once the native side has
        // called, false once a call found nobody there. Claiming the session does not change it.
        QCOMPARE(session.supported(), std::nullopt);
        QVERIFY(_channel->calls.isEmpty());
    }

    void updatesFollowTheSystemsEstimate()
    {
        MpvPipHost screen;
        PlayerMediaSession &session = ownedBy(&screen);
        // The first update has nothing to be compared with, so it is sent. It sets the base for
        // the steps below: 10000 ms at clock 50000, running at rate 1.
        session.update(&screen, playing(10s));
        QCOMPARE(_channel->methods(), QStringList{QStringLiteral("update")});
        QCOMPARE(_channel->calls[0].argument.toMap(),
                 (QVariantMap{{QStringLiteral("playing"), true},
                              {QStringLiteral("positionMs"), qint64(10000)},
                              {QStringLiteral("durationMs"), qint64(3600000)},
                              {QStringLiteral("rate"), 1.0}}));
        // The system can work this out itself: 10000 + 500 × 1.0 = 10500, just what is reported,
        // so the call count stays at 1.
        _now += 500;
        session.update(&screen, playing(10500ms));
        QCOMPARE(_channel->calls.size(), 1);
        // A jump is sent at once.
        _now += 100;
        // At clock 50600 the estimate is 10600, and the reported 20600 is ten seconds away from
        // it. That is sent although only 600 ms have passed since the last update.
        session.update(&screen, playing(20600ms));
        QCOMPARE(_channel->calls.size(), 2);
        // A second after the last one, the same estimate is sent again.
        _now += 1000;
        session.update(&screen, playing(21600ms));
        QCOMPARE(_channel->calls.size(), 3);
        // Paused, the estimate stands still; the duration is left out when
        // unknown.
        _now += 100;
        // The position equals the estimate, 20600 + 1000 + 100 = 21700, and only 100 ms have
        // passed since the last update. What gets this one sent is the change of state, not the
        // position.
        session.update(&screen, PlaybackSnapshot{false, 21700ms, std::nullopt});
        QCOMPARE(_channel->calls[3].argument.toMap(),
                 (QVariantMap{{QStringLiteral("playing"), false},
                              {QStringLiteral("positionMs"), qint64(21700)},
                              {QStringLiteral("rate"), 0.0}}));
        // With rate 0 the estimate stays at 21700 however long the pause. Had it kept running it
        // would stand at 22600 now, and the unchanged position would look like a jump.
        _now += 900;
        session.update(&screen, PlaybackSnapshot{false, 21700ms, std::nullopt});
        QCOMPARE(_channel->calls.size(), 4);
        session.update(&screen, PlaybackSnapshot{false, 21700ms, std::nullopt}, true);
        QCOMPARE(_channel->calls.size(), 5);

        // A second screen that does not hold the session can neither send, arm nor end it, even
        // with a forced update. This keeps a screen on its way out from disturbing the one that
        // took over.
        MpvPipHost other;
        session.update(&other, playing(0s), true);
        session.setArmed(&other, true);
        session.deactivate(&other);
        QCOMPARE(_channel->calls.size(), 5);
    }

    void armingAndLeaving()
    {
        MpvPipHost screen;
        PlayerMediaSession &session = ownedBy(&screen);
        session.setArmed(&screen, true);
        // Arming again with the same value sends nothing, so the list below has a single setArmed.
        session.setArmed(&screen, true);
        session.deactivate(&screen);
        // Leaving gave up the ownership, so this forced update and the disarming after it are
        // dropped. The bridge is disarmed all the same, without a setArmed message of its own.
        session.update(&screen, playing(1s), true);
        session.setArmed(&screen, false);
        QCOMPARE(_channel->methods(), (QStringList{QStringLiteral("setArmed"), QStringLiteral("deactivate")}));
        QCOMPARE(_channel->calls[0].argument, QVariant(QVariantMap{{QStringLiteral("armed"), true}}));
        QCOMPARE(session.owner(), nullptr);
        QVERIFY(!session.armed());
    }

    void aMissingNativeSideTurnsTheBridgeOff()
    {
        MpvPipHost screen;
        PlayerMediaSession &session = ownedBy(&screen);
        // Set after ownedBy, so support goes from true to false here. The recording notes a call
        // before it throws, which is why the failed update counts as the one call.
        _channel->missing = true;
        session.update(&screen, playing(1s));
        QCOMPARE(session.supported(), std::optional(false));
        // Both the jump and the force would send this if the bridge were still on; the count
        // staying at 1 shows that it has stopped trying.
        session.update(&screen, playing(30s), true);
        QCOMPARE(_channel->calls.size(), 1);
    }

    void commandsReachTheOwner()
    {
        QStringList crumbs;
        Telemetry::Reporter reporter;
        reporter.addBreadcrumb = [&](const QString &message, const QString &category) {
            crumbs.append(category + QLatin1Char('|') + message);
        };
        Telemetry::installReporter(reporter);
        MpvPipHost screen;
        QList<SessionCommand> got;
        PlayerMediaSession::instance().claim(&screen, [&](const SessionCommand &c) { got.append(c); });
        deliverNow(PlayerMediaSession::channelName, QStringLiteral("command"),
                   args({{QStringLiteral("action"), QStringLiteral("pause")}, {QStringLiteral("reason"), QStringLiteral("headset")}}));
        // Refused when it is read, so the handler does not see it: two of the three calls arrive.
        // The duck sent as audio arrives too but leaves no breadcrumb.
        deliverNow(PlayerMediaSession::channelName, QStringLiteral("command"),
                   args({{QStringLiteral("action"), QStringLiteral("duck")}}));
        deliverNow(PlayerMediaSession::channelName, QStringLiteral("audio"),
                   args({{QStringLiteral("event"), QStringLiteral("duck")}}));
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].action, SessionAction::pause);
        QCOMPARE(got[1].action, SessionAction::duck);
        QCOMPARE(crumbs, QStringList{QStringLiteral("player|media session pause: headset")});
        QCOMPARE(PlayerMediaSession::instance().supported(), std::optional(true));
    }

    // "stopped" tells whether the shutdown handler ran to its end, and "keepProcess" is what it
    // returned. A handler that returns false has therefore still stopped, while one that throws or
    // is absent gives false for both.
    void shutdownAnswers_data()
    {
        QTest::addColumn<bool>("withCommand");
        QTest::addColumn<Shutdown>("onShutdown");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("keepProcess");
        QTest::newRow("no handler") << false << Shutdown() << false << false;
        QTest::newRow("command handler only") << true << Shutdown() << false << false;
        QTest::newRow("keep the process")
            << true << Shutdown([]() -> QCoro::Task<bool> { co_return true; }) << true << true;
        QTest::newRow("stop later") << false << Shutdown([]() -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(200ms);
            co_return false;
        }) << true << false;
        QTest::newRow("handler fails") << false << Shutdown([]() -> QCoro::Task<bool> {
            // The wait makes the failure come after the coroutine has been suspended, so the
            // exception has to be caught where the task is awaited, not around the call that
            // starts it.
            co_await QCoro::sleepFor(10ms);
            throw std::runtime_error("gone");
        }) << false << false;
    }
    void shutdownAnswers()
    {
        QFETCH(bool, withCommand);
        QFETCH(Shutdown, onShutdown);
        QFETCH(bool, stopped);
        QFETCH(bool, keepProcess);
        MpvPipHost screen;
        QList<SessionCommand> got;
        PlayerMediaSession::CommandHandler onCommand;
        if (withCommand)
            onCommand = [&](const SessionCommand &c) { got.append(c); };
        PlayerMediaSession::instance().claim(&screen, onCommand, onShutdown);
        const QVariant answer = deliverNow(PlayerMediaSession::channelName, QStringLiteral("shutdown"));
        QCOMPARE(answer, QVariant(QVariantMap{{QStringLiteral("stopped"), stopped},
                                              {QStringLiteral("keepProcess"), keepProcess}}));
        // Without a shutdown handler the owner is told through its command handler instead, as a
        // stop with a reason. The answer remains "stopped: false", since a command gives nothing
        // to wait for.
        if (withCommand && !onShutdown) {
            SessionCommand closing = command(SessionAction::stop);
            closing.reason = QStringLiteral("appClosing");
            QCOMPARE(got.size(), 1);
            QVERIFY(got[0] == closing);
        }
    }

    void shutdownIsAnsweredWithinItsLimit()
    {
        MpvPipHost screen;
        PlayerMediaSession::instance().claim(&screen, {}, []() -> QCoro::Task<bool> {
            // Longer than the bridge's limit and also than the 5 s that deliverNow waits, so an
            // answer that waited for the handler would show up as "no answer". The true it would
            // return comes too late to count.
            co_await QCoro::sleepFor(6s);
            co_return true;
        });
        QElapsedTimer clock;
        clock.start();
        const QVariant answer = deliverNow(PlayerMediaSession::channelName, QStringLiteral("shutdown"));
        QCOMPARE(answer, QVariant(QVariantMap{{QStringLiteral("stopped"), false}, {QStringLiteral("keepProcess"), false}}));
        // Measured in real time, as _now stands still. The lower bound shows that the handler was
        // given its time, and the upper one leaves room for a slow machine.
        QVERIFY2(clock.elapsed() >= 2300 && clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    }

private:
    // The bridge as a native side that has spoken sees it, owned by screen.
    PlayerMediaSession &ownedBy(MpvPipHost *screen)
    {
        PlayerMediaSession &session = PlayerMediaSession::instance();
        // Delivered before the claim, so it reaches no handler and serves only to mark the native
        // side as present. The recording holds calls in the other direction, so tests still count
        // from zero.
        deliverNow(PlayerMediaSession::channelName, QStringLiteral("audio"),
                   args({{QStringLiteral("event"), QStringLiteral("focusGain")}}));
        session.claim(screen, {});
        return session;
    }

    // Shared with the installed channel, so a test can read the calls and switch "missing" while
    // the bridge uses it.
    std::shared_ptr<Recording> _channel;
    qint64 _now = 0;
};

ZELVO_TEST_GUILESS_MAIN(PlayerMediaSessionTest)

#include "tst_playermediasession.moc"
} // namespace tst_playermediasession
