/*
 * Keeps the latest skip feedback visible until a single-shot timer, started anew by each show(),
 * runs out.
 */
#include "player/screens/skipfeedbackshow.h"

namespace zelvo {

SkipFeedbackShow::SkipFeedbackShow()
{
    _timer.setSingleShot(true);
    _timer.setInterval(SeekAccumulator::feedbackTime);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
        // Once live answers false, the changed callback must not run, as it may reach into the
        // closed screen.
        if (_live && !_live())
            return;
        _visible = false;
        if (_changed)
            _changed();
    });
}

void SkipFeedbackShow::onChange(std::function<bool()> live, std::function<void()> changed)
{
    _live = std::move(live);
    _changed = std::move(changed);
}

void SkipFeedbackShow::show(SkipFeedback feedback)
{
    _timer.stop();
    _feedback = std::move(feedback);
    _visible = true;
    if (_changed)
        _changed();
    _timer.start();
}

} // namespace zelvo
