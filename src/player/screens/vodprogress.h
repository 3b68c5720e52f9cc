#pragma once

#include <QtGlobal>

#include <optional>
#include <utility>

namespace zelvo {

// What the on-demand screen knows when it books progress, gathered so the
// rules can be checked on their own.
struct VodBookingView {
    bool hasTitle = false;
    bool hasPlayer = false;
    bool started = false;       // first picture, or position progress without one
    bool stopped = false;       // the screen released its player
    bool resuming = false;      // a stopped title is being reopened
    bool dropped = false;       // the stream ended before its end
    bool handingOff = false;    // picture-in-picture hand-off under way
    bool slotPlaysTitle = false; // the active slot plays the current title's URL
    std::optional<double> waitingSeek;  // seconds
    std::optional<double> inFlightSeek; // seconds
    std::optional<double> position;     // seconds
    std::optional<double> duration;     // seconds
};

// The (position, duration) in whole ms to hand to the booking, or none when
// booking is not allowed now. A waiting seek's target wins over the one in
// flight, which wins over the player's position: the old position is
// already left behind.
std::optional<std::pair<qint64, qint64>> vodProgressToBook(const VodBookingView &view);

// Whether a record (position, duration in ms) is written after the last one
// at savedMs: both above zero and at least 1000 ms away from it.
bool vodBookAccepts(std::optional<qint64> savedMs, qint64 positionMs, qint64 durationMs);

} // namespace zelvo
