#pragma once

#include <Qt>

namespace zelvo {

// What the network player's key map needs to know of the screen when a key
// arrives.
struct NetworkKeyContext {
    bool panelOpen = false;
    // An up-next card that counts down at the end (an early card leaves
    // Enter and Escape to the other rules).
    bool endCardShown = false;
    bool windowFullscreen = false;
    int singleSkipSeconds = 5;
    int doubleSkipSeconds = 30;
};

// The screen's operations that keys end in; tests record them.
class NetworkKeyActions {
public:
    virtual ~NetworkKeyActions() = default;
    virtual void closePanel() = 0;
    virtual void openPanel() = 0;
    virtual void playNextNow() = 0;
    virtual void dismissNextUp() = 0;
    virtual void seekBy(int seconds) = 0;
    virtual void showControls() = 0;
    virtual void nudgeVolume(int step) = 0;
    virtual void togglePlay() = 0;
    virtual void nextFile() = 0;
    virtual void previousFile() = 0;
    virtual void toggleMute() = 0;
    virtual void toggleFullscreen() = 0;
    virtual void cycleAspect() = 0;
    virtual void leaveFullscreen() = 0;
    virtual void back() = 0;
};

// The network player's key table: runs the first matching rule's action
// and answers whether the key was handled; an unhandled key goes on to the
// window (its shortcuts). A repeat is an auto-repeated key-down.
bool networkPlayerKey(const NetworkKeyContext &context, NetworkKeyActions &actions, int key,
                      Qt::KeyboardModifiers modifiers, bool repeat);

} // namespace zelvo
