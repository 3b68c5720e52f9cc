/*
 * Relays a sleep timer to QML: reads and commands go straight to the timer and its signals are
 * passed on, so no timer state is copied here. The timer is held in a QPointer, and a null or
 * destroyed one reads as unset and ignores commands.
 */
#include "ui/playback/playbackssleeptimer.h"

#include "player/sleeptimer.h"

namespace zelvo {

PlaybacksSleepTimer::PlaybacksSleepTimer(QObject *parent)
    : PlaybacksSleepTimer(&SleepTimer::instance(), parent)
{
}

PlaybacksSleepTimer::PlaybacksSleepTimer(SleepTimer *timer, QObject *parent)
    : QObject(parent)
    , _timer(timer)
{
    if (!timer)
        return;
    connect(timer, &SleepTimer::changed, this, &PlaybacksSleepTimer::changed);
    connect(timer, &SleepTimer::fired, this, &PlaybacksSleepTimer::fired);
}

bool PlaybacksSleepTimer::isSet() const
{
    return _timer && _timer->isSet();
}

bool PlaybacksSleepTimer::endOfTitle() const
{
    return _timer && _timer->endOfTitle();
}

int PlaybacksSleepTimer::minutes() const
{
    return _timer ? _timer->minutes().value_or(-1) : -1;
}

int PlaybacksSleepTimer::remainingSeconds() const
{
    const auto left = _timer ? _timer->remaining() : std::nullopt;
    if (!left)
        return -1;
    // Rounding up keeps a running timer from reading 0 early: 300 ms left gives 1.
    return int(std::chrono::ceil<std::chrono::seconds>(*left).count());
}

void PlaybacksSleepTimer::start(int minutes)
{
    // A negative count is raised to 0 before it reaches the timer.
    if (_timer)
        _timer->start(std::chrono::minutes(qMax(0, minutes)));
}

void PlaybacksSleepTimer::startEndOfTitle()
{
    if (_timer)
        _timer->startEndOfTitle();
}

void PlaybacksSleepTimer::cancel()
{
    if (_timer)
        _timer->cancel();
}

bool PlaybacksSleepTimer::titleEnded()
{
    return _timer && _timer->titleEnded();
}

} // namespace zelvo
