/*
 * Runs a sleep as either an end time on the clock or an end-of-title flag, with one timer that
 * fires it and a ticker that refreshes listeners. start() and startEndOfTitle() each clear the
 * other kind, and both the timer and titleEnded() end in fire().
 */
#include "player/sleeptimer.h"

#include "core/monotonic.h"


#include <algorithm>
#include <climits>
#include <cmath>

namespace zelvo {

namespace {

std::unique_ptr<SleepTimer> &instanceSlot()
{
    static std::unique_ptr<SleepTimer> slot;
    return slot;
}

} // namespace

SleepTimer::SleepTimer(Clock clock, double timerScale, QObject *parent)
    : QObject(parent)
    , _clock(clock ? std::move(clock) : Clock(monotonicMs))
    , _scale(timerScale > 0 ? timerScale : 1.0)
{
    _timer.setSingleShot(true);
    // A coarse timer may fire 5 % early: minutes early for a long sleep.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &SleepTimer::fire);
    connect(&_ticker, &QTimer::timeout, this, &SleepTimer::changed);
}

SleepTimer &SleepTimer::instance()
{
    std::unique_ptr<SleepTimer> &slot = instanceSlot();
    // Created on first use, and again after the test hook has set the slot to null.
    if (!slot)
        slot = std::make_unique<SleepTimer>();
    return *slot;
}

void SleepTimer::setInstanceForTest(std::unique_ptr<SleepTimer> timer)
{
    instanceSlot() = std::move(timer);
}

void SleepTimer::start(std::chrono::milliseconds duration)
{
    duration = std::max(duration, std::chrono::milliseconds::zero());
    _stopTimers();
    _endOfTitle = false;
    _minutes = int(std::chrono::duration_cast<std::chrono::minutes>(duration).count());
    _endsAt = _clock() + duration.count();
    // QTimer takes its interval as an int, so the wait is capped at INT_MAX ms, about 24.8 days.
    // Only the timers are scaled; _endsAt keeps the full duration.
    _timer.start(int(std::min(std::llround(double(duration.count()) * _scale), qint64(INT_MAX))));
    // At least 1 ms, since an interval of 0 would time out on every pass of the event loop.
    _ticker.start(std::max(1, int(std::llround(1000.0 * _scale))));
    Q_EMIT changed();
}

void SleepTimer::startEndOfTitle()
{
    _stopTimers();
    _endsAt.reset();
    _minutes.reset();
    _endOfTitle = true;
    Q_EMIT changed();
}

void SleepTimer::cancel()
{
    if (!isSet())
        return;
    _stopTimers();
    _endsAt.reset();
    _minutes.reset();
    _endOfTitle = false;
    Q_EMIT changed();
}

void SleepTimer::fire()
{
    // The state is read first and cleared before the signals go out, so a listener that starts a
    // new sleep on fired() does not have it wiped here.
    const bool wasSet = isSet();
    _stopTimers();
    _endsAt.reset();
    _minutes.reset();
    _endOfTitle = false;
    if (wasSet)
        Q_EMIT fired();
    Q_EMIT changed();
}

bool SleepTimer::titleEnded()
{
    if (!_endOfTitle)
        return false;
    fire();
    return true;
}

std::optional<std::chrono::milliseconds> SleepTimer::remaining() const
{
    if (!_endsAt)
        return std::nullopt;
    // The clock can pass the end before the timer is served; that reads as 0.
    return std::chrono::milliseconds(std::max<qint64>(0, *_endsAt - _clock()));
}

void SleepTimer::_stopTimers()
{
    _timer.stop();
    _ticker.stop();
}

} // namespace zelvo
