#pragma once

#include <QtGlobal>

#include <optional>

namespace zelvo {

// The live watchdog's stall rule. The stream progresses when its position
// leaves the window from the reference position up to 0.3 s above it (a
// jump back counts as progress too); it stalls when the position stays
// inside that window for longer than the limit, even while creeping on.
// The caller passes the time, so the rule holds on any clock.
class LiveStall {
public:
    static constexpr double kWindowSeconds = 0.3;
    static constexpr qint64 kPlayingLimitMs = 8000;
    static constexpr qint64 kBufferingLimitMs = 10000;

    // A fresh reference: position at now.
    void restart(double position, qint64 now)
    {
        _position = position;
        _since = now;
    }
    // Moves the reference time only (nothing to judge at the moment).
    void hold(qint64 now) { _since = now; }
    // The milliseconds without progress when they exceed the limit (the
    // reference time then starts anew); none otherwise.
    std::optional<qint64> check(double position, bool buffering, qint64 now);

    double position() const { return _position; }
    qint64 since() const { return _since; }

private:
    double _position = 0;
    qint64 _since = 0;
};

} // namespace zelvo
