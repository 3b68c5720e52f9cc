/*
 * Sums skip presses that follow each other closely. While a run lasts, each press builds on the
 * previous target instead of the player's position, which may lag behind.
 */
#include "player/screens/seekaccumulator.h"

#include "l10n/applocalizations.h"

#include <cstdlib>

namespace zelvo {

namespace {

constexpr qint64 kRunWindowMs = 900;

} // namespace

double SeekAccumulator::add(int seconds, double durationSeconds, qint64 nowMs, double positionSeconds)
{
    const bool continuing = _target && _at && nowMs - *_at <= kRunWindowMs;
    const double base = continuing ? *_target : positionSeconds;
    // A change of direction restarts the total but not the target: +10, +10, -5 from 100 s shows
    // -5 and lands on 115.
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
    // Storing the limited target keeps presses beyond an end from piling up, though the total
    // still counts them.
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

SkipFeedback SeekAccumulator::feedback(const AppLocalizations &l) const
{
    const bool back = _total < 0;
    return {back ? QStringLiteral("fastRewind") : QStringLiteral("fastForward"), signedSeconds(l, _total),
            back ? -0.62 : 0.62};
}

QString SeekAccumulator::signedSeconds(const AppLocalizations &l, int seconds)
{
    return (seconds >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(seconds))
        + l.pick(QStringLiteral(" s"), QStringLiteral(" sn"));
}

} // namespace zelvo
