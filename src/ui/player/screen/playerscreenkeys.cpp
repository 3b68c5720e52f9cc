// The player screen's keys and mouse wheel.
#include "ui/player/screen/playerscreen.h"

#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "ui/kit/dialogs/dialogshost.h"
#include "ui/player/controls/playerkeys.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QWheelEvent>

namespace zelvo {

namespace {

// The key map's operations on one screen.
class ScreenKeyActions : public PlayerKeyActions {
public:
    // Operations that need more than one plain call on the screen come in as callbacks, which
    // _onKey builds as lambdas capturing the screen. The object keeps only a reference to the
    // screen, so it must not outlive it; _onKey creates one on its stack for each key.
    explicit ScreenKeyActions(PlayerScreen &screen, std::function<void(int)> seek, std::function<void(int)> nudge,
                              std::function<void()> showControls, std::function<void()> leaveFullscreen,
                              std::function<void()> back)
        : _screen(screen), _seek(std::move(seek)), _nudge(std::move(nudge)), _show(std::move(showControls)),
          _leaveFullscreen(std::move(leaveFullscreen)), _back(std::move(back))
    {
    }
    void closeList() override { _screen.closeList(); }
    void playNext() override { _screen.playNextNow(); }
    void dismissNextUp() override { _screen.cancelNextUp(); }
    void openList() override { _screen.openList(); }
    void seekBy(int seconds) override { _seek(seconds); }
    void goEpisode(int step) override { _screen.goEpisode(step); }
    void nudgeVolume(int step) override { _nudge(step); }
    void zap(int step) override { _screen.zap(step); }
    void playPause() override { _screen.togglePlay(); }
    void showControls() override { _show(); }
    void toggleMute() override { _screen.toggleMute(); }
    void toggleFullscreen() override { _screen.toggleFullscreen(); }
    void cycleAspect() override { _screen.cycleAspect(); }
    void leaveFullscreen() override { _leaveFullscreen(); }
    void back() override { _back(); }

private:
    PlayerScreen &_screen;
    std::function<void(int)> _seek;
    std::function<void(int)> _nudge;
    std::function<void()> _show;
    std::function<void()> _leaveFullscreen;
    std::function<void()> _back;
};

} // namespace

bool PlayerScreen::_onKey(int key, Qt::KeyboardModifiers modifiers, bool repeat)
{
    // False means the key was not used, so keyPressEvent ignores the event and Qt may offer it to
    // a parent item.
    if (_gone() || _locked)
        return false;
    PlayerKeyContext context;
    context.listOpen = _sideList != nullptr;
    QQuickWindow *shown = window();
    // Tells the key map that a text field has the focus; without a window nothing counts as being
    // edited.
    context.editing = shown && DialogsHost::isEditable(shown->activeFocusItem());
    context.nextUpShown = _nextUp.has_value();
    context.live = _live;
    context.episodeSpot = hasEpisodeSpot();
    context.windowFullscreen = windowFullscreen();
    // Without settings the skip lengths stay at whatever PlayerKeyContext starts with.
    if (AppState::instance().hasSettings()) {
        const PlayerShortcuts keys = AppState::instance().settings().playerShortcuts();
        context.singleSkipSeconds = keys.singleSkipSeconds();
        context.doubleSkipSeconds = keys.doubleSkipSeconds();
    }
    ScreenKeyActions actions(
        *this, [this](int seconds) { _seekBy(seconds); }, [this](int step) { _nudgeVolume(step); },
        [this] { _showControls(); }, [this] { _leaveFullscreen(); },
        [this] {
            // The screen is left only when backRequested returns true; otherwise that call has
            // dealt with the key itself.
            if (backRequested())
                _leaveNow();
        });
    return playerKey(context, actions, key, modifiers, repeat);
}

// Entry for callers that hold plain numbers instead of a key event. The modifiers are used as
// given: unlike in keyPressEvent, the keypad flag is not removed here.
bool PlayerScreen::key(int key, int modifiers, bool repeat)
{
    return _onKey(key, Qt::KeyboardModifiers(modifiers), repeat);
}

void PlayerScreen::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is no modifier here: numpad Enter is Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The answer of the key map decides the event's fate, so unused keys remain available outside
    // the player.
    if (_onKey(event->key(), modifiers, event->isAutoRepeat()))
        event->accept();
    else
        event->ignore();
}

void PlayerScreen::wheelEvent(QWheelEvent *event)
{
    // Only the vertical angle is read, and only its sign: 120 and 240 both become one step of -1,
    // while -120 becomes a step of 1. A purely horizontal movement gives 0 and is passed on.
    const int dy = event->angleDelta().y();
    if (dy == 0) {
        event->ignore();
        return;
    }
    // A wheel turned away from the user has a positive angle: louder.
    wheel(dy > 0 ? -1 : 1);
    event->accept();
}

} // namespace zelvo
