#pragma once

#include <QRectF>

class QQuickItem;

namespace zelvo {

// Keyboard focus moves of the desktop: the arrow keys move the focus to the
// nearest focusable control in their direction, and a control that takes
// the focus from the keyboard is scrolled into view in every list around it.
class KeyFocus {
public:
    enum class Direction { Left, Right, Up, Down };

    // The control that an arrow key in that direction moves the focus to
    // from `from`, or null when there is none. Candidates are the visible,
    // enabled stops of the tab chain that `from` lies in (a popup keeps its
    // own chain); one that overlaps `from` across the direction comes
    // before one that does not, then the nearest.
    static QQuickItem *neighbour(QQuickItem *from, Direction direction);

    // Which of the scene rectangles lies nearest to `from` in that
    // direction (its index), or -1 when none lies that way.
    static int nearest(const QRectF &from, const QList<QRectF> &candidates, Direction direction);

    static Direction opposite(Direction direction);

    // Whether the item can take the focus from an arrow key pressed on
    // `from`: a visible, enabled stop of the tab chain in the same window.
    static bool canStop(const QQuickItem *item, const QQuickItem *from);

    // Scrolls each Flickable that holds the item so that the item is in its
    // view (the innermost first); a view the item is already in stays.
    static void reveal(QQuickItem *item);
};

} // namespace zelvo
