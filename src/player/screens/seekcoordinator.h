#pragma once

#include "player/mpv/mpvseek.h"
#include "player/oneshot.h"
#include "player/playerclock.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// Puts order into the seeks of one player screen: at most one seek in
// flight, a newer request replaces the one still queued (its caller's wait
// ends), imprecise seeks start at least 400 ms apart, and a seek that never
// settles holds the queue for at most 5 s. So a burst of skip presses makes
// two libmpv seeks: the first and the last.
class SeekCoordinator : public QObject {
    Q_OBJECT
public:
    // Performs one seek and completes once it settled; the screens pass
    // mpvSeek on their active player.
    using SeekFunction = std::function<QCoro::Task<>(double targetSeconds, SeekMode mode)>;

    explicit SeekCoordinator(SeekFunction seek, PlayerClock clock = PlayerClock::system(), QObject *parent = nullptr);
    ~SeekCoordinator() override;

    // Completes when this seek was performed and settled, was replaced by a
    // newer one, was cancelled, or the coordinator was disposed.
    QCoro::Task<> seek(double targetSeconds, SeekMode mode = SeekMode::exact);
    // Drops the queued and the in-flight seek (their waits end at once).
    void cancel();
    // Cancels; later seeks complete at once and do nothing.
    void dispose();

    // The target of the queued seek, else of the one in flight: where the
    // seek bar stands while seeking and where skips add up from.
    std::optional<double> pendingTarget() const;
    bool inFlight() const { return _inFlight != nullptr; }
    bool disposed() const { return _disposed; }

private:
    struct Seek {
        double target = 0;
        SeekMode mode = SeekMode::exact;
        OneShot<bool> done;
    };

    void pump();
    void settle(std::shared_ptr<Seek> seek);
    QCoro::Task<> perform(std::shared_ptr<Seek> seek);

    SeekFunction _seek;
    PlayerClock _clock;
    std::shared_ptr<Seek> _queued;
    std::shared_ptr<Seek> _inFlight;
    std::optional<qint64> _lastFastAt;
    PlayerClock::TimerPtr _throttle;
    PlayerClock::TimerPtr _watchdog;
    bool _disposed = false;
};

} // namespace zelvo
