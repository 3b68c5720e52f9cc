// The picture-in-picture bridges against recording native channels: what
// the native side's calls do, that the desktop sends nothing, and what a
// player attached to a native window would tell it.
#include "player/pip/mpvpip.h"
#include "player/pip/mpvpiphost.h"
#include "player/pip/playerpip.h"
#include "player/recordingchannel.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerpip {

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

// An event with only its kind set. Comparing with it shows that the reader left each other field
// at its default.
PipEvent defaults(PipEventKind kind)
{
    PipEvent event;
    event.kind = kind;
    return event;
}

template <typename T>
bool finishedAt(QCoro::Task<T> &task)
{
    // Asks without running the event loop. A QCoro task starts when it is called, so being ready
    // here means that it finished inside the call and never suspended.
    return task.isReady();
}

} // namespace

class PlayerPipTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The native side stays off after the reset, as on the desktop; a test that needs it turns it
    // on. Both channels record, so a message sent by mistake shows up.
    void init()
    {
        PlayerPip::resetInstanceForTest();
        _pip = recordChannel(PlayerPip::channelName);
        _mpv = recordChannel(MpvPipPlatform::channelName);
        _now = 100000;
        MpvPip::clock = [this] { return _now; };
    }
    void cleanup()
    {
        PlayerPip::resetInstanceForTest();
        NativeChannel::install(PlayerPip::channelName, nullptr);
        NativeChannel::install(MpvPipPlatform::channelName, nullptr);
        // The switch is shared by all bridges and one test turns it off, so it is turned on again
        // for the next.
        MpvPip::serverSwitch().setValue(true);
    }

    // Only a boolean true opens the window. The text "true" and the number 1 both read as false,
    // so the number closes the window again.
    void changedSetsTheFlagOnlyForTrue()
    {
        PlayerPip &pip = PlayerPip::instance();
        QSignalSpy spy(&pip, &PlayerPip::activeChanged);
        deliverNow(PlayerPip::channelName, QStringLiteral("changed"), QStringLiteral("true"));
        QVERIFY(!pip.active());
        deliverNow(PlayerPip::channelName, QStringLiteral("changed"), true);
        QVERIFY(pip.active());
        deliverNow(PlayerPip::channelName, QStringLiteral("changed"), 1);
        QVERIFY(!pip.active());
        // One change to true and one back to false; the text at the start found the flag false
        // already and signalled nothing.
        QCOMPARE(spy.count(), 2);
        QVERIFY(_pip->calls.isEmpty());
    }

    void eventsReadTheirMap_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<PipEvent>("expected");

        // An argument that is no map still delivers its event, with nothing filled in, so a
        // "closed" is not lost over a bad argument.
        QTest::newRow("not a map") << QStringLiteral("closed") << QVariant(QStringLiteral("x"))
                                   << defaults(PipEventKind::closed);
        PipEvent full = defaults(PipEventKind::failed);
        // The position arrives as 12345.6 and is rounded, not cut, to 12346 ms.
        full.position = 12346ms;
        full.duration = 600000ms;
        full.reason = QStringLiteral("network");
        full.detail = QStringLiteral("timed out");
        full.stage = QStringLiteral("load");
        full.elapsed = 250ms;
        full.domain = QStringLiteral("player");
        full.code = -1001;
        // Sent as the floating-point number 403.0 and still read as a whole status.
        full.httpStatus = 403;
        full.retried = true;
        full.playing = false;
        QTest::newRow("every key") << QStringLiteral("failed")
                                   << QVariant(QVariantMap{{QStringLiteral("positionMs"), 12345.6},
                                                           {QStringLiteral("durationMs"), 600000},
                                                           {QStringLiteral("reason"), QStringLiteral("network")},
                                                           {QStringLiteral("detail"), QStringLiteral("timed out")},
                                                           {QStringLiteral("stage"), QStringLiteral("load")},
                                                           {QStringLiteral("elapsedMs"), 250},
                                                           {QStringLiteral("domain"), QStringLiteral("player")},
                                                           {QStringLiteral("code"), -1001},
                                                           {QStringLiteral("httpStatus"), 403.0},
                                                           {QStringLiteral("retried"), true},
                                                           {QStringLiteral("playing"), false}})
                                   << full;
        // Values that count as absent: a negative position, a duration given as text, a code of 0,
        // an empty reason, and flags that are not real booleans. The event must equal one with
        // only its kind set.
        QTest::newRow("absent by rule") << QStringLiteral("progress")
                                        << QVariant(QVariantMap{{QStringLiteral("positionMs"), -500},
                                                                {QStringLiteral("durationMs"), QStringLiteral("9")},
                                                                {QStringLiteral("code"), 0},
                                                                {QStringLiteral("reason"), QString()},
                                                                {QStringLiteral("retried"), QStringLiteral("true")},
                                                                {QStringLiteral("playing"), 0}})
                                        << defaults(PipEventKind::progress);
    }
    void eventsReadTheirMap()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, argument);
        QFETCH(PipEvent, expected);
        QList<PipEvent> seen;
        // Lives for one row only; the connection ends with it, so the lambda never outlives the
        // list it captures.
        QObject listener;
        connect(&PlayerPip::instance(), &PlayerPip::event, &listener, [&](const PipEvent &event) { seen.append(event); });
        // Delivered within the call that brought it.
        PlayerPip::instance().handleCall(method, argument);
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.constFirst() == expected);
        // A method that is no event name adds nothing to the list.
        PlayerPip::instance().handleCall(QStringLiteral("resize"), argument);
        QCOMPARE(seen.size(), 1);
    }

    void desktopRequestsAnswerAtOnceAndSendNothing()
    {
        PlayerPip &pip = PlayerPip::instance();
        QVERIFY(!pip.nativeSide());
        // The tasks are kept rather than awaited, so that the checks below see them before any
        // event loop has run.
        QCoro::Task<bool> enter = pip.enter();
        QCoro::Task<std::optional<bool>> allowed = pip.allowed();
        QCoro::Task<bool> settings = pip.openSettings();
        QCoro::Task<> autoEnter = pip.setAutoEnter(true);
        QCoro::Task<> stop = pip.stopAv(true);
        QCoro::Task<> release = pip.releaseAv();
        QVERIFY(finishedAt(enter) && finishedAt(allowed) && finishedAt(settings));
        QVERIFY(finishedAt(autoEnter) && finishedAt(stop) && finishedAt(release));
        QCOMPARE(QCoro::waitFor(std::move(enter)), false);
        // Not known, which differs from a false that would mean "not allowed".
        QCOMPARE(QCoro::waitFor(std::move(allowed)), std::nullopt);

        // A player screen's own bridge is never attached here.
        MpvPipHost host;
        MpvPip bridge(&host);
        // Never attached, the bridge takes each call and sends nothing. It does not hold the
        // player in the background either, although automatic entry is on and the player plays.
        bridge.sync(true, 100s, false, false, true, 10s);
        bridge.abandon();
        bridge.backToPlayer();
        QVERIFY(!bridge.holdsBackground(true));
        bridge.dispose();
        QVERIFY(_pip->calls.isEmpty());
        QVERIFY(_mpv->calls.isEmpty());
    }

    // The requests wait for the native answer here, so each one is run to its end before the next
    // is sent.
    void nativeSideGetsStopAndRelease()
    {
        PlayerPip &pip = PlayerPip::instance();
        pip.setNativeSide(true);
        QCoro::waitFor(pip.stopAv(true));
        // Leaving out the argument means no restore, and the map says so explicitly rather than
        // leaving the key out.
        QCoro::waitFor(pip.stopAv());
        QCoro::waitFor(pip.releaseAv());
        QCOMPARE(_pip->methods(), (QStringList{QStringLiteral("stop"), QStringLiteral("stop"), QStringLiteral("release")}));
        QCOMPARE(_pip->calls[0].argument, QVariant(QVariantMap{{QStringLiteral("restore"), true}}));
        QCOMPARE(_pip->calls[1].argument, QVariant(QVariantMap{{QStringLiteral("restore"), false}}));
        QVERIFY(!_pip->calls[2].argument.isValid());
        // A native side that went away is no failure of the request.
        _pip->missing = true;
        // The call is still sent and recorded as the fourth one; the missing receiver must only
        // not stop the request from finishing.
        QCoro::waitFor(pip.stopAv());
        QCOMPARE(_pip->calls.size(), 4);
    }

    // The bridge keeps what it last sent and compares each sync with it. The arguments are, in
    // order, automatic entry, duration, fill, live, playing and position.
    void syncSendsOnlyWhatChanged()
    {
        MpvPipHost host;
        MpvPip bridge(&host);
        bridge.attach(7);
        // The first sync after attaching has nothing to compare with and sends every key. The
        // duration is cut to whole milliseconds: 100999999 us becomes 100999.
        bridge.sync(true, 100999999us, false, false, true, 10s);
        QCOMPARE(_mpv->methods(), QStringList{QStringLiteral("update")});
        QCOMPARE(_mpv->calls[0].argument.toMap(),
                 (QVariantMap{{QStringLiteral("live"), false},
                              {QStringLiteral("playing"), true},
                              {QStringLiteral("auto"), true},
                              {QStringLiteral("fill"), false},
                              {QStringLiteral("durationMs"), qint64(100999)},
                              {QStringLiteral("positionMs"), qint64(10000)}}));
        bridge.sync(true, 100999999us, false, false, true, 10s);
        // Playing on at its rate: the native side's estimate holds.
        _now += 1500;
        // The bridge expects 10000 + 1500 = 11500 ms by its clock and is given just that, so no
        // message goes out.
        bridge.sync(true, 100999999us, false, false, true, 11500ms);
        QCOMPARE(_mpv->calls.size(), 1);
        // A seek of 3 s.
        _now += 1000;
        // Expected are 11500 + 1000 = 12500 ms, given are 15500. The native side's estimate would
        // now be wrong, so the position is sent, and only that.
        bridge.sync(true, 100999999us, false, false, true, 15500ms);
        QCOMPARE(_mpv->calls.size(), 2);
        QCOMPARE(_mpv->calls[1].argument.toMap(), (QVariantMap{{QStringLiteral("positionMs"), qint64(15500)}}));
        // Pausing sends the position with it; paused, time does not move it.
        bridge.sync(true, 100999999us, false, false, false, 15500ms);
        _now += 60000;
        // A minute later the paused position is still expected at 15500 ms; only the changed fill
        // is sent.
        bridge.sync(true, 100999999us, true, false, false, 15500ms);
        QCOMPARE(_mpv->calls.size(), 4);
        QCOMPARE(_mpv->calls[2].argument.toMap(),
                 (QVariantMap{{QStringLiteral("playing"), false}, {QStringLiteral("positionMs"), qint64(15500)}}));
        QCOMPARE(_mpv->calls[3].argument.toMap(), (QVariantMap{{QStringLiteral("fill"), true}}));
        // A live stream has no duration or position to report.
        bridge.sync(true, 200s, true, true, false, 90s);
        // Duration and position both differ from the last sync, yet only the live flag is sent.
        QCOMPARE(_mpv->calls[4].argument.toMap(), (QVariantMap{{QStringLiteral("live"), true}}));
        QCOMPARE(_mpv->calls.size(), 5);
    }

    // Three bridges in different states meet the switch: one holds the native side, one is
    // attached and idle, one has its window open. The switch acts on all of them at once, without
    // another sync.
    void serverSwitchWithdrawsAutomaticEntry()
    {
        MpvPipHost hostA;
        MpvPipHost hostB;
        MpvPip shown(&hostA);
        MpvPip older(&hostB);
        MpvPip inWindow(&hostB);
        older.attach(1);
        inWindow.attach(2);
        // The first flag says that the window is starting, the second that it is open.
        inWindow.setNativeState(false, true);
        inWindow.sync(true, 0us, false, true, true, 0us);
        // Attaching last makes this bridge the holder and takes that role from the older one,
        // which stays attached.
        shown.attach(3);
        shown.sync(true, 0us, false, true, true, 0us);
        QVERIFY(shown.holder() && !older.holder());
        // Automatic entry is on, so a playing player must keep running when the app is hidden; a
        // paused one need not.
        QVERIFY(shown.holdsBackground(true));
        QVERIFY(!shown.holdsBackground(false));
        // From here the list holds only what the switch itself sends.
        _mpv->calls.clear();
        QSignalSpy shownChanged(&shown, &MpvPip::changed);

        MpvPip::serverSwitch().setValue(false);
        // Automatic entry is withdrawn; the holder detaches, the other idle
        // bridge lets go quietly, the one in its window stays.
        QCOMPARE(_mpv->methods(),
                 (QStringList{QStringLiteral("update"), QStringLiteral("detach"), QStringLiteral("update")}));
        // The updates come from the holder and from the bridge in its window. The older one was
        // never synced, so it has no automatic entry to withdraw.
        for (int i : {0, 2})
            QCOMPARE(_mpv->calls[i].argument.toMap(), (QVariantMap{{QStringLiteral("auto"), false}}));
        QVERIFY(!shown.attached() && !older.attached());
        QVERIFY(inWindow.attached());
        // Losing automatic entry and detaching are announced together, in one signal.
        QCOMPARE(shownChanged.count(), 1);
        // Without automatic entry a playing player need not run hidden,
        // unless its window is open.
        QVERIFY(!shown.holdsBackground(true));
        QVERIFY(inWindow.holdsBackground(false));
        // Asking for automatic entry again sends nothing, as this bridge is detached.
        shown.sync(true, 0us, false, true, true, 0us);
        QCOMPARE(_mpv->calls.size(), 3);
    }

    void abandonBackToPlayerAndDispose()
    {
        MpvPipHost host;
        MpvPip bridge(&host);
        bridge.attach(5);
        bridge.sync(true, 0us, false, true, true, 0us);
        _mpv->calls.clear();
        // No window is open or starting, so there is nothing to come back from.
        bridge.backToPlayer();
        QVERIFY(_mpv->calls.isEmpty());

        bridge.setNativeState(true, false);
        // A starting window counts like an open one: even a paused player has to be kept.
        QVERIFY(bridge.holdsBackground(false));
        bridge.abandon(); // not while the window is starting
        // The only message so far is this stop, which shows that the abandon before it was
        // ignored.
        bridge.backToPlayer();
        QCOMPARE(_mpv->methods(), QStringList{QStringLiteral("stop")});
        QCOMPARE(_mpv->calls[0].argument, QVariant(QVariantMap{{QStringLiteral("restore"), true}}));

        bridge.setNativeState(false, true);
        bridge.abandon();
        // The bridge clears its own flag at once, without waiting for the native side to report
        // the window closed.
        QVERIFY(!bridge.inPip());
        // Abandoning also cleared automatic entry.
        QVERIFY(!bridge.holdsBackground(true));
        QCOMPARE(_mpv->methods().last(), QStringLiteral("abandon"));

        // Dispose must raise the generation, so that work begun under the old number can be told
        // from later work.
        const int generation = bridge.generation();
        bridge.dispose();
        QCOMPARE(_mpv->methods().last(), QStringLiteral("detach"));
        QVERIFY(!bridge.attached());
        QVERIFY(bridge.generation() > generation);
        const int sent = _mpv->calls.size();
        // A second dispose and a late sync find the bridge detached and send nothing, so a screen
        // may tear down more than once.
        bridge.dispose();
        bridge.sync(false, 0us, true, false, false, 1s);
        QCOMPARE(_mpv->calls.size(), sent);
    }

private:
    std::shared_ptr<Recording> _pip;
    std::shared_ptr<Recording> _mpv;
    qint64 _now = 0;
};

ZELVO_TEST_GUILESS_MAIN(PlayerPipTest)

#include "tst_playerpip.moc"
} // namespace tst_playerpip
