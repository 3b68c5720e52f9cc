/*
 * Picks the control that an arrow key leads to, and scrolls a focused control into view.
 * neighbour() walks the tab chain, keeps the items that canStop() accepts and hands their scene
 * rectangles to nearest(), which works on geometry alone. reveal() is separate: it climbs from the
 * item through its parents and adjusts each Flickable on the way. The Flickables are reached by
 * class name and property, so no private Qt Quick type is needed.
 */
#include "ui/shell/keyfocus.h"

#include <QQuickItem>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo {

namespace {

// Neighbours that touch or overlap by a hair still count as lying beside.
constexpr qreal kTouch = 2.0;
// A tab chain longer than this is not walked further.
constexpr int kChainLimit = 20000;

QRectF sceneRect(const QQuickItem *item)
{
    // Scene coordinates let items under different parents be compared.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Tests whole edges, not centres, with kTouch as slack. Going Left from an edge at 100, a
// rectangle whose right edge is at 101.5 still counts; one at 103 does not.
bool ahead(const QRectF &from, const QRectF &to, KeyFocus::Direction direction)
{
    switch (direction) {
    case KeyFocus::Direction::Left:
        return to.right() <= from.left() + kTouch;
    case KeyFocus::Direction::Right:
        return to.left() >= from.right() - kTouch;
    case KeyFocus::Direction::Up:
        return to.bottom() <= from.top() + kTouch;
    case KeyFocus::Direction::Down:
        return to.top() >= from.bottom() - kTouch;
    }
    return false;
}

bool horizontal(KeyFocus::Direction direction)
{
    return direction == KeyFocus::Direction::Left || direction == KeyFocus::Direction::Right;
}

// Whether the two overlap across the direction of the move.
bool inBand(const QRectF &from, const QRectF &to, KeyFocus::Direction direction)
{
    // Strictly more than zero: rectangles that merely share an edge line are not in band.
    if (horizontal(direction))
        return std::min(from.bottom(), to.bottom()) - std::max(from.top(), to.top()) > 0;
    return std::min(from.right(), to.right()) - std::max(from.left(), to.left()) > 0;
}

// The free space between the two along the move.
qreal gap(const QRectF &from, const QRectF &to, KeyFocus::Direction direction)
{
    // Can be slightly negative, down to -kTouch, because ahead() lets neighbours overlap by that
    // much.
    switch (direction) {
    case KeyFocus::Direction::Left:
        return from.left() - to.right();
    case KeyFocus::Direction::Right:
        return to.left() - from.right();
    case KeyFocus::Direction::Up:
        return from.top() - to.bottom();
    case KeyFocus::Direction::Down:
        return to.top() - from.bottom();
    }
    return 0;
}

// Moves one axis of a Flickable so that [low, high] (content coordinates)
// lies in its view of the given extent.
qreal revealed(qreal position, qreal extent, qreal low, qreal high, qreal minimum, qreal maximum)
{
    // Moves as little as needed: at position 0 with an extent of 100, an item at 150 to 180 gives
    // 80, so its far edge just fits. An item larger than the view shows its start. The lower clamp
    // bound is at most minimum and the upper at least minimum, so they stay in the order
    // std::clamp requires.
    qreal wanted = position;
    if (high - low > extent || low < position)
        wanted = low;
    else if (high > position + extent)
        wanted = high - extent;
    // The content size of a lazily built list is an estimate: the item's
    // own place wins over it.
    return std::clamp(wanted, std::min(minimum, low), std::max({minimum, maximum, high - extent}));
}

} // namespace

KeyFocus::Direction KeyFocus::opposite(Direction direction)
{
    switch (direction) {
    case Direction::Left:
        return Direction::Right;
    case Direction::Right:
        return Direction::Left;
    case Direction::Up:
        return Direction::Down;
    case Direction::Down:
        return Direction::Up;
    }
    return direction;
}

bool KeyFocus::canStop(const QQuickItem *item, const QQuickItem *from)
{
    return item->window() == from->window() && item->activeFocusOnTab() && item->isVisible() && item->isEnabled()
        && item->width() > 0 && item->height() > 0;
}

int KeyFocus::nearest(const QRectF &from, const QList<QRectF> &candidates, Direction direction)
{
    int best = -1;
    bool bestInBand = false;
    qreal bestPrimary = std::numeric_limits<qreal>::max();
    qreal bestSecondary = std::numeric_limits<qreal>::max();
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF &to = candidates.at(i);
        if (!ahead(from, to, direction))
            continue;
        const bool band = inBand(from, to, direction);
        // Once a candidate in band is held, those outside it are out of the running, however near
        // they are.
        if (bestInBand && !band)
            continue;
        qreal primary = 0;
        qreal secondary = 0;
        if (band) {
            // Beside it: the nearest along the move, then the best aligned.
            primary = gap(from, to, direction);
            secondary = horizontal(direction) ? std::abs(to.center().y() - from.center().y())
                                              : std::abs(to.center().x() - from.center().x());
        } else {
            // Outside the band the distance between centres decides alone; secondary stays 0, so
            // of two equally far the earlier in the list wins.
            const QPointF d = to.center() - from.center();
            primary = std::hypot(d.x(), d.y());
        }
        // After the skip above, a differing band can only mean the first candidate in band, which
        // replaces a diagonal one even when that is nearer: one straight ahead across a gap of 200
        // beats one 20 away at an angle.
        if (band != bestInBand || primary < bestPrimary || (primary == bestPrimary && secondary < bestSecondary)) {
            best = i;
            bestInBand = band;
            bestPrimary = primary;
            bestSecondary = secondary;
        }
    }
    return best;
}

QQuickItem *KeyFocus::neighbour(QQuickItem *from, Direction direction)
{
    if (!from || !from->window())
        return nullptr;
    QList<QQuickItem *> items;
    QList<QRectF> rects;
    // Holding the start from the outset ends the walk when the chain comes round to it; the set
    // also stops a loop that never returns there.
    QSet<QQuickItem *> seen{from};
    QQuickItem *it = from->nextItemInFocusChain(true);
    for (int walked = 0; it && !seen.contains(it) && walked < kChainLimit; ++walked) {
        seen.insert(it);
        if (canStop(it, from)) {
            items.append(it);
            rects.append(sceneRect(it));
        }
        it = it->nextItemInFocusChain(true);
    }
    const int index = nearest(sceneRect(from), rects, direction);
    return index >= 0 ? items.at(index) : nullptr;
}

void KeyFocus::reveal(QQuickItem *item)
{
    if (!item)
        return;
    // The place is measured afresh for each view, after the inner ones have scrolled, so an outer
    // view works with the item's new position.
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        auto *content = view->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        const QRectF place = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        auto real = [view](const char *name) { return view->property(name).toReal(); };
        // A view at both ends at once has nothing to scroll on this axis and is left alone.
        if (!(view->property("atXBeginning").toBool() && view->property("atXEnd").toBool())) {
            const qreal minimum = real("originX") - real("leftMargin");
            const qreal maximum = real("originX") + real("contentWidth") + real("rightMargin") - view->width();
            const qreal x = revealed(real("contentX"), view->width(), place.left(), place.right(), minimum, maximum);
            if (x != real("contentX"))
                view->setProperty("contentX", x);
        }
        if (!(view->property("atYBeginning").toBool() && view->property("atYEnd").toBool())) {
            // The margins widen the range. With originY 0, both margins 10, a content height of
            // 500 and a view height of 200, contentY runs from -10 to 310.
            const qreal minimum = real("originY") - real("topMargin");
            const qreal maximum = real("originY") + real("contentHeight") + real("bottomMargin") - view->height();
            const qreal y = revealed(real("contentY"), view->height(), place.top(), place.bottom(), minimum, maximum);
            if (y != real("contentY"))
                view->setProperty("contentY", y);
        }
    }
}

} // namespace zelvo
