/*
 * Moves a stream between the screen's player and the native picture-in-picture player as a small
 * state machine: idle, starting, active, returning. A hand-off must begin, then have its window
 * requested, before an opened window makes it active. From there it ends either by the window
 * staying closed, which stops playback for the host, or by a take-back that reopens the stream in
 * the screen's player. Coroutines run detached, so they check the object and its generation after
 * suspending, and the host hears the outcome once the phase is idle.
 */
#include "player/pip/avpiphandoff.h"
#include "core/monotonic.h"

#include "core/telemetry.h"
#include "player/mpv/closewaiter.h"
#include "player/pip/piphlsmemory.h"
#include "player/platform/playermediasession.h"
#include "player/pip/playerpip.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

namespace zelvo {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kWaitStep = 1500ms;
constexpr std::chrono::milliseconds kLongestWait = 4000ms;

QCoro::Task<> sleepFor(std::chrono::milliseconds wait)
{
    co_await QCoro::sleepFor(wait);
}

} // namespace

std::function<qint64()> AvPipHandoff::clock = &monotonicMs;
std::function<QCoro::Task<>(AvPipHandoff::Millis)> AvPipHandoff::sleep = &sleepFor;

AvPipHandoff::AvPipHandoff(std::shared_ptr<AvPipPlayer> player, AvPipHost *host, QObject *parent)
    : QObject(parent), _player(std::move(player)), _host(host)
{
    _startTimer.setSingleShot(true);
    connect(&_startTimer, &QTimer::timeout, this, [this] { abandonStart(true); });
    _closeTimer.setSingleShot(true);
    _closeTimer.setInterval(closeDebounce);
    connect(&_closeTimer, &QTimer::timeout, this, [this] { _onClose(_closeGeneration); });
    // Both connections are kept so that dispose can cut them while this object still exists.
    PlayerPip &pip = PlayerPip::instance();
    _inPipConnection = connect(&pip, &PlayerPip::activeChanged, this, &AvPipHandoff::_onInPip);
    _eventConnection = connect(&pip, &PlayerPip::event, this, &AvPipHandoff::_onEvent);
}

AvPipHandoff::~AvPipHandoff()
{
    dispose();
}

// Without a view argument the view's visibility stays as it was. A call that changes neither value
// returns early and emits nothing.
void AvPipHandoff::_setPhase(AvPipPhase phase, std::optional<bool> view)
{
    const bool shown = view.value_or(_view);
    if (phase == _phase && shown == _view)
        return;
    _phase = phase;
    _view = shown;
    // A close timer left running past the active phase would belong to a window that no longer
    // matters.
    if (phase != AvPipPhase::active)
        _closeTimer.stop();
    if (phase == AvPipPhase::idle) {
        _attempts = 0;
        _requested = false;
    }
    if (!_disposed)
        emit changed();
}

void AvPipHandoff::beginHandoff(bool hlsTrial)
{
    // A take-back still running is overtaken by the new hand-off.
    if (_disposed || _phase == AvPipPhase::starting || _phase == AvPipPhase::active)
        return;
    // The new number makes a take-back still in progress stop at its next check.
    ++_generation;
    _hlsTrialUsed = hlsTrial;
    _nativePlaying = true;
    _nativePosition.reset();
    _requested = false;
    _setPhase(AvPipPhase::starting, true);
}

// Until this is called an opening window is not taken for ours. Without a limit no timer runs, and
// the start waits until the window opens or the hand-off is dropped or taken back.
void AvPipHandoff::windowRequested(std::optional<Millis> startLimit)
{
    if (_disposed || _phase != AvPipPhase::starting)
        return;
    _requested = true;
    if (startLimit)
        _startTimer.start(*startLimit);
}

void AvPipHandoff::returnToApp()
{
    if (_disposed || _phase == AvPipPhase::idle || _phase == AvPipPhase::returning)
        return;
    _startTimer.stop();
    _setPhase(AvPipPhase::returning, false);
    // The task is not kept: a QCoro task starts at once and runs on after its handle is gone. The
    // returning phase set above keeps a second call from starting another take-back.
    _return(_generation, true);
}

void AvPipHandoff::viewCreated()
{
    // The member is cleared before completing, so a later waitForView gets a new waiter instead of
    // a used one.
    if (_viewWaiter)
        std::exchange(_viewWaiter, nullptr)->complete();
}

QCoro::Task<> AvPipHandoff::waitForView()
{
    if (_disposed)
        co_return;
    if (!_viewWaiter)
        _viewWaiter = std::make_shared<CloseWaiter>();
    // The local copy keeps the waiter alive after viewCreated has dropped the member.
    const std::shared_ptr<CloseWaiter> waiter = _viewWaiter;
    if (!waiter->isCompleted())
        co_await qCoro(waiter.get(), &CloseWaiter::completed);
}

void AvPipHandoff::_onInPip()
{
    if (_disposed)
        return;
    const bool inPip = PlayerPip::instance().active();
    if (inPip && _phase == AvPipPhase::starting && _requested) {
        _startTimer.stop();
        // The success is remembered only if this hand-off began as a trial and the host still
        // reports one in effect.
        const std::optional<QString> trial = _host->pipHlsTrial();
        if (trial && _hlsTrialUsed)
            PipHlsMemory::instance().noteSuccess(*trial);
        _setPhase(AvPipPhase::active);
    } else if (!inPip && _phase == AvPipPhase::active) {
        // The flag may come back at once (the window is moved or resized):
        // only a window that stays closed ends the hand-off.
        _closeGeneration = _generation;
        _closeTimer.start();
    }
}

void AvPipHandoff::_onClose(int generation)
{
    // A flag that came back meanwhile means the window stayed open.
    if (generation != _generation || _phase != AvPipPhase::active || _disposed || PlayerPip::instance().active())
        return;
    ++_generation;
    _startTimer.stop();
    _setPhase(AvPipPhase::idle, false);
    _host->pipStopped(_nativePosition, false);
}

void AvPipHandoff::_onEvent(const PipEvent &event)
{
    if (_disposed || _phase == AvPipPhase::idle || event.kind != PipEventKind::progress)
        return;
    // An event without a position keeps the last known one, which the take-back and the host still
    // need.
    if (event.position)
        _nativePosition = event.position;
    _nativePlaying = event.playing;
}

void AvPipHandoff::backToPlayer()
{
    if (_phase == AvPipPhase::active && !_disposed)
        PlayerPip::instance().stopAv(true);
}

void AvPipHandoff::abandonStart(bool backToApp)
{
    if (_phase != AvPipPhase::starting || _disposed)
        return;
    _startTimer.stop();
    // Counted up before _return is called below, so the take-back runs under the new number.
    ++_generation;
    // No window was requested, so there is nothing to stop natively and the host is not told.
    if (!_requested) {
        _setPhase(AvPipPhase::idle, false);
        return;
    }
    Telemetry::breadcrumb(QStringLiteral("pip hand-off dropped: the app left before the window opened"),
                          QStringLiteral("player"));
    PlayerPip::instance().stopAv();
    if (backToApp) {
        _setPhase(AvPipPhase::returning, false);
        // Passing false skips the wait for an active application; the take-back runs inside a
        // background task instead.
        _return(_generation, false);
    } else {
        _setPhase(AvPipPhase::idle, false);
        _host->pipStopped(_nativePosition, false);
    }
}

QCoro::Task<> AvPipHandoff::_return(int generation, bool waitActive)
{
    QPointer<AvPipHandoff> self(this);
    if (waitActive) {
        QCoro::Task<> active = _waitActive();
        co_await active;
        if (!self)
            co_return;
        QCoro::Task<> takeBack = _takeBack(generation);
        co_await takeBack;
        co_return;
    }
    QCoro::Task<> takeBack = runWithBackgroundTask([this, generation] { return _takeBack(generation); });
    co_await takeBack;
}

QCoro::Task<> AvPipHandoff::_takeBack(int generation)
{
    QPointer<AvPipHandoff> self(this);
    // self is tested first, so no member is read once the object has been destroyed.
    const auto current = [&] { return self && generation == _generation && !_disposed; };
    if (!current())
        co_return;
    const std::shared_ptr<AvPipPlayer> player = _player;
    const std::optional<QString> url = _host->pipResumeUrl();
    bool reopened = false;
    if (url) {
        // The deadline is checked only after a failed attempt, so at least one is made. If each
        // fails at once, counting from zero with the 12000 ms limit, the waits are 1500, 3000,
        // 4000 and 4000 ms; the fifth attempt, at 12500 ms, is the last.
        const qint64 deadline =
            clock() + (_host->pipSingleConnection() ? singleConnectionTakeBackLimit : takeBackLimit).count();
        for (;;) {
            // The count alone emits nothing, so the second attempt announces that the screen is
            // now reconnecting.
            if (++_attempts == 2)
                emit changed();
            QCoro::Task<bool> attempt = _reopen(*url);
            reopened = co_await attempt;
            if (!current())
                co_return;
            if (reopened || clock() > deadline)
                break;
            QCoro::Task<> wait = sleep(std::min<Millis>(kWaitStep * _attempts, kLongestWait));
            co_await wait;
            if (!current())
                co_return;
        }
    }
    if (reopened) {
        player->clearFreezeFrame();
        // The native player was paused: the app's player stays paused too.
        // An HLS trial played another stream, so its state says nothing.
        if (!_nativePlaying && !_hlsTrialUsed)
            player->pause();
        if (!current())
            co_return;
    }
    // Reached on success, on a passed deadline and when the host gave no URL; the last two are
    // reported to the host as failed.
    PlayerPip::instance().releaseAv();
    _setPhase(AvPipPhase::idle, false);
    if (reopened)
        _host->pipReturned();
    else
        _host->pipStopped(_nativePosition, true);
}

QCoro::Task<bool> AvPipHandoff::_reopen(QString url)
{
    QPointer<AvPipHandoff> self(this);
    const std::shared_ptr<AvPipPlayer> player = _player;
    // An HLS trial played another stream: its position means nothing here.
    std::optional<double> start;
    // A missing or zero position leaves the start unset. 2500 ms becomes 2.5 seconds.
    if (_nativePosition && *_nativePosition > 0ms && !_hlsTrialUsed)
        start = std::chrono::duration<double>(*_nativePosition).count();
    QCoro::Task<bool> inPlace = player->reopenInPlace(url, start);
    bool opened = co_await inPlace;
    if (!opened) {
        // A fresh slot is opened only when none is active; with an active one this attempt fails
        // and _takeBack tries again later.
        if (!self || _disposed || player->hasActiveSlot())
            co_return false;
        try {
            QCoro::Task<> fresh = player->open(url, start);
            co_await fresh;
            opened = true;
        } catch (...) {
            // An open that throws counts as a failed attempt, so the retry loop goes on.
            co_return false;
        }
    }
    // Opening is not enough: the attempt succeeds only if playback starts in time. Only the local
    // player is used here, so this object may already be gone.
    QCoro::Task<bool> playing = player->waitPlaying(playingLimit);
    co_return co_await playing;
}

QCoro::Task<> AvPipHandoff::_waitActive()
{
    if (!qGuiApp || qGuiApp->applicationState() == Qt::ApplicationActive || _disposed)
        co_return;
    QPointer<AvPipHandoff> self(this);
    const auto waiter = std::make_shared<CloseWaiter>();
    // Listed so that dispose can release the wait even if the application does not become active
    // again.
    _activeWaiters.push_back(waiter);
    const QMetaObject::Connection resumed =
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, waiter.get(), [target = waiter.get()](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                target->complete();
        });
    // A completion that came before the await would not be signalled again, so it is checked
    // first.
    if (!waiter->isCompleted())
        co_await qCoro(waiter.get(), &CloseWaiter::completed);
    disconnect(resumed);
    if (self)
        std::erase(_activeWaiters, waiter);
}

void AvPipHandoff::_completeWaiters()
{
    // The list is emptied first, because a resumed _waitActive erases its waiter from
    // _activeWaiters, which would upset a loop over it.
    for (const std::shared_ptr<CloseWaiter> &waiter : std::exchange(_activeWaiters, {}))
        waiter->complete();
    viewCreated();
}

void AvPipHandoff::dispose()
{
    if (_disposed)
        return;
    // Set before anything else, so that coroutines resumed by the waiters below see it and stop,
    // and no further change is emitted.
    _disposed = true;
    ++_generation;
    _startTimer.stop();
    _closeTimer.stop();
    if (_phase != AvPipPhase::idle || _view)
        PlayerPip::instance().stopAv();
    disconnect(_inPipConnection);
    disconnect(_eventConnection);
    _completeWaiters();
}

} // namespace zelvo
