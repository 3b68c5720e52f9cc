/*
 * Adds skip presses up from the last target instead of the player's position, which may lag behind
 * while a seek runs.
 */
#include "player/seekaccumulator.h"

namespace zelvo {

namespace {

constexpr qint64 kRunWindowMs = 900;

} // namespace

double SeekAccumulator::add(int seconds, double durationSeconds, qint64 nowMs, double positionSeconds)
{
    const bool continuing = _target && _at && nowMs - *_at <= kRunWindowMs;
    const double base = continuing ? *_target : positionSeconds;
    // From 100 s, +10 and +10 reach 120 with total 20; a quick -10 then goes to 110, but the total
    // restarts at -10.
    if (!continuing || _total == 0)
        _total = seconds;
    else if ((_total > 0) == (seconds > 0))
        _total += seconds;
    else
        _total = seconds;
    double target = base + seconds;
    if (target < 0)
        target = 0;
    if (durationSeconds > 0 && target > durationSeconds)
        target = durationSeconds;
    _target = target;
    _at = nowMs;
    return target;
}

void SeekAccumulator::reset()
{
    _target.reset();
    _at.reset();
    _total = 0;
}

} // namespace zelvo
