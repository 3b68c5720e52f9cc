/*
 * Keeps an optional replacement clock in a function-local static; while that is empty, callers get
 * the system clock.
 */
#include "ui/player/screen/clocktimer.h"

namespace zelvo {

namespace {

std::optional<PlayerClock> &installed()
{
    static std::optional<PlayerClock> clock;
    return clock;
}

} // namespace

PlayerClock playerViewClock()
{
    return installed() ? *installed() : PlayerClock::system();
}

void setPlayerViewClockForTest(std::optional<PlayerClock> clock)
{
    installed() = std::move(clock);
}

} // namespace zelvo
