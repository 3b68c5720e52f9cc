#include "player/reconnectgovernor.h"

#include <algorithm>

namespace zelvo {

using namespace std::chrono_literals;

int ReconnectGovernor::roundsAt(Clock::time_point now)
{
    // A round counts while less than the window lies between it and now.
    std::erase_if(_rounds, [now](Clock::time_point round) { return now - round >= window; });
    return int(_rounds.size());
}

std::optional<std::chrono::milliseconds> ReconnectGovernor::beforeRound(Clock::time_point now, bool background)
{
    if (!background)
        return 0ms;
    const int n = roundsAt(now);
    if (n >= maxRounds)
        return std::nullopt;
    _rounds.push_back(now);
    if (n == 0)
        return 0ms;
    return std::min<std::chrono::milliseconds>(5s * (1 << (n - 1)), 60s);
}

} // namespace zelvo
