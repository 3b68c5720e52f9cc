// The sleep timer on a clock the test moves and with its timers shortened
// 200 times, so a 90 s sleep fires after 450 ms.
#include "player/sleeptimer.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_sleeptimer {

using namespace zelvo;
using namespace std::chrono_literals;

namespace {
constexpr double kScale = 1.0 / 200;
}

class SleepTimerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void timedSleepCountsDownAndFires();
    void minutesAreTruncated_data();
    void minutesAreTruncated();
    void endOfTitleFiresOnlyWhenTheTitleEnds();
    void cancelEndsWithoutAnEvent();
    void fireWhileOffOnlyNotifies();
    void startAndEndOfTitleReplaceEachOther();

private:
    qint64 _now = 1000000;
    std::unique_ptr<SleepTimer> _timer;
};

void SleepTimerTest::init()
{
    _now = 1000000;
    _timer = std::make_unique<SleepTimer>([this] { return _now; }, kScale);
}

void SleepTimerTest::timedSleepCountsDownAndFires()
{
    QSignalSpy fired(_timer.get(), &SleepTimer::fired);
    QSignalSpy changed(_timer.get(), &SleepTimer::changed);
    QElapsedTimer real;
    real.start();
    _timer->start(90s);
    QCOMPARE(_timer->minutes(), std::optional<int>(1));
    QCOMPARE(_timer->endsAt(), std::optional<qint64>(_now + 90000));
    QVERIFY(_timer->isSet());
    QVERIFY(!_timer->endOfTitle());
    QCOMPARE(_timer->remaining(), std::optional<std::chrono::milliseconds>(90s));
    QCOMPARE(changed.count(), 1);

    _now += 30000;
    QCOMPARE(_timer->remaining(), std::optional<std::chrono::milliseconds>(60s));
    // Past the firing time but before the timer ran: nothing left, not below.
    _now += 70000;
    QCOMPARE(_timer->remaining(), std::optional<std::chrono::milliseconds>(0ms));

    // A sleep that plays to the end of the title is not an end-of-title sleep.
    QVERIFY(!_timer->titleEnded());
    QVERIFY(_timer->isSet());

    QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, 3000);
    QVERIFY2(real.elapsed() >= 0.9 * 450, qPrintable(QString::number(real.elapsed())));
    // The ticker notified about once a (scaled) second while it ran.
    QVERIFY2(changed.count() >= 40, qPrintable(QString::number(changed.count())));
    QVERIFY(!_timer->isSet());
    QCOMPARE(_timer->minutes(), std::nullopt);
    QCOMPARE(_timer->remaining(), std::nullopt);
    const qsizetype afterFiring = changed.count();
    QTest::qWait(50);
    QCOMPARE(changed.count(), afterFiring); // the ticker stopped too
    QCOMPARE(fired.count(), 1);
}

void SleepTimerTest::minutesAreTruncated_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("minutes");
    QTest::newRow("59 s") << 59 << 0;
    QTest::newRow("90 s") << 90 << 1;
    QTest::newRow("15 min") << 15 * 60 << 15;
    QTest::newRow("2 h less a second") << 2 * 3600 - 1 << 119;
}

void SleepTimerTest::minutesAreTruncated()
{
    QFETCH(int, seconds);
    QFETCH(int, minutes);
    _timer->start(std::chrono::seconds(seconds));
    QCOMPARE(_timer->minutes(), std::optional<int>(minutes));
}

void SleepTimerTest::endOfTitleFiresOnlyWhenTheTitleEnds()
{
    QSignalSpy fired(_timer.get(), &SleepTimer::fired);
    _timer->startEndOfTitle();
    QVERIFY(_timer->endOfTitle());
    QCOMPARE(_timer->remaining(), std::nullopt);
    QCOMPARE(_timer->minutes(), std::nullopt);
    QTest::qWait(30);
    QCOMPARE(fired.count(), 0);
    QVERIFY(_timer->titleEnded());
    QCOMPARE(fired.count(), 1); // synchronously, before titleEnded answers
    QVERIFY(!_timer->endOfTitle());
    QVERIFY(!_timer->titleEnded());
    QCOMPARE(fired.count(), 1);
}

void SleepTimerTest::cancelEndsWithoutAnEvent()
{
    QSignalSpy fired(_timer.get(), &SleepTimer::fired);
    QSignalSpy changed(_timer.get(), &SleepTimer::changed);
    _timer->cancel(); // nothing set: not even a notification
    QCOMPARE(changed.count(), 0);
    _timer->start(10s); // 50 ms here
    _timer->cancel();
    QVERIFY(!_timer->isSet());
    QCOMPARE(_timer->remaining(), std::nullopt);
    QCOMPARE(changed.count(), 2);
    QTest::qWait(150);
    QCOMPARE(fired.count(), 0);
    QCOMPARE(changed.count(), 2);
}

void SleepTimerTest::fireWhileOffOnlyNotifies()
{
    QSignalSpy fired(_timer.get(), &SleepTimer::fired);
    QSignalSpy changed(_timer.get(), &SleepTimer::changed);
    _timer->fire();
    QCOMPARE(fired.count(), 0);
    QCOMPARE(changed.count(), 1);
}

void SleepTimerTest::startAndEndOfTitleReplaceEachOther()
{
    QSignalSpy fired(_timer.get(), &SleepTimer::fired);
    _timer->start(10s);
    _timer->startEndOfTitle();
    QCOMPARE(_timer->endsAt(), std::nullopt);
    QTest::qWait(150); // the timed sleep would have fired by now
    QCOMPARE(fired.count(), 0);
    QVERIFY(_timer->endOfTitle());

    _timer->start(20s);
    QVERIFY(!_timer->endOfTitle());
    QCOMPARE(_timer->minutes(), std::optional<int>(0));
    QVERIFY(!_timer->titleEnded());
    // A new start replaces the running one's end.
    _timer->start(60min);
    QCOMPARE(_timer->remaining(), std::optional<std::chrono::milliseconds>(60min));
    QTest::qWait(200);
    QCOMPARE(fired.count(), 0);
}

ZELVO_TEST_GUILESS_MAIN(SleepTimerTest)

#include "tst_sleeptimer.moc"
} // namespace tst_sleeptimer
