/*
 * Turns position updates into show and hide steps around the trigger that update computes; without
 * a trigger, at and cancel do nothing.
 */
#include "player/upnextschedule.h"

namespace zelvo {

using namespace std::chrono_literals;

void UpNextSchedule::update(MediaTime duration, std::optional<QList<MediaChapter>> chapters)
{
    _duration = duration;
    if (chapters)
        _chapters = std::move(*chapters);
    _trigger = upNextTrigger(_duration, _chapters);
}

UpNextStep UpNextSchedule::at(MediaTime position, bool allowed)
{
    if (!_trigger)
        return UpNextStep::none;
    // With the trigger at 100 s, 94 s hides and re-arms, while 95 s changes nothing.
    if (position < *_trigger - 5s) {
        if (!_shown && !_dismissed)
            return UpNextStep::none;
        _shown = false;
        _dismissed = false;
        return UpNextStep::hide;
    }
    if (position >= *_trigger && allowed && !_shown && !_dismissed) {
        _shown = true;
        return UpNextStep::show;
    }
    return UpNextStep::none;
}

void UpNextSchedule::cancel()
{
    if (!_trigger)
        return;
    // Both are set, so withdraw, which clears only _shown, cannot bring a dismissed card back.
    _shown = true;
    _dismissed = true;
}

void UpNextSchedule::withdraw()
{
    _shown = false;
}

void UpNextSchedule::reset()
{
    *this = UpNextSchedule();
}

} // namespace zelvo
