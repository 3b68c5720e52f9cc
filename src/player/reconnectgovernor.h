#pragma once

#include <chrono>
#include <optional>
#include <vector>

namespace zelvo {

// Limits how often a live stream reconnects while nobody watches: at most
// 6 background rounds in 600 s, each after a growing wait (0, 5, 10, 20,
// 40, then 60 s). Rounds in the foreground never wait and never count. The
// caller passes the time, so the rules hold on any clock.
class ReconnectGovernor {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds window{600};
    static constexpr int maxRounds = 6;

    // The wait before the next round, recording it; none when no further
    // round is allowed.
    std::optional<std::chrono::milliseconds> beforeRound(Clock::time_point now, bool background);
    // The rounds that still count at now; older ones are forgotten.
    int roundsAt(Clock::time_point now);
    void reset() { _rounds.clear(); }

private:
    std::vector<Clock::time_point> _rounds;
};

} // namespace zelvo
