#pragma once

#include <Qt>

namespace zelvo {

// What the player screen's key map needs to know of the screen when a key
// arrives.
struct PlayerKeyContext {
    bool listOpen = false;
    // A text field inside the screen (the side list's search) is edited.
    bool editing = false;
    bool nextUpShown = false;
    bool live = false;
    // The on-demand title is an episode with neighbours to step to.
    bool episodeSpot = false;
    bool windowFullscreen = false;
    int singleSkipSeconds = 5;
    int doubleSkipSeconds = 30;
};

// The screen's operations that keys end in. The screen implements them;
// tests record them.
class PlayerKeyActions {
public:
    virtual ~PlayerKeyActions() = default;
    virtual void closeList() = 0;
    virtual void playNext() = 0;
    virtual void dismissNextUp() = 0;
    virtual void openList() = 0;
    virtual void seekBy(int seconds) = 0;
    virtual void goEpisode(int step) = 0;
    virtual void nudgeVolume(int step) = 0;
    virtual void zap(int step) = 0;
    virtual void playPause() = 0;
    virtual void showControls() = 0;
    virtual void toggleMute() = 0;
    virtual void toggleFullscreen() = 0;
    virtual void cycleAspect() = 0;
    virtual void leaveFullscreen() = 0;
    virtual void back() = 0;
};

// The key map of the player screen: runs the action of the first rule that
// matches and answers whether the key was handled (an ignored key goes on
// to the views around the screen). A repeat is an auto-repeated key-down.
bool playerKey(const PlayerKeyContext &context, PlayerKeyActions &actions, int key,
               Qt::KeyboardModifiers modifiers, bool repeat);

} // namespace zelvo
