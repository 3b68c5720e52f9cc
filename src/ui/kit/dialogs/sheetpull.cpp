/*
 * Measures how far a drag pulls a vertical scroll view down past its top, and how far it pushes
 * up, without taking events from the view. The event filter turns mouse and touch input into
 * _press, _move and _end. A press inside the view starts tracking; moves then build up either the
 * pull distance or the upward travel, and pulled or raised is emitted once its threshold is
 * passed. _end clears all of it, and also runs before each press and when the content changes.
 */
#include "ui/kit/dialogs/sheetpull.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTouchEvent>
#include <algorithm>
#include <deque>

namespace zelvo {

namespace {

bool isVerticalScrollable(const QQuickItem *item)
{
    if (!item->inherits("QQuickFlickable"))
        return false;
    // Flickable.HorizontalFlick, and horizontal lists, scroll sideways only.
    if (item->property("flickableDirection").toInt() == 1)
        return false;
    // A plain Flickable has no orientation property, so an invalid value counts as vertical.
    const QVariant orientation = item->property("orientation");
    return !orientation.isValid() || orientation.toInt() != Qt::Horizontal;
}

} // namespace

SheetPull::SheetPull(QObject *parent)
    : QObject(parent)
{
    // On the application, ahead of the filters a popup's overlay puts on
    // the window.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

SheetPull::~SheetPull()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void SheetPull::setContent(QQuickItem *content)
{
    if (content == _content)
        return;
    _content = content;
    _end();
    Q_EMIT contentChanged();
}

QQuickItem *SheetPull::scrollableIn(QQuickItem *content)
{
    // The search goes level by level, so the outermost view wins over a list nested deeper, and
    // content itself is tried first.
    std::deque<QQuickItem *> queue;
    if (content)
        queue.push_back(content);
    while (!queue.empty()) {
        QQuickItem *item = queue.front();
        queue.pop_front();
        if (isVerticalScrollable(item))
            return item;
        const auto children = item->childItems();
        queue.insert(queue.end(), children.begin(), children.end());
    }
    return nullptr;
}

bool SheetPull::eventFilter(QObject *watched, QEvent *event)
{
    if (!_content || !_content->window() || watched != _content->window())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Touches come as touch events of their own.
        if (mouse->pointingDevice() && mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen)
            return false;
        // button() names the button that changed and is empty for a move, so moves test the held
        // buttons() instead.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            _press(mouse->scenePosition());
        else if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton))
            _move(mouse->scenePosition());
        else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
            _end();
        return false;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().isEmpty())
            return false;
        // Only the first point is followed; further fingers do not add to the distance.
        const QEventPoint &point = touch->points().constFirst();
        if (event->type() == QEvent::TouchBegin)
            _press(point.scenePosition());
        else
            _move(point.scenePosition());
        return false;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        _end();
        return false;
    default:
        return false;
    }
}

void SheetPull::_press(QPointF scenePos)
{
    _end();
    // The view is looked up again at each press, so one created or replaced since the last press
    // is found.
    QQuickItem *scrollable = scrollableIn(_content);
    if (!scrollable || !scrollable->isVisible())
        return;
    const QRectF area = scrollable->mapRectToScene(QRectF(0, 0, scrollable->width(), scrollable->height()));
    if (!area.contains(scenePos))
        return;
    _scrollable = scrollable;
    _tracking = true;
    _lastY = scenePos.y();
}

void SheetPull::_move(QPointF scenePos)
{
    if (!_tracking || !_scrollable)
        return;
    const qreal dy = scenePos.y() - _lastY;
    // Updated even when the move is not counted, so travel before the view drags is lost on
    // purpose: from 100 to 108 undragged, then to 120 dragging, counts 12 and not 20.
    _lastY = scenePos.y();
    // Counted only once the view itself drags, as its own threshold says;
    // the view has not seen this move yet, so its offset is the one before.
    if (!_scrollable->property("draggingVertically").toBool())
        return;
    // An upward move cancels the pull so far. dy is negative here, so subtracting it makes _raise
    // grow: -5 adds 5.
    if (dy < 0) {
        _setDistance(0);
        _raise -= dy;
        // The flag holds until _end, so raised comes at most once per press even if the drag turns
        // round and climbs again.
        if (!_raisedSent && _raise > kRaiseThreshold) {
            _raisedSent = true;
            Q_EMIT raised();
        }
        return;
    }
    // Any move that is not upward restarts the count, so _raise measures unbroken upward travel.
    _raise = 0;
    // The top of a list can lie at a nonzero originY, so the offset is taken from there. It is
    // negative when the view is already dragged past its top, which is why it is floored at zero
    // below.
    const qreal scrolled = _scrollable->property("contentY").toReal() - _scrollable->property("originY").toReal();
    // The part of the move that the list takes to get back to its top is
    // scrolling, not pull.
    const qreal pull = dy - std::max<qreal>(0, scrolled);
    // With 20 left to scroll, a move of 30 gives a pull of 10, while a move of 15 gives -5 and is
    // all scrolling.
    if (pull <= 0)
        return;
    _setDistance(_distance + pull);
    if (_distance > kThreshold) {
        // Tracking stops before the signal, so pulled cannot repeat in this press; the distance
        // stays as it is until _end.
        _tracking = false;
        Q_EMIT pulled();
    }
}

void SheetPull::_end()
{
    _tracking = false;
    _raise = 0;
    _raisedSent = false;
    _scrollable.clear();
    // Comes last, so handlers of distanceChanged run with the other fields already reset.
    _setDistance(0);
}

void SheetPull::_setDistance(qreal distance)
{
    // qFuzzyCompare compares relative to size and is no use against zero, hence the shift by 1 on
    // both sides. Unchanged distances send no signal.
    if (qFuzzyCompare(distance + 1, _distance + 1))
        return;
    _distance = distance;
    Q_EMIT distanceChanged();
}

} // namespace zelvo
