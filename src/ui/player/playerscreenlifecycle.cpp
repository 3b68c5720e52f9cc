// The screen around the application's lifecycle: hide and show, the
// background after picture-in-picture closed while hidden, and the adult
// PIN asked again when the lock closes over what plays.
#include "ui/player/playerscreen.h"

#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "player/mpvplayer.h"
#include "player/openplaybacks.h"
#include "player/playerpip.h"
#include "player/routestack.h"
#include "state/appstate.h"
#include "ui/player/pipwiring.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <QCoroFuture>

namespace zelvo {

namespace {

// How long a closed picture-in-picture window may take to come back
// before the screen counts as left in the background.
constexpr int kPipCloseMs = 600;

// Inactive does not count as away: an application that merely lost the focus may still be in plain
// view.
bool appAway()
{
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
}

} // namespace

// Wires the outside signals that drive the hide and show path. Each connection goes into
// _outsideSubs, so that all of them can be cut together.
void PlayerScreen::_setUpLifecycle()
{
    // The cast fails when the process runs on a plain QCoreApplication; qGuiApp would then point
    // at the wrong type, so the state signal is left unconnected.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        _outsideSubs << connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                [this](Qt::ApplicationState state) {
                                    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
                                        appHidden();
                                    } else if (state == Qt::ApplicationActive && _appHidden) {
                                        appShown();
                                        appResumed();
                                    }
                                });
    // On X11 minimising reports the application only inactive.
    if (QQuickWindow *shown = window())
        _outsideSubs << connect(shown, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
            // One minimise can arrive both here and through the application state, so appHidden()
            // and appShown() have to bear being called twice for one change.
            if (visibility == QWindow::Minimized || visibility == QWindow::Hidden)
                appHidden();
            else if (_appHidden)
                appShown();
        });
    _outsideSubs << connect(&AdultLock::instance(), &AdultLock::changed, this, &PlayerScreen::_onAdultLock);
    _outsideSubs << connect(&PlayerPip::instance(), &PlayerPip::activeChanged, this, &PlayerScreen::_onPipChanged);
}

void PlayerScreen::appHidden()
{
    if (_gone())
        return;
    // This notes only that the window is out of sight. _inBackground is the stronger state, set by
    // _enterBackground(), and appShown() undoes more when it finds that one set.
    _appHidden = true;
    // The stream goes on; only the progress is stored.
    _saveProgress();
}

void PlayerScreen::appResumed()
{
    if (!_gone())
        _rearmMpvPip();
}

void PlayerScreen::_rearmMpvPip()
{
    if (!_mpvPipRearm)
        return;
    // Cleared before the call, so a return that runs both appShown() and appResumed() syncs once:
    // the second call finds false and leaves.
    _mpvPipRearm = false;
    if (_pip)
        _pip->syncMpvPip();
}

void PlayerScreen::appShown()
{
    // Works in two stages: a plain hide ends at the _inBackground check with nothing to restore,
    // while a real stay in the background also has its timers, video output, deferred next title
    // and stopped channel dealt with.
    _appHidden = false;
    // The lock closes again after more than five minutes away.
    AdultLock::instance().appShown();
    if (_gone() || !_inBackground)
        return;
    // Cleared only after the lock was told: until then _onAdultLock() declines to ask, which
    // leaves the question to the code below, where the deferred title and the reopening can be
    // carried along.
    _inBackground = false;
    _idleTimer.stop();
    _governor.reset();
    _rearmMpvPip();
    if (_mpvHeld) {
        _mpvHeld = false;
        _keptAlive = false;
    }
    // Moved out of the field, so a title put aside is offered for one return only.
    std::optional<VodTarget> next = std::exchange(_deferredNext, std::nullopt);
    // Copied now because _askPinAgain() clears _reopenOnShow for a live channel.
    const bool reopen = _reopenOnShow;
    if (holdsForPin()) {
        QPointer<PlayerScreen> self(this);
        _askPinAgain(reopen, [self, next] {
            // Passes false because pinAgainAnswered() has by then restarted the channel itself
            // through restartLive; true would restart it a second time.
            if (self)
                self->_playOnShown(next, false);
        });
    }
    if (_keptAlive) {
        _keptAlive = false;
        dp->setVideoEnabled(true);
    }
    if (_gone())
        return;
    MpvPlayer *player = _activePlayer();
    if (!player || !player->playing() || _stopped) {
        _hideTimer.stop();
        _controls = true;
        _notify();
    } else if (_controls) {
        _scheduleHide();
    }
    // While the PIN is being asked nothing may start; the callback given above does this step
    // after the answer.
    if (!_askingPin)
        _playOnShown(next, reopen);
}

void PlayerScreen::_playOnShown(std::optional<VodTarget> next, bool reopen)
{
    if (_gone())
        return;
    AppState &state = AppState::instance();
    // Without loaded settings the next title starts as if automatic play were on.
    if (!_live && next && (!state.hasSettings() || state.settings().autoPlayNext()))
        _startNextUp(*next);
    if (!_live && _activePlayer())
        _checkUpNext(_activePlayer()->position());
    if (_live && reopen) {
        _reopenOnShow = false;
        _restartLive();
    }
}

void PlayerScreen::_onPipChanged()
{
    if (_gone())
        return;
    _notify();
    if (PlayerPip::instance().active())
        return;
    QPointer<PlayerScreen> self(this);
    QTimer::singleShot(kPipCloseMs, this, [self] {
        // Everything is checked again after the delay. If the window came back within the 600 ms,
        // or picture-in-picture was opened anew, playback is left alone.
        if (self && !self->_gone() && !PlayerPip::instance().active() && (self->_appHidden || appAway()))
            self->_stopForPipClose();
    });
}

// A film is paused and keeps its player, while a live channel is stopped and marked for reopening.
// For example, a playing channel gets _reopenOnShow and _stopped set here, and the next appShown()
// hands reopen = true to _playOnShown(), which calls _restartLive(). A channel that was already
// stopped gets no mark and stays stopped.
void PlayerScreen::_stopForPipClose()
{
    _enterBackground();
    _saveProgress();
    _idleTimer.stop();
    MpvPlayer *player = _activePlayer();
    if (!_live) {
        if (player && player->playing())
            player->setProperty(QStringLiteral("pause"), true);
    } else if (!_stopped && (!player || player->playing())) {
        _reopenOnShow = true;
        _stopped = true;
        _watchdog.stop();
        if (player)
            player->stop();
    }
    if (_pip)
        _pip->releaseSession();
}

void PlayerScreen::_enterBackground()
{
    if (_inBackground)
        return;
    _inBackground = true;
    _nextUpTimer.stop();
    if (_nextUp) {
        // An early card goes; one raised at the end waits for the return.
        if (!_nextUpEarly && !_deferredNext)
            _deferredNext = _nextUp;
        _withdrawNextUp();
        _nextUp.reset();
    }
    // A switch under way is given up: the current channel stays.
    if (_pendingChannel || dp->switching()) {
        ++_channelGen;
        _pendingChannel.reset();
        dp->cancelPending();
    }
    // The desktop's bridges never hold the background: the stream goes on
    // unchanged, without the media session.
    if (_pip)
        _pip->releaseSession();
}

void PlayerScreen::_onBackgroundPlaying(bool playing)
{
    // Without _keptAlive there is no idle countdown to manage. With it, playing stops the
    // countdown and a pause begins one.
    if (!_keptAlive) {
        if (playing && !PlayerPip::instance().active() && _pip)
            _pip->releaseSession();
        return;
    }
    if (playing)
        _idleTimer.stop();
    else
        _scheduleIdleRelease();
}

bool PlayerScreen::asksPin() const
{
    const AdultLock &lock = AdultLock::instance();
    if (_channel)
        return lock.guards(*_channel);
    return _vod && _vod->item && lock.guards(*_vod->item);
}

bool PlayerScreen::holdsForPin() const
{
    // A raised gate holds playback even when the current title itself is not guarded.
    return asksPin() || AdultLock::instance().gateRaised();
}

void PlayerScreen::_onAdultLock()
{
    // In the background the question waits for appShown(), and a question already open is not
    // doubled.
    if (_gone() || _inBackground || _askingPin || !holdsForPin())
        return;
    _askPinAgain();
}

// Records what was running, silences it, then waits for the gate. The record has to be filled
// before the player is paused or stopped, since pinAgainAnswered() restores from it alone.
void PlayerScreen::_askPinAgain(bool reopen, std::function<void()> then)
{
    if (_askingPin || _gone())
        return;
    MpvPlayer *player = _activePlayer();
    PinAsk ask;
    ask.vodPlayed = !_live && player && player->playing();
    // A channel that was stopped before the question comes back only if reopen is set: _stopped
    // with reopen false gives false, _stopped with reopen true gives true. Without a profile it is
    // always false.
    ask.restartLive = _live && AppState::instance().profile().has_value() && (reopen || !_stopped);
    ask.nextUp = _nextUp.has_value();
    ask.nextUpEarly = _nextUpEarly;
    ask.then = std::move(then);
    _pinAsk = std::move(ask);
    // Raised before the player is touched, so a lock change arriving meanwhile cannot open a
    // second question.
    _askingPin = true;
    _nextUpTimer.stop();
    if (_live) {
        // Nothing of the channel plays behind the dialog.
        ++_channelGen;
        _pendingChannel.reset();
        dp->cancelPending();
        _reopenOnShow = false;
        _watchdog.stop();
        if (player)
            player->stop();
    } else if (_pinAsk->vodPlayed) {
        player->setProperty(QStringLiteral("pause"), true);
    }
    _notify();
    _pinAfterGate(this);
}

// Takes a guarded pointer instead of using this, because the screen may be destroyed while the
// coroutine is suspended; after the wait the state is tested afresh.
QCoro::Task<> PlayerScreen::_pinAfterGate(QPointer<PlayerScreen> self)
{
    QFuture<void> gate = AdultLock::instance().gatePassed();
    co_await gate;
    if (!self || self->_gone() || !self->_askingPin)
        co_return;
    // If only the gate stood in the way, passing it is enough and counts as a given PIN.
    if (self->asksPin())
        emit self->pinAgainRequested();
    else
        self->pinAgainAnswered(true);
}

void PlayerScreen::pinAgainAnswered(bool given)
{
    if (_gone() || !_askingPin || !_pinAsk)
        return;
    // Emptying _pinAsk first makes a repeated answer harmless, and the local copy stays valid if
    // the steps below open a new question.
    PinAsk ask = std::move(*std::exchange(_pinAsk, std::nullopt));
    if (!given) {
        // _askingPin stays set on refusal, so a further lock change does not ask again while the
        // screen leaves.
        _leaving = true;
        _leaveNow();
        return;
    }
    _askingPin = false;
    _notify();
    if (ask.restartLive) {
        _restartLive();
    } else if (MpvPlayer *player = _activePlayer(); ask.vodPlayed && player) {
        player->setProperty(QStringLiteral("pause"), false);
    }
    if (ask.nextUp && _nextUp)
        _startNextUp(*_nextUp, ask.nextUpEarly);
    // Comes last, so the callback sees playback already restored.
    if (ask.then)
        ask.then();
}

void PlayerScreen::_finishLeave()
{
    _hideTimer.stop();
    _pendingChannel.reset();
    if (dp)
        dp->cancelPending();
    if (_pip)
        _pip->releaseSession();
    // The route goes with those above it; other players' routes stay.
    if (!_disposed && _navigator && _route) {
        const QList<QObject *> routes = _navigator->routes();
        // A screen that is the navigator's bottom route is not removed, nor is one the navigator
        // no longer holds.
        if (!routes.isEmpty() && routes.first() != _route && routes.contains(_route))
            OpenPlaybacks::removeWithRoutesAbove(*_navigator, _route, this);
    }
}

} // namespace zelvo
