#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace zelvo {

// The time and the one-shot timers of the playback helpers that ration
// work by time (seek spacing, scrub thumbnails, thumbnail retries), so that
// tests can drive them by hand.
struct PlayerClock {
    // A started timer; destroying it cancels it, also from inside its own
    // callback.
    class Timer {
    public:
        virtual ~Timer() = default;
    };
    using TimerPtr = std::unique_ptr<Timer>;

    // Milliseconds of a monotonic clock.
    std::function<qint64()> now;
    // Calls fire once after ms on the event loop.
    std::function<TimerPtr(int ms, std::function<void()> fire)> start;

    // The event loop's timers and a monotonic clock.
    static PlayerClock system();
};

} // namespace zelvo
