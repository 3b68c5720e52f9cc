#include "analytics/playbacktracker.h"

#include "analytics/analytics.h"

namespace zelvo {

PlaybackTracker::PlaybackTracker(MediaKind kind, Analytics *analytics)
    : _kind(kind)
    , _analyticsInstance(analytics)
{
}

Analytics &PlaybackTracker::_analytics() const
{
    return _analyticsInstance ? *_analyticsInstance : Analytics::instance();
}

void PlaybackTracker::position(double seconds)
{
    if (_thirtySent)
        return;
    const std::optional<double> last = std::exchange(_last, seconds);
    if (!last)
        return;
    const double step = seconds - *last;
    if (!(step > 0 && step <= kMaxStepSeconds))
        return;
    if (!_startedSent) {
        _startedSent = true;
        _analytics().playbackStarted(_kind);
    }
    _counted += step;
    if (_counted >= kPlayedSeconds) {
        _thirtySent = true;
        _analytics().playback30Seconds(_kind);
    }
}

} // namespace zelvo
