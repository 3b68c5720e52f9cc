#include "ui/player/playerkeys.h"

namespace zelvo {

bool playerKey(const PlayerKeyContext &c, PlayerKeyActions &a, int key, Qt::KeyboardModifiers modifiers,
               bool repeat)
{
    // Shift picks the long skip; anything else held leaves the key to the
    // rest of the interface (shortcuts of the window).
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool press = !repeat;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;

    if (c.listOpen) {
        if (key == Qt::Key_Escape || (key == Qt::Key_C && !c.editing)) {
            if (press)
                a.closeList();
            return true;
        }
        return false;
    }
    if (c.nextUpShown && (enter || key == Qt::Key_Escape)) {
        if (press) {
            if (enter)
                a.playNext();
            else
                a.dismissNextUp();
        }
        return true;
    }
    if (key == Qt::Key_C) {
        if (press)
            a.openList();
        return true;
    }
    const int step = (modifiers & Qt::ShiftModifier) ? c.doubleSkipSeconds : c.singleSkipSeconds;
    if (!c.live) {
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
        case Qt::Key_N:
        case Qt::Key_MediaNext:
        case Qt::Key_P:
        case Qt::Key_MediaPrevious:
            if (press && c.episodeSpot)
                a.goEpisode(key == Qt::Key_N || key == Qt::Key_MediaNext ? 1 : -1);
            return c.episodeSpot;
        case Qt::Key_Up:
            a.nudgeVolume(5);
            return true;
        case Qt::Key_Down:
            a.nudgeVolume(-5);
            return true;
        default:
            break;
        }
    } else {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_ChannelUp:
            if (press)
                a.zap(-1);
            return true;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
        case Qt::Key_ChannelDown:
            if (press)
                a.zap(1);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            return true;
        default:
            break;
        }
    }
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_K:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        if (!press)
            return false;
        a.playPause();
        a.showControls();
        return true;
    case Qt::Key_M:
        if (!press)
            return false;
        a.toggleMute();
        return true;
    case Qt::Key_F:
        if (!press)
            return false;
        a.toggleFullscreen();
        return true;
    case Qt::Key_A:
        if (!press)
            return false;
        a.cycleAspect();
        return true;
    case Qt::Key_Escape:
        if (press) {
            if (c.windowFullscreen)
                a.leaveFullscreen();
            else
                a.back();
        }
        return true;
    default:
        return false;
    }
}

} // namespace zelvo
