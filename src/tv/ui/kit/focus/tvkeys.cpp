#include "tv/ui/kit/focus/tvkeys.h"

#include <QKeyEvent>
#include <algorithm>

namespace zelvo {

bool tvIsOkKey(int key)
{
    return std::find(kTvOkKeys.begin(), kTvOkKeys.end(), key) != kTvOkKeys.end();
}

bool tvIsMenuKey(int key)
{
    return std::find(kTvMenuKeys.begin(), kTvMenuKeys.end(), key) != kTvMenuKeys.end();
}

std::optional<int> tvDigitOf(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    return std::nullopt;
}

bool tvIsBackKey(int key, bool inEditor)
{
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        return true;
    case Qt::Key_Backspace:
        return !inEditor;
    default:
        return false;
    }
}

bool tvIsExitKey(int key)
{
    return key == Qt::Key_Exit;
}

bool tvIsExitKey(const QKeyEvent &event)
{
    return tvIsExitKey(event.key());
}

int tvPageKeyDirection(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_ChannelUp:
        return -1;
    case Qt::Key_PageDown:
    case Qt::Key_ChannelDown:
        return 1;
    default:
        return 0;
    }
}

} // namespace zelvo
