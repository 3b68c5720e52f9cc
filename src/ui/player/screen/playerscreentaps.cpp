// Between the pointer and the player: taps, double taps, skips and the
// picture's fit.
#include "ui/player/screen/playerscreen.h"

#include "data/settings/settingsstore.h"
#include "state/appstate.h"

namespace zelvo {

namespace {

// Falls back to default shortcuts while the application has no settings yet.
PlayerShortcuts shortcuts()
{
    return AppState::instance().hasSettings() ? AppState::instance().settings().playerShortcuts()
                                              : PlayerShortcuts();
}

} // namespace

// With a height of 720, y below 96 or above 610 counts as over the bars.
bool PlayerScreen::_pointerOverBars(QPointF at) const
{
    return at.y() < 96 || at.y() > height() - 110;
}

// Touch only toggles the controls. A mouse click also plays or pauses, except over the bars' area
// while they are hidden, where it just reveals them.
void PlayerScreen::onTap(bool mouse, QPointF at)
{
    if (_gone())
        return;
    if (!mouse) {
        _toggleControls();
        return;
    }
    if (_controls || !_pointerOverBars(at))
        _playPause();
    _showControls();
}

void PlayerScreen::onDoubleTap(bool mouse, QPointF at)
{
    if (_gone())
        return;
    if (mouse) {
        _toggleFullscreen();
        return;
    }
    const PlayerShortcuts keys = shortcuts();
    if (_live || !keys.skipEnabled())
        return;
    int seconds = keys.doubleSkipEnabled() ? keys.doubleSkipSeconds() : keys.singleSkipSeconds();
    // The left half skips back, the right half forward; the exact middle counts as forward.
    if (at.x() < width() / 2)
        seconds = -seconds;
    _seekBy(seconds);
}

void PlayerScreen::_toggleControls()
{
    _controls = !_controls;
    _notify();
    if (_controls)
        _scheduleHide();
}

// Seeks may overlap, so they are counted and the target is dropped only when the last one ends.
// With seeks to 30 and then 60 running, the first to finish leaves 60 in place.
QCoro::Task<> PlayerScreen::_runSeek(double position, SeekMode mode)
{
    QPointer<PlayerScreen> self(this);
    QPointer<MpvPlayer> player = _activePlayer();
    if (!player)
        co_return;
    ++_seeksRunning;
    _seekTarget = position;
    co_await seekEngine(player, position, mode);
    // The screen may have gone during the wait; no member may be touched before this test.
    if (!self)
        co_return;
    if (--_seeksRunning == 0)
        _seekTarget.reset();
    _checkUpNext(player ? player->position() : std::nullopt);
}

void PlayerScreen::unlock()
{
    _locked = false;
    _showControls();
}

// False means the request was spent on closing the side list; true means nothing here held it
// back.
bool PlayerScreen::backRequested()
{
    if (!_sideList)
        return true;
    closeSideList();
    return false;
}

void PlayerScreen::setAspect(VideoAspect aspect)
{
    _aspect = aspect;
    if (MpvPlayer *player = _activePlayer())
        VideoAspectFit::apply(player, aspect);
    _notify();
}

} // namespace zelvo
