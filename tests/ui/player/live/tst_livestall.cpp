// The live watchdog's stall rule on a made-up clock: positions read on
// 2 s ticks, and the ticks at which the stream counts as stalled.
#include "support/testmain.h"
#include "ui/player/live/livestall.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_livestall {

using namespace zelvo;

class LiveStallTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stalls_data()
    {
        QTest::addColumn<double>("from"); // the reference position at 0 s
        QTest::addColumn<QList<double>>("positions"); // one per tick, the first tick at 2 s
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<QList<int>>("stalledAt"); // ticks (from 1) that report a stall

        const auto repeat = [](double value, int count) { return QList<double>(count, value); };
        const auto creep = [](double step, int count) {
            QList<double> list;
            for (int k = 1; k <= count; ++k)
                list << k * step;
            return list;
        };
        // 8 s is not more than 8 s: the tick after it reports.
        QTest::newRow("frozen, playing") << 0.0 << repeat(0, 6) << false << QList<int>{5};
        QTest::newRow("frozen, buffering") << 0.0 << repeat(0, 6) << true << QList<int>{6};
        // After a stall the reference time starts anew.
        QTest::newRow("frozen on, playing") << 0.0 << repeat(0, 10) << false << QList<int>{5, 10};
        // Inside the 0.3 s window the stream is stuck even while it creeps.
        QTest::newRow("creeps 0.04 s a tick") << 0.0 << creep(0.04, 7) << false << QList<int>{5};
        // 0.2 s a tick leaves the window every second tick: progress.
        QTest::newRow("creeps 0.2 s a tick") << 0.0 << creep(0.2, 20) << false << QList<int>{};
        QTest::newRow("plays on") << 0.0 << creep(2.0, 10) << false << QList<int>{};
        // A jump back is progress; the stall counts from there.
        QTest::newRow("jumps back")
            << 10.0 << (repeat(10, 3) + repeat(2, 6)) << false << QList<int>{4 + 5};
    }
    void stalls()
    {
        QFETCH(double, from);
        QFETCH(QList<double>, positions);
        QFETCH(bool, buffering);
        QFETCH(QList<int>, stalledAt);
        LiveStall stall;
        stall.restart(from, 0);
        QList<int> seen;
        for (int tick = 1; tick <= positions.size(); ++tick) {
            const qint64 now = tick * 2000;
            if (const std::optional<qint64> elapsed = stall.check(positions.at(tick - 1), buffering, now)) {
                seen << tick;
                QVERIFY(*elapsed > (buffering ? LiveStall::kBufferingLimitMs : LiveStall::kPlayingLimitMs));
            }
        }
        QCOMPARE(seen, stalledAt);
    }

    // While nothing can be judged (a switch, a reconnect) the reference
    // time moves on: a stall counts only from the last hold.
    void holdMovesTheReference()
    {
        LiveStall stall;
        stall.restart(5, 0);
        stall.hold(20000);
        QVERIFY(!stall.check(5, false, 28000));
        QCOMPARE(stall.check(5, false, 30000), std::optional<qint64>(10000));
        QCOMPARE(stall.position(), 5.0);
    }
};

ZELVO_TEST_GUILESS_MAIN(LiveStallTest)

#include "tst_livestall.moc"
} // namespace tst_livestall
