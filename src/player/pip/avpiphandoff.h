#pragma once

#include "player/pip/avpipplayer.h"
#include "player/pip/pipevent.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class CloseWaiter;

enum class AvPipPhase { idle, starting, active, returning };

// The player screen as its hand-off sees it.
class AvPipHost {
public:
    virtual ~AvPipHost() = default;
    // The URL to reopen, or none.
    virtual std::optional<QString> pipResumeUrl() const = 0;
    // The account allows a single connection only.
    virtual bool pipSingleConnection() const = 0;
    // The account id while the HLS trial is in effect, or none.
    virtual std::optional<QString> pipHlsTrial() const = 0;
    virtual void pipReturned() = 0;
    virtual void pipStopped(std::optional<std::chrono::milliseconds> position, bool failed) = 0;
};

// Hands a screen's stream to the platform's own player while a native
// picture-in-picture window shows it, and takes it back into the screen's
// two-slot player afterwards: reopened at the native position, retried
// with growing waits until a deadline, and proved by playback within 8 s.
// On the desktop nothing starts a hand-off: the phase stays idle.
//
// Every step that can be overtaken (a newer hand-off, dispose) is tied to
// the generation it began with and stops silently once it changed.
class AvPipHandoff : public QObject {
    Q_OBJECT
public:
    using Millis = std::chrono::milliseconds;

    static constexpr Millis closeDebounce{1500};
    static constexpr Millis takeBackLimit{12000};
    static constexpr Millis singleConnectionTakeBackLimit{30000};
    static constexpr Millis playingLimit{8000};

    // Milliseconds of a monotonic clock and the wait between attempts;
    // tests replace both.
    static std::function<qint64()> clock;
    static std::function<QCoro::Task<>(Millis)> sleep;

    AvPipHandoff(std::shared_ptr<AvPipPlayer> player, AvPipHost *host, QObject *parent = nullptr);
    ~AvPipHandoff() override;

    AvPipPhase phase() const { return _phase; }
    bool viewShown() const { return _view; }
    // Reopen attempts of the current return; from 2 on the screen shows
    // that it reconnects.
    int attempts() const { return _attempts; }
    bool requested() const { return _requested; }
    bool hlsTrialUsed() const { return _hlsTrialUsed; }
    bool nativePlaying() const { return _nativePlaying; }
    std::optional<Millis> nativePosition() const { return _nativePosition; }
    int generation() const { return _generation; }
    bool disposed() const { return _disposed; }

    // The platform's steps, none of which the desktop has: a hand-off
    // begins (the native player view is shown), its window is requested
    // (dropped when it has not opened within startLimit, when given), and
    // the native side gives the stream back once the application is active.
    void beginHandoff(bool hlsTrial);
    void windowRequested(std::optional<Millis> startLimit = std::nullopt);
    void returnToApp();

    // The native player view exists; completes waitForView.
    void viewCreated();
    QCoro::Task<> waitForView();
    // While active: asks the native player to hand the stream back.
    void backToPlayer();
    // Drops a hand-off whose window has not opened; backToApp reopens the
    // stream in the screen's player.
    void abandonStart(bool backToApp);
    void dispose();

signals:
    void changed();

private:
    void _setPhase(AvPipPhase phase, std::optional<bool> view = std::nullopt);
    void _onInPip();
    void _onEvent(const PipEvent &event);
    void _onClose(int generation);
    QCoro::Task<> _return(int generation, bool waitActive);
    QCoro::Task<> _takeBack(int generation);
    QCoro::Task<bool> _reopen(QString url);
    QCoro::Task<> _waitActive();
    void _completeWaiters();

    std::shared_ptr<AvPipPlayer> _player;
    AvPipHost *_host;
    AvPipPhase _phase = AvPipPhase::idle;
    bool _view = false;
    int _attempts = 0;
    bool _hlsTrialUsed = false;
    bool _nativePlaying = true;
    std::optional<Millis> _nativePosition;
    std::shared_ptr<CloseWaiter> _viewWaiter;
    QTimer _startTimer;
    QTimer _closeTimer;
    int _closeGeneration = 0;
    QMetaObject::Connection _inPipConnection;
    QMetaObject::Connection _eventConnection;
    int _generation = 0;
    bool _requested = false;
    bool _disposed = false;
    std::vector<std::shared_ptr<CloseWaiter>> _activeWaiters;
};

} // namespace zelvo
