// The player's feeds as the screen follows them, and a live player's errors.
#include "ui/player/screen/playerscreen.h"

#include "player/playererror.h"
#include "state/appstate.h"
#include "ui/player/screen/pipwiring.h"

#include <QCoroTimer>

#include <cmath>

namespace zelvo {

// Keeps the screen subscribed to the player of the active slot and turns its state signals into
// separate reactions. _onPlayer moves the subscriptions through _attach when the active player
// changes. Each state signal then reaches _onState, which compares it with the snapshot in _seen
// and passes on only what changed. Two coroutines run beside this: one waits for the first drawn
// frame, the other checks after a live player's error whether playback still moves. Both hold a
// QPointer to the screen, which may be deleted while they wait.
MpvPlayer *PlayerScreen::_activePlayer() const
{
    return dp && dp->active() ? dp->active()->player() : nullptr;
}

void PlayerScreen::_onPlayer()
{
    if (_disposed)
        return;
    MpvPlayer *player = _activePlayer();
    // Comparing with _attached makes repeated calls harmless: the same player is not subscribed
    // twice and its snapshot is not reset.
    if (player && player != _attached)
        _attach(player);
    if (player && !_live)
        _speed.follow(player);
    _notify();
}

void PlayerScreen::_attach(MpvPlayer *player)
{
    for (const QMetaObject::Connection &sub : std::as_const(_playerSubs))
        disconnect(sub);
    _playerSubs.clear();
    _attached = player;
    // A blank snapshot makes the new player's first state signal count as a change, rather than
    // being compared with values of the previous player.
    _seen = {};
    _awaitFirstFrame(dp->active());
    _firstPos.reset();
    _playerSubs << connect(player, &MpvPlayer::stateChanged, this, [this, player] { _onState(player); });
    _playerSubs << connect(player, &MpvPlayer::stateChanged, this, &PlayerScreen::positionChanged);
    if (_live) {
        // _checkStall sleeps before it looks again, so it needs a pointer that turns null if the
        // player is deleted meanwhile.
        QPointer<MpvPlayer> watched(player);
        _playerSubs << connect(player, &MpvPlayer::errorMessage, this, [this, watched] { _checkStall(watched); });
    }
    if (_aspect != VideoAspect::fit)
        VideoAspectFit::apply(player, _aspect);
    // A new player: the session's arming and the picture-in-picture shape
    // follow it.
    if (_pip) {
        _pip->syncArmed();
        PipWiring::reshapeAutoPip(_pip);
    }
}

QCoro::Task<> PlayerScreen::_awaitFirstFrame(PlayerSlot *slot)
{
    QPointer<PlayerScreen> self(this);
    const bool drawn = co_await dp->activeFirstFrame();
    // Everything is checked again after the wait. If another slot became active, this frame
    // belongs to a stream no longer shown and must not mark the new one as started.
    if (!self || _gone() || !drawn || _started || !dp || dp->active() != slot)
        co_return;
    _started = true;
    _recordVodRecent();
    _notify();
}

void PlayerScreen::_onState(MpvPlayer *player)
{
    if (_gone() || player != _attached)
        return;
    // The old snapshot is copied before _seen is overwritten; every comparison below needs both
    // sides.
    const Seen was = _seen;
    _seen.playing = player->playing();
    _seen.completed = player->completed();
    _seen.position = player->position();
    _seen.duration = player->duration();
    _seen.tracks = player->trackList();
    // The picture is back once it has a size again.
    if (_videoReturn && player->videoWidth() > 0 && player->videoHeight() > 0)
        _endVideoReturn();
    if (_seen.tracks != was.tracks)
        _onTracks(_seen.tracks);
    if (_seen.playing != was.playing)
        _onPlaying(_seen.playing);
    // A new position already leads to _checkUpNext through _onPosition, so a changed duration
    // calls it directly only when the position did not change.
    if (_seen.position && _seen.position != was.position)
        _onPosition(*_seen.position);
    else if (_seen.duration != was.duration)
        _checkUpNext(_seen.position);
    // Only the step from not completed to completed counts; further signals from a finished player
    // do not complete or reconnect again.
    if (_seen.completed && !was.completed) {
        if (!_live)
            _onCompleted();
        else if (_mayReconnect() && !dp->switching())
            _reconnectLive(false);
    }
}

void PlayerScreen::_onPlaying(bool playing)
{
    if (_gone())
        return;
    if (playing && _sleepStopped)
        _sleepStopped = false;
    // A play or a pause always reaches the lock screen, live streams too.
    if (_pip) {
        _pip->syncMpvPip();
        _pip->syncArmed();
        _pip->pushSession(true);
    }
    if (_inBackground)
        _onBackgroundPlaying(playing);
    if (playing) {
        _pauseTimer.stop();
        if (_controls && !_hideTimer.isActive())
            _scheduleHide();
        return;
    }
    MpvPlayer *player = _activePlayer();
    if (_started && !_inBackground && player && !player->completed() && !dp->switching())
        _pauseTimer.start();
}

void PlayerScreen::_onPosition(double position)
{
    if (!_started && !_advanced && !dp->videoEnabled()) {
        if (!_firstPos)
            _firstPos = position;
        else if (position - *_firstPos >= 0.5) {
            // With video off there is no first frame to wait for, so half a second of progress
            // stands in for it. From a first position of 12.0, a position of 12.3 is not enough
            // and 12.5 is.
            _advanced = true;
            _recordVodRecent();
        }
    }
    // Throttled by the session; a live screen sends nothing here.
    if (_pip)
        _pip->pushSession();
    _checkUpNext(position);
    if (!_live && _pip)
        _pip->syncMpvPip();
}

QCoro::Task<> PlayerScreen::_checkStall(QPointer<MpvPlayer> player)
{
    QPointer<PlayerScreen> self(this);
    if (!player)
        co_return;
    const double before = player->position().value_or(0);
    co_await QCoro::sleepFor(std::chrono::milliseconds(2500));
    if (!self || _gone() || !player || player != _activePlayer())
        co_return;
    if (!_mayReconnect() || dp->switching())
        co_return;
    // From 40.0 before the wait, 40.4 afterwards counts as stalled and 42.5 as moving. A stream
    // that moved but is not playing is reconnected as well.
    const bool moved = std::abs(player->position().value_or(0) - before) > 0.5;
    if (moved && player->playing())
        co_return;
    _reconnectLive(false);
}

void PlayerScreen::_restartLive()
{
    // The address is looked up first, so without one the flags and the freeze frame stay as they
    // were.
    const std::optional<QString> url = _liveUrl(_variant);
    if (!url)
        return;
    _started = false;
    _advanced = false;
    _firstPos.reset();
    _stopped = false;
    _recovered();
    dp->clearFreezeFrame();
    _openAfresh(*url);
}

} // namespace zelvo
