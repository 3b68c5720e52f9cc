#pragma once

#include <QtGlobal>

#include <optional>

namespace zelvo {

// Turns repeated skip presses (arrow keys, double taps) into one growing
// jump: presses at most 900 ms apart continue a run, whose total the
// screens show with its sign beside the skip symbol.
class SeekAccumulator {
public:
    // seconds: the signed skip of this press; durationSeconds 0 when
    // unknown; positionSeconds where a new run starts from (the
    // coordinator's pending target when there is one, else the player's
    // position); nowMs a monotonic time. Answers the new target.
    double add(int seconds, double durationSeconds, qint64 nowMs, double positionSeconds);
    void reset();

    // The signed seconds of the current run.
    int total() const { return _total; }
    std::optional<double> target() const { return _target; }

private:
    std::optional<double> _target;
    std::optional<qint64> _at;
    int _total = 0;
};

} // namespace zelvo
