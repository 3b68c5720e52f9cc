// How the network player follows its player: a new active player's
// subscriptions, position, duration and playing, the check that shows the
// controls after a pause, the end of a file, the sleep timer and the
// media-session snapshot.
#include "ui/homemedia/player/networkplayer.h"

#include "data/settings/settingsstore.h"
#include "homenet/relay/authproxy.h"
#include "player/platform/keepawake.h"
#include "player/mpv/mpvplayer.h"
#include "player/platform/playermediasession.h"
#include "player/sleeptimer.h"
#include "state/appstate.h"
#include "ui/player/sheets/audiodelay.h"

#include <chrono>

namespace zelvo {

namespace {

// The fraction below a microsecond is cut off, not rounded: 1.5 becomes 1500000.
std::chrono::microseconds micros(double seconds)
{
    return std::chrono::microseconds(qint64(seconds * 1e6));
}

// Without loaded settings, auto-play counts as on.
bool autoPlayNextSetting()
{
    return !AppState::instance().hasSettings() || AppState::instance().settings().autoPlayNext();
}

} // namespace

// The helpers follow the active player on each call, but the feed is connected only while _subs is
// empty. The old connections must therefore be cleared before a new player can be subscribed;
// otherwise _subscribed stays on the old one and _onState drops the new one's events.
void NetworkPlayerScreen::_onPlayer()
{
    if (_disposed)
        return;
    if (MpvPlayer *player = _activePlayer()) {
        _audioDelay->follow(player);
        _subtitles->follow(player);
        _speed.follow(player);
        if (_subs.isEmpty())
            _subscribe(player);
    }
    if (_mounted())
        _notify();
}

void NetworkPlayerScreen::_subscribe(MpvPlayer *player)
{
    _tracker.sourceChanged();
    _firstFrame = false;
    _pauseCheck.stop();
    _subscribed = player;
    _completedSeen = false;
    if (_aspect != VideoAspect::fit)
        VideoAspectFit::apply(player, _aspect);
    // Not awaited: the subscriptions below are made while the wait runs, and _firstFrame turns
    // true later.
    _awaitFirstFrame(player);
    // One feed carries the player's state; the handlers pick out what changed.
    _subs << connect(player, &MpvPlayer::stateChanged, this, [this, player] { _onState(player); });
    // Connected after _onState, so _position, _duration and _playing are already updated when the
    // page reads its properties again.
    _subs << connect(player, &MpvPlayer::stateChanged, this, &NetworkPlayerScreen::positionChanged);
}

// The screen or the player can be destroyed, or the player replaced, during the wait. self is
// tested first because _mounted() reads members.
QCoro::Task<> NetworkPlayerScreen::_awaitFirstFrame(QPointer<MpvPlayer> player)
{
    QPointer<NetworkPlayerScreen> self(this);
    const bool drawn = co_await dp->activeFirstFrame();
    if (!self || !_mounted() || !player || player != _activePlayer())
        co_return;
    _firstFrame = drawn;
}

// Compares the player's state with the stored copy and calls a handler for each difference.
// Completion comes last, so that _onCompleted judges the end by the newest position and duration.
// An unknown position keeps the last one; an unknown duration counts as 0.
void NetworkPlayerScreen::_onState(MpvPlayer *player)
{
    if (!_mounted() || player != _subscribed || player != _activePlayer())
        return;
    if (const std::optional<double> position = player->position(); position && *position != _position)
        _onPosition(*position);
    if (const double duration = player->duration().value_or(0); duration != _duration) {
        _duration = duration;
        _onDuration();
    }
    if (player->playing() != _playing)
        _onPlaying(player->playing());
    // The state signal can repeat while the file stays completed. The latch lets one end act once
    // and opens again when the player reports not completed, as after a seek back.
    const bool completed = player->completed();
    if (completed && !_completedSeen) {
        _completedSeen = true;
        _onCompleted();
    } else if (!completed) {
        _completedSeen = false;
    }
}

void NetworkPlayerScreen::_onPosition(double seconds)
{
    _tracker.position(seconds);
    _position = seconds;
    _pushSession();
    _checkUpNext();
    _syncMpvPip();
}

void NetworkPlayerScreen::_onDuration()
{
    _pushSession(true);
    _checkUpNext();
    _notify();
}

void NetworkPlayerScreen::_onPlaying(bool playing)
{
    if (!_mounted())
        return;
    // _onSleep gave up the keep-awake hold, so playing on has to take it again.
    if (playing && _sleepStopped) {
        _sleepStopped = false;
        KeepAwake::instance().hold(this);
    }
    // Playback that starts again, for instance after a seek back from the end, overrides a next
    // file that is shown, being prepared or held.
    if (playing && (_upNext || _preparing || _pendingNext))
        _cancelNextUp();
    // Stored before the calls below, since _syncArmed and _pushSession read it.
    _playing = playing;
    _notify();
    if (playing)
        _pauseCheck.stop();
    else
        _armPauseCheck();
    _syncMpvPip();
    _syncArmed();
    _pushSession(true);
    if (playing && !_hideTimer.isActive())
        _scheduleHide();
}

void NetworkPlayerScreen::_armPauseCheck()
{
    _pauseFor = _activePlayer();
    _pauseCheck.stop();
    _pauseCheck.start();
}

// The order of the tests is the rule. With sleepAtEnd set but reachedEnd false, as when a stream
// breaks off, the sleep step is passed over and the result is controls. With earlyCard also set it
// is playNextNow, because the card is tested before reachedEnd.
NetworkPlayerScreen::EndStep NetworkPlayerScreen::endStep(const EndFacts &f)
{
    if (f.stopped || !f.handoffIdle)
        return EndStep::ignore;
    if (f.preparing)
        return EndStep::clearEarly;
    if (f.sleepAtEnd && f.reachedEnd)
        return EndStep::sleep;
    if (f.earlyCard)
        return f.scrubbing ? EndStep::stayScrubbing : EndStep::playNextNow;
    if (!f.reachedEnd)
        return EndStep::controls;
    if (!f.autoPlayNext || f.dismissed || !f.hasNextFile)
        return EndStep::controls;
    return f.askingPin ? EndStep::holdForPin : EndStep::nextUp;
}

void NetworkPlayerScreen::_onCompleted()
{
    MpvPlayer *player = _activePlayer();
    if (!_mounted() || !player)
        return;
    // Empty when auto-play is off, the card was dismissed, or there is no queue or no further
    // file. endStep returns nextUp only with hasNextFile, so the dereference below has a value.
    const std::optional<PlayQueue<QueuedFile>> next =
        autoPlayNextSetting() && !_schedule.dismissed() && _queue ? _queue->advance() : std::nullopt;
    EndFacts facts;
    facts.stopped = _stopped;
    facts.handoffIdle = !_avPip || _avPip->phase() == AvPipPhase::idle;
    facts.preparing = _preparing;
    facts.sleepAtEnd = SleepTimer::instance().endOfTitle();
    facts.reachedEnd = vodReachedEnd(micros(_position), micros(_duration));
    facts.earlyCard = _upNext && _early;
    facts.scrubbing = _scrubbing();
    facts.autoPlayNext = autoPlayNextSetting();
    facts.dismissed = _schedule.dismissed();
    facts.hasNextFile = next.has_value();
    // Under a page the next file waits as it does for the PIN.
    facts.askingPin = _askingPin || _covered;
    const EndStep step = endStep(facts);
    // An early end through the relay may be the relay gone under it.
    if (step == EndStep::controls && !facts.reachedEnd && AuthProxy::shared().isRelayUrl(_url)) {
        // Set before the call because the coroutine may run some way before it first suspends.
        _endHeld = true;
        _checkRelay();
        return;
    }
    switch (step) {
    case EndStep::ignore:
    case EndStep::stayScrubbing:
        return;
    case EndStep::clearEarly:
        _early = false;
        return;
    case EndStep::sleep:
        _cancelNextUp(true);
        _book();
        SleepTimer::instance().titleEnded();
        return;
    case EndStep::playNextNow:
        _playNext();
        return;
    case EndStep::controls:
        _controls = true;
        _notify();
        return;
    case EndStep::holdForPin:
        // Kept instead of started; _onPlaying cancels it if this file plays again first.
        _pendingNext = next;
        return;
    case EndStep::nextUp:
        _startNextUp(*next);
        return;
    }
}

// Pauses the file but keeps it open. _sleepStopped marks the pause as the timer's, until
// _onPlaying sees playback start again.
void NetworkPlayerScreen::_onSleep()
{
    if (!_mounted() || _closing)
        return;
    _cancelNextUp(true);
    if (MpvPlayer *player = _activePlayer())
        player->setProperty(QStringLiteral("pause"), true);
    _sleepStopped = true;
    KeepAwake::instance().release(this);
    _controls = true;
    _notify();
    _toast(QStringLiteral("Sleep timer stopped playback."), QStringLiteral("Uyku zamanlayıcısı oynatmayı durdurdu."));
}

// Does nothing unless this screen owns the media session. Position changes come unforced, duration
// and play or pause changes forced.
void NetworkPlayerScreen::_pushSession(bool force)
{
    PlayerMediaSession &session = PlayerMediaSession::instance();
    if (session.owner() != this)
        return;
    PlaybackSnapshot snapshot;
    snapshot.playing = _playing && !_stopped && _activePlayer();
    snapshot.position = micros(_position);
    snapshot.duration = micros(_duration);
    session.update(this, snapshot, force);
}

// Depends on _playing, _stopped and the background audio setting, which counts as on without
// loaded settings; call it again after one of them changes.
void NetworkPlayerScreen::_syncArmed()
{
    PlayerMediaSession &session = PlayerMediaSession::instance();
    if (session.owner() != this)
        return;
    const bool background = !AppState::instance().hasSettings() || AppState::instance().settings().backgroundAudio();
    session.setArmed(this, _playing && !_stopped && background);
}

} // namespace zelvo
