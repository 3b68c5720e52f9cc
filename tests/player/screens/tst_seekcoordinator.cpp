// The seek coordinator on a clock the test moves: one seek in flight, the
// newest queued, imprecise seeks spaced, the watchdog.
#include "player/manualclock.h"
#include "player/screens/seekcoordinator.h"
#include "support/testmain.h"

#include <QTest>

#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_seekcoordinator {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// A seek function whose seeks settle when the test says so.
struct FakeSeeks {
    // One recorded seek: what was asked for, the clock's time when it started, and the one-shot
    // the test finishes to let it end.
    struct Call {
        double target;
        SeekMode mode;
        qint64 at;
        OneShot<bool> settle;
    };
    explicit FakeSeeks(ManualClock *c) : clock(c) {}

    // Borrowed, not owned. The tests declare the clock first, then the seeks, then the
    // coordinator, so each outlives what uses it.
    ManualClock *clock;
    QList<std::shared_ptr<Call>> calls;
    bool throwing = false;

    SeekCoordinator::SeekFunction function()
    {
        // The lambda only starts the coroutine. perform() takes the object as a parameter, which
        // is kept in the coroutine's own frame and so does not depend on the lambda living through
        // the wait.
        return [this](double target, SeekMode mode) { return perform(this, target, mode); };
    }
    static QCoro::Task<> perform(FakeSeeks *self, double target, SeekMode mode)
    {
        auto call = std::make_shared<Call>(Call{target, mode, self->clock->now(), {}});
        // Recorded before the throw, so that a refused seek still counts in calls.size().
        self->calls.append(call);
        if (self->throwing)
            throw std::runtime_error("seek refused");
        const OneShot<bool> settle = call->settle;
        co_await settle.wait();
    }
    // Needs at least one recorded call, and ends the newest one only.
    void settleLast() { calls.last()->settle.finish(true); }
};

struct Waited {
    bool done = false;
};

// Sets done only when the awaited seek returns normally; an exception coming out of it would leave
// done false.
QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Waited> waited)
{
    co_await std::move(task);
    waited->done = true;
}

// The tracking task is dropped on purpose: the coroutine runs on by itself, and the flag is shared
// so that it lives as long as either the coroutine or the test needs it.
std::shared_ptr<Waited> seek(SeekCoordinator &coordinator, double target, SeekMode mode = SeekMode::exact)
{
    auto waited = std::make_shared<Waited>();
    track(coordinator.seek(target, mode), waited);
    return waited;
}

} // namespace

class SeekCoordinatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newestQueuedSeekWins()
    {
        ManualClock clock;
        FakeSeeks seeks(&clock);
        SeekCoordinator coordinator(seeks.function(), clock.clock());
        const auto first = seek(coordinator, 10);
        QCOMPARE(seeks.calls.size(), 1);
        QVERIFY(coordinator.inFlight());
        const auto second = seek(coordinator, 20);
        const auto third = seek(coordinator, 30);
        // With 10 in flight, the pending target is the queued one: 30 has taken the place of 20.
        QCOMPARE(*coordinator.pendingTarget(), 30.0);
        const auto fourth = seek(coordinator, 40);
        clock.advance(0);
        QVERIFY(second->done && third->done); // replaced before they started
        QVERIFY(!first->done && !fourth->done);
        QCOMPARE(*coordinator.pendingTarget(), 40.0);
        seeks.settleLast();
        clock.advance(0);
        QVERIFY(first->done);
        QCOMPARE(seeks.calls.size(), 2);
        QCOMPARE(seeks.calls.last()->target, 40.0);
        // Still 40, but now as the seek in flight: with the queue empty, the pending target stays
        // until that seek has settled.
        QCOMPARE(*coordinator.pendingTarget(), 40.0);
        seeks.settleLast();
        clock.advance(0);
        QVERIFY(fourth->done && !coordinator.inFlight());
        QVERIFY(!coordinator.pendingTarget());
    }

    void imprecisePressesAreSpaced()
    {
        ManualClock clock;
        FakeSeeks seeks(&clock);
        SeekCoordinator coordinator(seeks.function(), clock.clock());
        const qint64 start = clock.now();
        seek(coordinator, 10, SeekMode::keyframe);
        seeks.settleLast();
        clock.advance(50);
        seek(coordinator, 20, SeekMode::fastAhead);
        QCOMPARE(seeks.calls.size(), 1); // held back
        // 350 ms after the first seek, the fastAhead one is still waiting.
        clock.advance(300);
        QCOMPARE(seeks.calls.size(), 1);
        // An exact seek is never held back.
        seek(coordinator, 25, SeekMode::exact);
        // The exact seek starts at once and displaces the waiting 20, which never shows up among
        // the calls.
        QCOMPARE(seeks.calls.size(), 2);
        QCOMPARE(seeks.calls.last()->target, 25.0);
        seeks.settleLast();
        clock.advance(0);
        seek(coordinator, 30, SeekMode::keyframe);
        clock.advance(100);
        QCOMPARE(seeks.calls.size(), 3);
        // The spacing of 400 ms runs from the keyframe seek at the start; the exact seek at 350
        // does not extend it. The clock has moved to 450 by now, but the call was made when its
        // timer fell due.
        QCOMPARE(seeks.calls.last()->at - start, 400);
    }

    void watchdogFreesTheQueue()
    {
        ManualClock clock;
        FakeSeeks seeks(&clock);
        SeekCoordinator coordinator(seeks.function(), clock.clock());
        const auto hung = seek(coordinator, 10);
        const auto next = seek(coordinator, 20);
        clock.advance(4999);
        QVERIFY(!hung->done);
        // The limit is 5000 ms: at 4999 the caller still waits, one more millisecond releases it
        // and starts the queued seek.
        clock.advance(1);
        QVERIFY(hung->done);
        QCOMPARE(seeks.calls.size(), 2);
        // The hung seek settling late changes nothing.
        seeks.calls.first()->settle.finish(true);
        // The late end of the first seek must not be taken for the end of the second, which is
        // still running.
        clock.advance(0);
        QVERIFY(coordinator.inFlight() && !next->done);
    }

    void failingSeekCountsAsPerformed()
    {
        ManualClock clock;
        FakeSeeks seeks(&clock);
        seeks.throwing = true;
        SeekCoordinator coordinator(seeks.function(), clock.clock());
        const auto failed = seek(coordinator, 10);
        const auto next = seek(coordinator, 20);
        clock.advance(0);
        // Both flags also show that the exception stays inside the coordinator, since track()
        // would not reach its last line otherwise.
        QVERIFY(failed->done && next->done);
        QCOMPARE(seeks.calls.size(), 2);
    }

    void cancelAndDispose()
    {
        ManualClock clock;
        FakeSeeks seeks(&clock);
        SeekCoordinator coordinator(seeks.function(), clock.clock());
        const auto inFlight = seek(coordinator, 10);
        const auto queued = seek(coordinator, 20);
        coordinator.cancel();
        clock.advance(0);
        QVERIFY(inFlight->done && queued->done);
        // The watchdog of the abandoned seek must not stay behind on the clock.
        QCOMPARE(clock.pendingTimers(), 0);
        seek(coordinator, 30); // works again after a cancel
        QCOMPARE(seeks.calls.size(), 2);
        coordinator.dispose();
        const auto late = seek(coordinator, 40);
        clock.advance(0);
        // After dispose() a seek returns to its caller without being performed, so nobody is left
        // waiting.
        QVERIFY(late->done);
        QCOMPARE(seeks.calls.size(), 2);
    }
};

ZELVO_TEST_GUILESS_MAIN(SeekCoordinatorTest)

#include "tst_seekcoordinator.moc"
} // namespace tst_seekcoordinator
