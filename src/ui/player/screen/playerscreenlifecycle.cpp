// The screen around the application's lifecycle: hide and show, the
// background after picture-in-picture closed while hidden, and the adult
// PIN asked again when the lock closes over what plays.
#include "ui/player/screen/playerscreen.h"

#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "player/pip/avpiphandoff.h"
#include "player/pip/avpipplayer.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/openplaybacks.h"
#include "player/pip/playerpip.h"
#include "player/routestack.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/player/screen/pipwiring.h"
#include "ui/player/screen/playerscreenshared.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <QCoroFuture>

namespace zelvo {

using namespace std::chrono_literals;

// Follows the application and its window through hide and show and decides what goes on playing
// meanwhile. An ordinary hide only stores the progress; _enterBackground does the larger work of
// settling a channel switch, putting off the next title and choosing between audio only, a held
// mpv picture-in-picture and a plain release. appShown undoes this from the flags left behind,
// such as _keptAlive, _mpvHeld, _deferredNext and _reopenOnShow. If the adult lock guards the
// content, playback stops in _askPinAgain and resumes from the saved PinAsk once the answer
// arrives.
std::chrono::milliseconds PlayerScreen::pipGraceStep = 2000ms;
// Upper bound for waiting on the picture after audio only; _onState ends the wait earlier once the
// video has a size again.
std::chrono::milliseconds PlayerScreen::videoReturnLimit = 6000ms;
// A closed picture-in-picture window may come back at once (it was moved
// or resized): only one that stays closed leaves the screen hidden.
std::chrono::milliseconds PlayerScreen::pipCloseWait = 600ms;

namespace {

// A merely inactive application does not count as away, since its window may still be visible.
bool appAway()
{
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
}

} // namespace

void PlayerScreen::_setUpLifecycle()
{
    // Under a plain QCoreApplication there is no application state to follow, so the cast guards
    // the use of qGuiApp.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        _outsideSubs << connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                [this](Qt::ApplicationState state) {
                                    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
                                        appHidden();
                                    } else if (state == Qt::ApplicationActive && _appHidden) {
                                        // Shown comes before resumed, so the background flags are
                                        // settled before deferred work is flushed. Both may rearm
                                        // picture-in-picture, but the flag lets only the first do
                                        // it.
                                        appShown();
                                        appResumed();
                                    }
                                });
    // On X11 minimising reports the application only inactive.
    if (QQuickWindow *shown = window())
        _outsideSubs << connect(shown, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
            if (visibility == QWindow::Minimized || visibility == QWindow::Hidden)
                appHidden();
            else if (_appHidden)
                appShown();
        });
    _outsideSubs << connect(&AdultLock::instance(), &AdultLock::changed, this, &PlayerScreen::_onAdultLock);
    _outsideSubs << connect(&PlayerPip::instance(), &PlayerPip::activeChanged, this, &PlayerScreen::_onPipChanged);
    _pipGraceTimer.setSingleShot(true);
    connect(&_pipGraceTimer, &QTimer::timeout, this, &PlayerScreen::_onPipGrace);
    _videoReturnTimer.setSingleShot(true);
    connect(&_videoReturnTimer, &QTimer::timeout, this, &PlayerScreen::_endVideoReturn);
    _avPip = new AvPipHandoff(std::make_shared<DualPlayerPip>(dp.get()), this, this);
    connect(_avPip, &AvPipHandoff::changed, this, [this] {
        // The hand-off can report a change while the screen is closing, when nobody should be
        // notified any more.
        if (!_gone())
            _notify();
    });
}

void PlayerScreen::appHidden()
{
    if (_gone())
        return;
    _appHidden = true;
    // The stream goes on; only the progress is stored.
    _saveProgress();
}

void PlayerScreen::appResumed()
{
    if (_gone())
        return;
    dp->flushDeferred();
    _rearmMpvPip();
}

void PlayerScreen::_rearmMpvPip()
{
    if (!_mpvPipRearm)
        return;
    // Cleared before the call, so that appShown followed by appResumed syncs the bridge just once.
    _mpvPipRearm = false;
    if (_pip)
        _pip->syncMpvPip();
}

void PlayerScreen::appShown()
{
    _appHidden = false;
    // The lock closes again after more than five minutes away.
    AdultLock::instance().appShown();
    // appHidden does not set _inBackground, so a plain hide and show ends here with the stream
    // untouched.
    if (_gone() || !_inBackground)
        return;
    _inBackground = false;
    _idleTimer.stop();
    _governor.reset();
    _pipGraceTimer.stop();
    _rearmMpvPip();
    // The mpv hold set _keptAlive without turning video off. Clearing it here skips the video
    // return below, which is meant for audio only.
    if (_mpvHeld) {
        _mpvHeld = false;
        _keptAlive = false;
    }
    std::optional<VodTarget> next = std::exchange(_deferredNext, std::nullopt);
    const bool reopen = _reopenOnShow;
    if (holdsForPin()) {
        QPointer<PlayerScreen> self(this);
        // The reopening is carried by the PinAsk itself, so the follow-up passes false; otherwise
        // the live stream would be restarted twice.
        _askPinAgain(reopen, [self, next] {
            if (self)
                self->_playOnShown(next, false);
        });
    }
    // Back from audio only: the picture may take a moment to return.
    if (_keptAlive) {
        _keptAlive = false;
        // A picture is waited for only if one had been shown and the stream was not stopped.
        if (!_stopped && _activePlayer() && _started)
            _startVideoReturn();
        dp->setVideoEnabled(true);
    }
    if (_gone())
        return;
    MpvPlayer *player = _activePlayer();
    if (!player || !player->playing() || _stopped) {
        _showControls();
    } else if (_controls) {
        _scheduleHide();
    }
    // While the PIN is being asked, _playOnShown is left to the callback given to _askPinAgain, so
    // nothing starts behind the dialog.
    if (!_askingPin)
        _playOnShown(next, reopen);
}

void PlayerScreen::_playOnShown(std::optional<VodTarget> next, bool reopen)
{
    if (_gone())
        return;
    AppState &state = AppState::instance();
    // The next title put off in the background starts only if automatic play is on; without
    // settings it counts as on.
    if (!_live && next && (!state.hasSettings() || state.settings().autoPlayNext()))
        _startNextUp(*next);
    if (!_live && _activePlayer())
        _checkUpNext(_activePlayer()->position());
    // Cleared before the restart, so that one stop in the background leads to one reopening.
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
    QTimer::singleShot(pipCloseWait, this, [self] {
        // Everything is asked again after the wait: the window may be back, the screen gone or the
        // application shown. Either the screen's own hidden flag or the application state is
        // enough to stop.
        if (self && !self->_gone() && !PlayerPip::instance().active() && (self->_appHidden || appAway()))
            self->_stopForPipClose();
    });
}

void PlayerScreen::_stopForPipClose()
{
    // Goes first, because it may start the idle timer that is stopped just below.
    _enterBackground();
    _saveProgress();
    _idleTimer.stop();
    MpvPlayer *player = _activePlayer();
    if (!_live) {
        // A film or episode is paused and keeps its place, whereas a live stream is stopped and
        // marked for reopening. A live stream that was already paused is left alone.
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
    _endVideoReturn();
    const bool audio = _backgroundAudio();

    // A hand-off to the platform's player keeps the stream its own way; one
    // the platform never heard of is simply dropped.
    if (_avPip->phase() == AvPipPhase::starting && !_avPip->requested())
        _avPip->abandonStart(false);
    // While a hand-off is under way the method returns from here, so the channel switch and the
    // mpv hold below are settled only in the idle phase.
    switch (_avPip->phase()) {
    case AvPipPhase::starting:
        if (audio)
            _keepAudioOnly();
        _avPip->abandonStart(audio);
        _notify();
        return;
    case AvPipPhase::returning:
        if (audio)
            _keepAudioOnly();
        _notify();
        return;
    case AvPipPhase::active:
        _notify();
        return;
    case AvPipPhase::idle:
        break;
    }

    // A sequential switch with the old stream already gone.
    const PlayerSlot *active = dp->active();
    // Live, switching and without an active slot: no stream is left to fall back to if the pending
    // one is cancelled.
    const bool firstOpen = _live && dp->switching() && !active;
    // A switch under way is settled: a channel whose stream is already on
    // screen, or the only one that could be, becomes the current one.
    bool swapped = false;
    bool becameCurrent = false;
    if (_pendingChannel) {
        const std::optional<QString> pendingUrl = _variantUrl(_pendingChannel, 0);
        // The switch counts as done when the active slot already plays the pending channel's first
        // variant, which is recognised by its address.
        swapped = dp->switching() && active && pendingUrl && active->url == *pendingUrl;
        if (swapped || firstOpen) {
            _onChannelShown(_pendingChannel, true);
            becameCurrent = true;
        }
        ++_channelGen;
        _pendingChannel.reset();
    }
    dp->cancelPending();

    // Remembered because the next step may set _stopped itself. Without it, a first open stopped
    // only by going to the background would not be reopened on return.
    const bool wasStopped = _stopped;
    if (firstOpen && audio && !_stopped)
        _stopped = true;
    MpvPlayer *player = _activePlayer();
    // The hold is offered only for a stream that is really playing; a paused, stopped or absent
    // player takes the plain way out.
    if (_pip->mpvPip().holdsBackground(player && player->playing() && !_stopped))
        _holdForMpvPip();
    else
        _applyHide(HideAction::none);
    if (firstOpen && !wasStopped)
        _reopenOnShow = true;
    if (swapped)
        _startWatchdog();
    if (becameCurrent)
        _loadEpg(_channel, _channelGen);
    _notify();
}

bool PlayerScreen::_backgroundAudio() const
{
    // Background audio counts as on while there are no settings, but it also needs a profile.
    AppState &state = AppState::instance();
    return (!state.hasSettings() || state.settings().backgroundAudio()) && state.profile().has_value();
}

void PlayerScreen::_applyHide(HideAction action)
{
    switch (action) {
    case HideAction::none:
        // The stream goes on unchanged, without the media session.
        _pip->releaseSession();
        break;
    }
}

void PlayerScreen::_keepAudioOnly()
{
    // Tells appShown to turn video on again, and _onBackgroundPlaying to run the idle timer while
    // playback is paused.
    _keptAlive = true;
    dp->setVideoEnabled(false);
}

void PlayerScreen::_holdForMpvPip()
{
    // Both flags are set but video stays enabled, because the picture-in-picture window needs the
    // picture.
    _mpvHeld = true;
    _keptAlive = true;
    MpvPlayer *player = _activePlayer();
    if (!player || !player->playing() || _stopped)
        _scheduleIdleRelease();
    _pip->syncArmed();
    _pip->pushSession(true);
    _pipGraceTimer.stop();
    _pipGraceExtended = false;
    // If the window is not there yet, it gets a limited time to appear before _onPipGrace gives up
    // the hold.
    if (!_pip->mpvPip().inPip())
        _pipGraceTimer.start(pipGraceStep);
}

void PlayerScreen::_onPipGrace()
{
    if (_gone() || !_inBackground || !_mpvHeld)
        return;
    const MpvPip &pip = _pip->mpvPip();
    if (pip.inPip())
        return;
    // One extension is granted, and only to a window that is still starting. With steps of 2000 ms
    // the hold ends after 2 seconds if nothing is starting, and after about 4 seconds otherwise.
    if (!pip.starting() || _pipGraceExtended) {
        _leaveMpvPipHold();
        return;
    }
    // The window is still on its way: once more.
    _pipGraceExtended = true;
    _pipGraceTimer.start(pipGraceStep);
}

void PlayerScreen::_leaveMpvPipHold()
{
    _pipGraceTimer.stop();
    // The flags fall before the release, so the return treats the screen as not kept alive and has
    // no video to turn back on.
    _mpvHeld = false;
    _keptAlive = false;
    _idleTimer.stop();
    // The bridge hears of the player again at the next resume.
    _mpvPipRearm = true;
    _pip->mpvPip().abandon();
    _applyHide(HideAction::none);
    _notify();
}

void PlayerScreen::_startVideoReturn()
{
    _videoReturnTimer.stop();
    _videoReturn = true;
    _videoReturnTimer.start(videoReturnLimit);
}

void PlayerScreen::_endVideoReturn()
{
    _videoReturnTimer.stop();
    // Called from several places whether or not a return is under way; only a real end notifies.
    if (!_videoReturn)
        return;
    _videoReturn = false;
    _notify();
}

void PlayerScreen::_onBackgroundPlaying(bool playing)
{
    // Only a stream kept alive has an idle release to count down. Playing stops that countdown and
    // pausing starts it.
    if (!_keptAlive) {
        if (playing && !PlayerPip::instance().active() && _avPip->phase() == AvPipPhase::idle)
            _applyHide(HideAction::none);
        return;
    }
    if (playing)
        _idleTimer.stop();
    else
        _scheduleIdleRelease();
}

std::optional<QString> PlayerScreen::pipResumeUrl() const
{
    // An empty address becomes no address, so callers need only test the optional.
    if (!_live)
        return _vodUrl.isEmpty() ? std::nullopt : std::optional<QString>(_vodUrl);
    return _channel ? _liveUrl(_variant) : std::nullopt;
}

bool PlayerScreen::pipSingleConnection() const
{
    // A downloaded copy takes no connection of the account.
    return _single && (_live || !_isLocal);
}

std::optional<QString> PlayerScreen::pipHlsTrial() const
{
    AppState &state = AppState::instance();
    // Answers only for a live screen of the user's own account with a source; the result is the
    // profile's id, not an address.
    if (!_live || !_profileId || !ownAccount(_profileId) || !state.source())
        return std::nullopt;
    const std::optional<AccountInfo> &info = state.accountInfo();
    if (!pipHlsUnlisted(info ? info->outputFormats() : std::nullopt))
        return std::nullopt;
    return _profileId;
}

void PlayerScreen::pipReturned()
{
    if (_gone())
        return;
    _stopped = false;
    _stoppedAt.reset();
    if (_live)
        _recovered();
    // Visible again, or still kept as audio: the controls come up. Hidden and not kept alive, only
    // the media session is released.
    if (!_inBackground || _keptAlive)
        _showControls();
    else
        _applyHide(HideAction::none);
    _notify();
}

void PlayerScreen::pipStopped(std::optional<std::chrono::milliseconds> position, bool failed)
{
    if (_gone())
        return;
    _stopped = true;
    // Milliseconds become seconds, so 12500 gives 12.5. A live stream has no place to return to
    // and keeps none.
    _stoppedAt = (!_live && position) ? std::optional<double>(position->count() / 1000.0) : std::nullopt;
    // After a failure the stream is not reopened by itself; the message leaves that to the user.
    if (_live && _inBackground && !failed)
        _reopenOnShow = true;
    _hideTimer.stop();
    // With the hide timer stopped, the controls stay up over the stopped picture.
    _controls = true;
    _notify();
    if (failed)
        emit errorToastRequested(
            L10n::active()->pick(QStringLiteral("Couldn't bring the video back. Tap Play to try again."),
                                 QStringLiteral("Video geri getirilemedi. Yeniden denemek için Oynat'a dokunun.")));
    if (_inBackground && _keptAlive)
        _scheduleIdleRelease();
}

bool PlayerScreen::asksPin() const
{
    const AdultLock &lock = AdultLock::instance();
    // A current channel decides alone; the film or episode is looked at only without one, and a
    // missing item asks for nothing.
    if (_channel)
        return lock.guards(*_channel);
    return _vod && _vod->item && lock.guards(*_vod->item);
}

bool PlayerScreen::holdsForPin() const
{
    return asksPin() || AdultLock::instance().gateRaised();
}

void PlayerScreen::_onAdultLock()
{
    // In the background nothing is asked. appShown checks holdsForPin itself on return.
    if (_gone() || _inBackground || _askingPin || !holdsForPin())
        return;
    _askPinAgain();
}

void PlayerScreen::_askPinAgain(bool reopen, std::function<void()> then)
{
    if (_askingPin || _gone())
        return;
    MpvPlayer *player = _activePlayer();
    PinAsk ask;
    // What was playing is recorded before the player is paused or stopped below, since afterwards
    // it could no longer be read from it.
    ask.vodPlayed = !_live && player && player->playing();
    ask.restartLive = _live && AppState::instance().profile().has_value() && (reopen || !_stopped);
    ask.nextUp = _nextUp.has_value();
    ask.nextUpEarly = _nextUpEarly;
    ask.then = std::move(then);
    _pinAsk = std::move(ask);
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

QCoro::Task<> PlayerScreen::_pinAfterGate(QPointer<PlayerScreen> self)
{
    // A raised gate has to be passed first, and that may take any length of time. The coroutine
    // therefore works through self and never touches the screen before checking it.
    QFuture<void> gate = AdultLock::instance().gatePassed();
    co_await gate;
    if (!self || self->_gone() || !self->_askingPin)
        co_return;
    // If only the gate was raised and the content itself needs no PIN, passing the gate is the
    // answer.
    if (self->asksPin())
        emit self->pinAgainRequested();
    else
        self->pinAgainAnswered(true);
}

void PlayerScreen::pinAgainAnswered(bool given)
{
    if (_gone() || !_askingPin || !_pinAsk)
        return;
    // The request is moved out and cleared first, so a second answer finds nothing to act on.
    PinAsk ask = std::move(*std::exchange(_pinAsk, std::nullopt));
    // _askingPin stays set on refusal, which keeps _onAdultLock from asking again while the screen
    // leaves.
    if (!given) {
        _leaving = true;
        _leaveNow();
        return;
    }
    _askingPin = false;
    _notify();
    // Playback is restored as recorded: a stopped live stream is opened afresh, and a film is
    // resumed only if it was playing when the PIN was asked.
    if (ask.restartLive) {
        _restartLive();
    } else if (MpvPlayer *player = _activePlayer(); ask.vodPlayed && player) {
        player->setProperty(QStringLiteral("pause"), false);
    }
    // The card may have been withdrawn during the dialog, so both the record and the present state
    // are needed.
    if (ask.nextUp && _nextUp)
        _startNextUp(*_nextUp, ask.nextUpEarly);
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
        // The bottom route is never removed, and a route already gone from the navigator is left
        // alone.
        if (!routes.isEmpty() && routes.first() != _route && routes.contains(_route))
            OpenPlaybacks::removeWithRoutesAbove(*_navigator, _route, this);
    }
}

} // namespace zelvo
