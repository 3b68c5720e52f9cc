#include "ui/homemedia/networkplayerkeys.h"

namespace zelvo {

bool networkPlayerKey(const NetworkKeyContext &c, NetworkKeyActions &a, int key, Qt::KeyboardModifiers modifiers,
                      bool repeat)
{
    // Control, Alt and Meta belong to the window's shortcuts.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool press = !repeat;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;

    if (c.panelOpen) {
        if (key != Qt::Key_Escape && key != Qt::Key_C)
            return false;
        if (press)
            a.closePanel();
        return true;
    }
    if (c.endCardShown && (enter || key == Qt::Key_Escape)) {
        if (press) {
            if (enter)
                a.playNextNow();
            else
                a.dismissNextUp();
        }
        return true;
    }
    const int step = (modifiers & Qt::ShiftModifier) ? c.doubleSkipSeconds : c.singleSkipSeconds;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_J:
        a.seekBy(-step);
        a.showControls();
        return true;
    case Qt::Key_Right:
    case Qt::Key_L:
        a.seekBy(step);
        a.showControls();
        return true;
    case Qt::Key_Up:
        a.nudgeVolume(5);
        return true;
    case Qt::Key_Down:
        a.nudgeVolume(-5);
        return true;
    default:
        break;
    }
    // Held keys past this point do nothing; a held Escape stays here.
    if (repeat)
        return key == Qt::Key_Escape;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_K:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        a.togglePlay();
        a.showControls();
        return true;
    case Qt::Key_MediaNext:
        a.nextFile();
        a.showControls();
        return true;
    case Qt::Key_MediaPrevious:
        a.previousFile();
        a.showControls();
        return true;
    case Qt::Key_M:
        a.toggleMute();
        return true;
    case Qt::Key_F:
        a.toggleFullscreen();
        return true;
    case Qt::Key_C:
        a.openPanel();
        return true;
    case Qt::Key_A:
        a.cycleAspect();
        return true;
    case Qt::Key_Escape:
        if (c.windowFullscreen)
            a.leaveFullscreen();
        else
            a.back();
        return true;
    default:
        return false;
    }
}

} // namespace zelvo
