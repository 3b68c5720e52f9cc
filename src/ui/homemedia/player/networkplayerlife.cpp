// The network player and the world around it: the application shown and
// resumed, the adult PIN asked again, the picture-in-picture host, closing
// on request and the tear-down.
#include "ui/homemedia/player/networkplayer.h"

#include "core/log.h"
#include "features/adult/adultlock.h"
#include "homenet/relay/authproxy.h"
#include "player/platform/keepawake.h"
#include "player/pip/mpvpip.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/openplaybacks.h"
#include "player/platform/playermediasession.h"
#include "player/platform/playerorientation.h"
#include "player/pip/playerpip.h"
#include "player/sleeptimer.h"
#include "ui/homemedia/screenlifecycle.h"
#include "ui/kit/theme/themesystemui.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QQuickWindow>

namespace zelvo {

void NetworkPlayerScreen::_onShow()
{
    AdultLock::instance().appShown();
}

void NetworkPlayerScreen::_onResume()
{
    if (!_mounted())
        return;
    dp->flushDeferred();
    _rearmMpvPip();
    // A proxy whose port stopped answering while the application slept is
    // bound again, on its old port where it can.
    if (AuthProxy::shared().isRelayUrl(_url))
        _checkRelay();
}

QCoro::Task<> NetworkPlayerScreen::_checkRelay()
{
    // One check at a time; the running one also answers a held end.
    if (_relayChecking)
        co_return;
    _relayChecking = true;
    QPointer<NetworkPlayerScreen> self(this);
    const QString url = _url;
    auto ensuring = AuthProxy::shared().ensureRunning();
    const bool rebound = co_await std::move(ensuring);
    if (!self)
        co_return;
    _relayChecking = false;
    const bool held = std::exchange(_endHeld, false);
    if (!_mounted() || _closing || _stopped || url != _url)
        co_return;
    QPointer<MpvPlayer> player = _activePlayer();
    if (!rebound) {
        if (held && player && player->completed()) {
            _controls = true;
            _notify();
        }
        co_return;
    }
    // A file that ended where it ends keeps its end (and its next-up card).
    if (player && player->completed() && !held)
        co_return;
    // libmpv's own reconnect was refused before the rebind and it gave the
    // connection up: what it still holds plays out, then the file would end
    // or stall. A paused file (or one under the PIN cover) stays paused.
    const bool paused = _askingPin || (player && !player->completed() && !player->playing());
    // A seek asked meanwhile is where the file stands; one asked while it
    // loads again goes once it plays.
    const double from = _seekOrPosition();
    zlog("homemedia", QStringLiteral("relay bound anew: reopening at %1 s").arg(from, 0, 'f', 1));
    _reopening = true;
    _seekAfterReopen.reset();
    auto restarted = std::make_shared<bool>(false);
    if (player)
        connect(player.data(), &MpvPlayer::playbackRestarted, this, [restarted] { *restarted = true; },
                Qt::SingleShotConnection);
    auto reopening = _reopenAt(from > 0 ? std::optional<double>(from) : std::nullopt);
    co_await std::move(reopening);
    if (!self)
        co_return;
    QPointer<MpvPlayer> reopened = _activePlayer();
    if (paused && reopened)
        reopened->setProperty(QStringLiteral("pause"), true);
    if (reopened && reopened == player && !*restarted)
        co_await qCoro(reopened.data(), &MpvPlayer::playbackRestarted, std::chrono::seconds(10));
    if (!self)
        co_return;
    _reopening = false;
    if (const std::optional<double> target = std::exchange(_seekAfterReopen, std::nullopt); target && url == _url)
        _seekCoordinator()->seek(*target, SeekMode::exact);
}

bool NetworkPlayerScreen::_asksPin() const
{
    if (!_args || !_args->asksPin)
        return false;
    return _args->asksPin(_queue ? _queue->current() : nullptr);
}

bool NetworkPlayerScreen::_holdsForPin() const
{
    return _asksPin() || AdultLock::instance().gateRaised();
}

void NetworkPlayerScreen::_onAdultLock()
{
    if (_mounted() && !_closing && !_askingPin && _holdsForPin())
        _askPinAgain();
}

void NetworkPlayerScreen::pauseForGate()
{
    if (MpvPlayer *player = _activePlayer())
        player->setProperty(QStringLiteral("pause"), true);
}

QCoro::Task<> NetworkPlayerScreen::_askPinAgain()
{
    if (_askingPin || _closing)
        co_return;
    MpvPlayer *player = _activePlayer();
    _pinWasPlaying = player && player->playing() && !_stopped;
    _askingPin = true;
    _notify();
    _countdownTimer.stop();
    if (_pinWasPlaying)
        player->setProperty(QStringLiteral("pause"), true);
    QPointer<NetworkPlayerScreen> self(this);
    QFuture<void> gate = AdultLock::instance().gatePassed();
    co_await gate;
    if (!self || !_mounted() || _closing)
        co_return;
    if (!_asksPin()) {
        _pinSettled(true);
        co_return;
    }
    _pinAsked = true;
    emit pinAgainRequested();
}

void NetworkPlayerScreen::pinAgainAnswered(bool ok)
{
    if (!_pinAsked)
        return;
    _pinAsked = false;
    if (!_mounted() || _closing)
        return;
    _pinSettled(ok);
}

void NetworkPlayerScreen::_pinSettled(bool ok)
{
    if (!ok) {
        closeNow();
        return;
    }
    _askingPin = false;
    _notify();
    // Under a page the uncovering goes on.
    if (_covered) {
        _coverWasPlaying = _coverWasPlaying || _pinWasPlaying;
        return;
    }
    if (MpvPlayer *player = _activePlayer(); _pinWasPlaying && player)
        player->setProperty(QStringLiteral("pause"), false);
    if (_upNext)
        _startNextUp(*_upNext, _early);
    _playOnShown();
}

void NetworkPlayerScreen::setCovered(bool covered)
{
    if (_covered == covered || _closing)
        return;
    _covered = covered;
    if (!_mounted())
        return;
    if (covered) {
        MpvPlayer *player = _activePlayer();
        _coverWasPlaying = player && player->playing() && !_stopped && !_askingPin;
        if (_coverWasPlaying)
            player->setProperty(QStringLiteral("pause"), true);
        _countdownTimer.stop();
        return;
    }
    // While the PIN is asked its answer goes on.
    if (_askingPin)
        return;
    if (MpvPlayer *player = _activePlayer(); std::exchange(_coverWasPlaying, false) && player)
        player->setProperty(QStringLiteral("pause"), false);
    if (_upNext)
        _startNextUp(*_upNext, _early);
    _playOnShown();
}

void NetworkPlayerScreen::_playOnShown()
{
    if (!_mounted())
        return;
    std::optional<PlayQueue<QueuedFile>> pending = std::exchange(_pendingNext, std::nullopt);
    if (pending && (!AppState::instance().hasSettings() || AppState::instance().settings().autoPlayNext())) {
        MpvPlayer *player = _activePlayer();
        _startNextUp(*pending, player && !player->completed());
    }
    _checkUpNext();
}

void NetworkPlayerScreen::_onPipChanged()
{
    if (!_mounted())
        return;
    _notify();
    if (PlayerPip::instance().active())
        return;
    QPointer<NetworkPlayerScreen> self(this);
    QTimer::singleShot(600, this, [self] {
        if (self && self->_mounted() && !PlayerPip::instance().active() && self->_life && self->_life->hidden())
            self->_stopForPipClose();
    });
}

void NetworkPlayerScreen::_stopForPipClose()
{
    _onHide();
    _book();
    if (MpvPlayer *player = _activePlayer(); player && player->playing())
        player->setProperty(QStringLiteral("pause"), true);
    PlayerMediaSession::instance().deactivate(this);
}

void NetworkPlayerScreen::_onAvPip()
{
    if (_mounted())
        _notify();
}

void NetworkPlayerScreen::_rearmMpvPip()
{
    // Nothing arms a re-send on the desktop: the bridge never attaches.
}

void NetworkPlayerScreen::pipReturned()
{
    if (!_mounted())
        return;
    _stopped = false;
    _stopPosition.reset();
    _controls = true;
    _notify();
    _scheduleHide();
}

void NetworkPlayerScreen::pipStopped(std::optional<std::chrono::milliseconds> position, bool failed)
{
    if (!_mounted())
        return;
    _stopped = true;
    _stopPosition = position;
    _hideTimer.stop();
    _controls = true;
    _notify();
    if (failed)
        _toast(QStringLiteral("Couldn't bring the video back. Tap Play to try again."),
               QStringLiteral("Video geri getirilemedi. Yeniden denemek için Oynat'a dokunun."), true);
}

bool NetworkPlayerScreen::closeNow(bool)
{
    if (_closing || !_mounted())
        return false;
    _closing = true;
    _stopped = true;
    _hideTimer.stop();
    if (MpvPlayer *player = _activePlayer())
        player->stop();
    PlayerMediaSession::instance().deactivate(this);
    _notify();
    // The page takes its route (and those above it) away; a first route stays.
    emit leaveRequested();
    // This player never holds downloads paused for its playback.
    return false;
}

void NetworkPlayerScreen::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    if (!_setUp)
        return;
    OpenPlaybacks::remove(this);
    for (const QMetaObject::Connection &sub : std::as_const(_subs))
        disconnect(sub);
    _subs.clear();
    ++_generation;
    _saveTimer.stop();
    _book();
    _countdownTimer.stop();
    _hideTimer.stop();
    _pauseCheck.stop();
    _feedback.stop();
    disconnect(_sleepSub);
    for (const QMetaObject::Connection &sub : std::as_const(_outsideSubs))
        disconnect(sub);
    _outsideSubs.clear();
    if (_thumbs)
        _thumbs->dispose();
    if (_life)
        _life->dispose();
    if (_avPip) {
        disconnect(_avPip, nullptr, this, nullptr);
        _avPip->dispose();
    }
    PlayerMediaSession::instance().deactivate(this);
    if (_seeks)
        _seeks->dispose();
    if (dp) {
        disconnect(dp.get(), nullptr, this, nullptr);
        dp->dispose();
    }
    if (_args)
        emit _args->closed();
    // A screen still open that keeps the screen awake holds it itself.
    KeepAwake::instance().release(this);
    // Another player screen still open keeps what it needs of the window.
    if (OpenPlaybacks::othersThan(this))
        return;
    if (_windowFullscreen && _window)
        applyFullscreen(_window, false);
    restoreAppSystemUi();
    PlayerOrientation::instance().leave();
}

} // namespace zelvo
