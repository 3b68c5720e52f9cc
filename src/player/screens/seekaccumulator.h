#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace zelvo {

class AppLocalizations;

// What the player screens' centre overlay shows of a run of skips: its
// icon, the run's total and the side of the screen it leans to.
struct SkipFeedback {
    QString icon; // "fastForward" or "fastRewind"
    QString text; // "+15 s", "−10 s"
    double alignment = 0; // 0.62 to the right, −0.62 to the left
};

// Turns repeated skip presses (arrow keys, double taps) into one growing
// jump: presses at most 900 ms apart continue a run, whose total the
// screens show with its sign beside the skip symbol ("+5 s", "+10 s",
// "+15 s").
class SeekAccumulator {
public:
    // How long the screens show a run's feedback after its last press.
    static constexpr std::chrono::milliseconds feedbackTime{850};

    // seconds: the signed skip of this press; durationSeconds 0 when
    // unknown; positionSeconds where a new run starts from (the
    // coordinator's pending target when there is one, else the player's
    // position); nowMs a monotonic time. Answers the new target.
    double add(int seconds, double durationSeconds, qint64 nowMs, double positionSeconds);
    void reset();

    // The signed seconds of the current run.
    int total() const { return _total; }
    std::optional<double> target() const { return _target; }
    // The current run as the overlay shows it.
    SkipFeedback feedback(const AppLocalizations &l) const;

    // The sign, the seconds and the unit: "+5 s", "−10 s" (U+2212), "+5 sn".
    static QString signedSeconds(const AppLocalizations &l, int seconds);

private:
    std::optional<double> _target;
    std::optional<qint64> _at;
    int _total = 0;
};

} // namespace zelvo
