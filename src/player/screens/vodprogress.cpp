/*
 * Decides from plain values alone which playback position may be booked and whether it is worth
 * writing.
 */
#include "player/screens/vodprogress.h"

#include <cstdlib>

namespace zelvo {

std::optional<std::pair<qint64, qint64>> vodProgressToBook(const VodBookingView &view)
{
    if (!view.hasTitle || !view.hasPlayer || !view.started || view.stopped || view.resuming || view.dropped
        || view.handingOff || !view.slotPlaysTitle)
        return std::nullopt;
    const double position = view.waitingSeek ? *view.waitingSeek
        : view.inFlightSeek                  ? *view.inFlightSeek
                                             : view.position.value_or(0);
    // Fractions of a millisecond are cut. An unknown duration becomes 0, which vodBookAccepts
    // refuses.
    return std::pair{qint64(position * 1000), qint64(view.duration.value_or(0) * 1000)};
}

bool vodBookAccepts(std::optional<qint64> savedMs, qint64 positionMs, qint64 durationMs)
{
    if (durationMs <= 0 || positionMs <= 0)
        return false;
    // With 60000 saved, 60999 is refused, while 61000 and 59000 are accepted.
    return !savedMs || std::llabs(*savedMs - positionMs) >= 1000;
}

} // namespace zelvo
