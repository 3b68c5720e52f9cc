/*
 * Compares each position with a held reference to decide whether a live stream has stalled.
 */
#include "ui/player/live/livestall.h"

namespace zelvo {

std::optional<qint64> LiveStall::check(double position, bool buffering, qint64 now)
{
    if (position < _position || position > _position + kWindowSeconds) {
        restart(position, now);
        return std::nullopt;
    }
    const qint64 elapsed = now - _since;
    // While playing, exactly 8000 ms is not yet a stall; 8001 is.
    if (elapsed <= (buffering ? kBufferingLimitMs : kPlayingLimitMs))
        return std::nullopt;
    _since = now;
    return elapsed;
}

} // namespace zelvo
