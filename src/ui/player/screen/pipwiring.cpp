/*
 * Turns the player screen's current state into calls on the picture-in-picture and media-session
 * bridges. Each operation takes a fresh snapshot through the state hook, so nothing about the
 * screen is cached here except the armed ratio in _autoPipAspect. armAutoPip stores that ratio and
 * reshapeAutoPip arms again when the picture no longer matches it. The coroutines are static and
 * hold a QPointer, because the wiring may be deleted while they wait for a player property.
 * Updates to the media session pass only while this host owns it.
 */
#include "ui/player/screen/pipwiring.h"

#include "player/platform/backgroundpolicy.h"
#include "player/mpv/mpvplayer.h"
#include "player/platform/playermediasession.h"
#include "player/pip/playerpip.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"

#include <cmath>

namespace zelvo {

namespace {

using std::chrono::microseconds;

// A failed reply, an unset value, text that is no number and anything below 1 all become none, so
// the caller has a single case to test.
std::optional<int> positiveInt(const MpvReply &reply)
{
    if (!reply.ok() || !reply.value.isValid())
        return std::nullopt;
    bool ok = false;
    const int value = reply.value.toInt(&ok);
    return ok && value >= 1 ? std::optional<int>(value) : std::nullopt;
}

// Rounds to the nearest microsecond: 1.5 s gives 1500000. An unknown time gives 0, which the
// receiver cannot tell from a real zero.
microseconds micros(std::optional<double> seconds)
{
    return microseconds(seconds ? qint64(std::llround(*seconds * 1e6)) : 0);
}

// While no settings are loaded, the setting counts as switched on.
bool setting(bool (SettingsStore::*getter)() const)
{
    AppState &state = AppState::instance();
    return !state.hasSettings() || (state.settings().*getter)();
}

} // namespace

QCoro::Task<std::pair<int, int>> pipWindowAspect(QPointer<MpvPlayer> player, VideoAspect aspect)
{
    // A forced ratio is answered without asking the player, so it also works with none.
    switch (aspect) {
    case VideoAspect::ratio16x9:
        co_return std::pair(16, 9);
    case VideoAspect::ratio4x3:
        co_return std::pair(4, 3);
    case VideoAspect::ratio21x9:
        co_return std::pair(21, 9);
    case VideoAspect::fit:
    case VideoAspect::fill:
    case VideoAspect::stretch:
        break;
    }
    if (!player)
        co_return pipAspect(std::nullopt, std::nullopt, std::nullopt);
    const MpvReply dw = co_await player->getProperty(QStringLiteral("video-params/dw"));
    const MpvReply dh = co_await player->getProperty(QStringLiteral("video-params/dh"));
    const MpvReply rotate = co_await player->getProperty(QStringLiteral("video-params/rotate"));
    std::optional<int> width = positiveInt(dw);
    std::optional<int> height = positiveInt(dh);
    // Both sides are replaced together, so that they come from the same source: with dw 1920, dh
    // unknown and a player size of 1280x720, the result uses 1280x720, not 1920x720. The player is
    // tested again because it may have gone during the three waits.
    if ((!width || !height) && player) {
        width = player->videoWidth() >= 1 ? std::optional<int>(player->videoWidth()) : std::nullopt;
        height = player->videoHeight() >= 1 ? std::optional<int>(player->videoHeight()) : std::nullopt;
    }
    // Zero is a valid rotation, so positiveInt would not do here.
    std::optional<int> rotation;
    if (rotate.ok() && rotate.value.isValid())
        rotation = rotate.value.toInt();
    co_return pipAspect(width, height, rotation);
}

PipWiring::PipWiring(MpvPipHost *host, Hooks hooks, QObject *parent)
    : QObject(parent), _host(host), _hooks(std::move(hooks))
{
}

PipWiring::~PipWiring()
{
    if (_mpvPip)
        _mpvPip->dispose();
}

MpvPip &PipWiring::mpvPip()
{
    if (!_mpvPip)
        _mpvPip = std::make_unique<MpvPip>(_host);
    return *_mpvPip;
}

// Without a state hook the defaults apply: shown, on demand, and no player.
PipWiring::ScreenState PipWiring::_state() const
{
    return _hooks.state ? _hooks.state() : ScreenState{};
}

void PipWiring::attachMpvPip(MpvPlayer *)
{
    // Only a platform with a native picture-in-picture player attaches one
    // (MpvPip::attach); the desktop has none.
}

bool PipWiring::mpvPipAuto(bool playing) const
{
    const ScreenState state = _state();
    return !state.autoPipOff && setting(&SettingsStore::autoPip) && playing && !state.noAccount;
}

void PipWiring::syncMpvPip()
{
    // Tests the pointer instead of calling mpvPip(), which would create the object just to find it
    // unattached.
    if (!_mpvPip || !_mpvPip->attached())
        return;
    const ScreenState state = _state();
    const bool playing = state.player && state.player->playing() && !state.stopped;
    // A live channel, like a missing player, reports zero for both times.
    const microseconds duration = state.live || !state.player ? microseconds(0) : micros(state.player->duration());
    const microseconds position = state.live || !state.player ? microseconds(0) : micros(state.player->position());
    _mpvPip->sync(mpvPipAuto(playing), duration, state.aspect == VideoAspect::fill, state.live, playing, position);
}

QCoro::Task<void> PipWiring::reshapeAutoPip(QPointer<PipWiring> self)
{
    if (!self)
        co_return;
    // Comes before the conditions below, which concern just the armed window ratio.
    self->syncMpvPip();
    const ScreenState state = self->_state();
    if (!self->_autoPipAspect || !state.shown || !state.pipSupported || state.background)
        co_return;
    const std::pair<int, int> aspect = co_await pipWindowAspect(state.player, state.aspect);
    // Armed at 16:9 and switched to 4:3, the pairs differ and the window is armed again. The armed
    // ratio is checked once more because auto-enter may have been switched off during the wait.
    if (self && self->_autoPipAspect && aspect != *self->_autoPipAspect)
        co_await armAutoPip(self, true);
}

QCoro::Task<void> PipWiring::armAutoPip(QPointer<PipWiring> self, bool on)
{
    if (!self)
        co_return;
    const ScreenState state = self->_state();
    const std::pair<int, int> aspect = co_await pipWindowAspect(state.player, state.aspect);
    if (!self)
        co_return;
    // Stored before the next wait, so that a reshape running meanwhile compares with the new
    // ratio.
    self->_autoPipAspect = on ? std::optional(aspect) : std::nullopt;
    co_await PlayerPip::instance().setAutoEnter(on, aspect.first, aspect.second);
}

QCoro::Task<void> PipWiring::enterPip(QPointer<PipWiring> self)
{
    if (!self)
        co_return;
    // The controls' hide timer is held during the request and scheduled again below if the window
    // did not open on a screen still shown.
    if (self->_hooks.cancelHide)
        self->_hooks.cancelHide();
    const ScreenState state = self->_state();
    const std::pair<int, int> aspect = co_await pipWindowAspect(state.player, state.aspect);
    Q_UNUSED(aspect); // the desktop bridge takes no ratio: it answers false at once
    const bool ok = co_await PlayerPip::instance().enter();
    if (ok || !self || !self->_state().shown)
        co_return;
    if (self->_hooks.scheduleHide)
        self->_hooks.scheduleHide();
    if (self->_hooks.enterFailed)
        self->_hooks.enterFailed();
}

bool PipWiring::_holdsSession() const
{
    // The host is tested first, or a null host would match a session without an owner.
    return _host && PlayerMediaSession::instance().owner() == _host;
}

void PipWiring::pushSession(bool force)
{
    const ScreenState state = _state();
    // Live playback has no position to keep current, so it is pushed only when forced.
    if ((state.live && !force) || !_holdsSession())
        return;
    PlaybackSnapshot snapshot;
    snapshot.playing = state.playIntent;
    if (!state.live && state.player) {
        // During a seek the target is reported, since the player may still give the position it is
        // leaving.
        snapshot.position = state.seekTarget ? *state.seekTarget : micros(state.player->position());
        snapshot.duration = micros(state.player->duration());
    }
    PlayerMediaSession::instance().update(_host, snapshot, force);
}

void PipWiring::syncArmed()
{
    if (!_holdsSession())
        return;
    const ScreenState state = _state();
    // With a player, the intent to play decides. Without one, the session stays armed unless the
    // screen is stopped, has no account or is in the background. The background audio setting
    // overrules both.
    bool armed = state.player ? state.playIntent : !state.stopped && !state.noAccount && !state.background;
    if (!setting(&SettingsStore::backgroundAudio))
        armed = false;
    PlayerMediaSession::instance().setArmed(_host, armed);
}

void PipWiring::releaseSession()
{
    PlayerMediaSession::instance().deactivate(_host);
}

} // namespace zelvo
