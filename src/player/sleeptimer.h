#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The process-wide sleep timer that every player screen of both interfaces
// listens to: it stops playback after a chosen time or when the current
// title ends. Either kind replaces the other; `cancel` ends it without an
// event, `fire` with one.
class SleepTimer : public QObject {
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // clock: the monotonic clock by default. timerScale shortens the timers
    // (not the clock) so tests need not wait minutes.
    explicit SleepTimer(Clock clock = {}, double timerScale = 1.0, QObject *parent = nullptr);

    static SleepTimer &instance();
    // Test hook: replaces the process-wide timer (null: a fresh default one
    // on next use).
    static void setInstanceForTest(std::unique_ptr<SleepTimer> timer);

    // A timed sleep that fires after duration.
    void start(std::chrono::milliseconds duration);
    // A sleep that fires when the current title plays to its end.
    void startEndOfTitle();
    void cancel();
    // Ends the sleep; emits `fired` (synchronously) when one was set.
    void fire();
    // Called by the player screens when a title played to its end: true
    // when the sleep was set for it and so fired; the screen then does not
    // go on to the next title.
    bool titleEnded();

    // Clock time at which a timed sleep fires.
    std::optional<qint64> endsAt() const { return _endsAt; }
    bool endOfTitle() const { return _endOfTitle; }
    // The started duration in whole minutes (truncated).
    std::optional<int> minutes() const { return _minutes; }
    bool isSet() const { return _endsAt.has_value() || _endOfTitle; }
    // Time left of a timed sleep, never below zero; none otherwise.
    std::optional<std::chrono::milliseconds> remaining() const;

signals:
    // Every change, and every second while a timed sleep runs.
    void changed();
    void fired();

private:
    void _stopTimers();

    Clock _clock;
    double _scale;
    QTimer _timer;
    QTimer _ticker;
    std::optional<qint64> _endsAt;
    std::optional<int> _minutes;
    bool _endOfTitle = false;
};

} // namespace zelvo
