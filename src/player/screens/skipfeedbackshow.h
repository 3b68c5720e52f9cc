#pragma once

#include "player/screens/seekaccumulator.h"

#include <QTimer>

#include <functional>
#include <optional>

namespace zelvo {

// The centre overlay's feedback of a run of skips, as every player screen
// shows it: shown at each press, hidden SeekAccumulator::feedbackTime after
// the last one.
class SkipFeedbackShow {
public:
    SkipFeedbackShow();
    // live: whether the screen still stands (nothing is said once it is
    // gone); changed: the feedback or its visibility changed.
    void onChange(std::function<bool()> live, std::function<void()> changed);

    void show(SkipFeedback feedback);
    // The screen closes: the pending hide is dropped.
    void stop() { _timer.stop(); }

    bool visible() const { return _visible; }
    const std::optional<SkipFeedback> &current() const { return _feedback; }

private:
    std::function<bool()> _live;
    std::function<void()> _changed;
    std::optional<SkipFeedback> _feedback;
    bool _visible = false;
    QTimer _timer;
};

} // namespace zelvo
