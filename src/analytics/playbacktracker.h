#pragma once

#include "analytics/mediakind.h"

#include <optional>

namespace zelvo {

class Analytics;

// Decides, from a player's position reports, when playback really started
// and when it has run 30 seconds. Only steps forward of up to 5 seconds
// count, so pauses, seeks and jumps add nothing. One per player.
class PlaybackTracker {
public:
    static constexpr double kMaxStepSeconds = 5.0;
    static constexpr double kPlayedSeconds = 30.0;

    // Without an instance the process-wide one is told.
    explicit PlaybackTracker(MediaKind kind, Analytics *analytics = nullptr);

    // Seconds into the stream, on every position report.
    void position(double seconds);
    // The player switched to another stream: its first report only sets
    // the base; counted time and sent events carry over.
    void sourceChanged() { _last.reset(); }

    double counted() const { return _counted; }

private:
    Analytics &_analytics() const;

    MediaKind _kind;
    Analytics *_analyticsInstance;
    bool _startedSent = false;
    bool _thirtySent = false;
    double _counted = 0;
    std::optional<double> _last;
};

} // namespace zelvo
