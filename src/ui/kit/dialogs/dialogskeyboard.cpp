/*
 * Follows presses in the content's window through a filter on the application and clears the text
 * focus after a plain tap or once a scroll drag starts. _press notes place and time and connects
 * to the views under the point; _release decides whether the press was a tap and whether a control
 * claims it. Both ask _tapRoot which item tree counts. Each event is passed on, so the controls
 * work as usual.
 */
#include "ui/kit/dialogs/dialogskeyboard.h"

#include "ui/kit/dialogs/dialogshost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTouchEvent>

namespace zelvo {

namespace {

// A press held longer than this is a long press, not a tap.
constexpr qint64 kLongPressMs = 800;

// Looks only at direct children of the window's root item; null when there is no overlay among
// them.
QQuickItem *overlayOf(QQuickWindow *window)
{
    const auto children = window->contentItem()->childItems();
    for (QQuickItem *child : children) {
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

} // namespace

DialogsKeyboard::DialogsKeyboard(QObject *parent)
    : QObject(parent)
{
    // On the application, so that presses are seen before a popup's
    // overlay filters the window's events.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

DialogsKeyboard::~DialogsKeyboard()
{
    _unwatch();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void DialogsKeyboard::setContent(QQuickItem *content)
{
    if (content == _content)
        return;
    _content = content;
    // The connections were made for views under the old content and must not clear focus on behalf
    // of the new one.
    _unwatch();
    Q_EMIT contentChanged();
}

void DialogsKeyboard::hide()
{
    if (_content && _content->window())
        DialogsHost::clearTextFocus(_content->window()->activeFocusItem());
}

bool DialogsKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    // An application filter sees the events of every object, so anything not sent to the content's
    // own window is passed over.
    if (!_content || !_content->window() || watched != _content->window())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Mouse events from a touch screen are doubles of touch events handled below; counting
        // both would judge one tap twice.
        if (mouse->button() != Qt::LeftButton
            || (mouse->pointingDevice()
                && mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen))
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            _press(mouse->scenePosition());
        else
            _release(mouse->scenePosition());
        return false;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        // Only a single finger can make a tap or a watched drag.
        if (touch->points().size() != 1)
            return false;
        if (event->type() == QEvent::TouchBegin)
            _press(touch->points().constFirst().scenePosition());
        else
            _release(touch->points().constFirst().scenePosition());
        return false;
    }
    default:
        return false;
    }
}

void DialogsKeyboard::_press(QPointF scenePos)
{
    // Connections from the previous press last until here, as _release does not drop them.
    _unwatch();
    _pressed = true;
    _pressPos = scenePos;
    _pressAt = QDateTime::currentMSecsSinceEpoch();
    QQuickItem *root = _tapRoot(scenePos);
    if (!root)
        return;
    const QPointF local = root->mapFromScene(scenePos);
    // Only a drag scrolls starts these; scrolls by code leave the focus.
    const QList<QObject *> views = DialogsHost::scrollablesAt(root, local.x(), local.y());
    for (QObject *view : views) {
        // The signal is connected by name because the view is known only as a QObject; the check
        // above skips views that lack it.
        if (view->metaObject()->indexOfSignal("dragStarted()") >= 0)
            _scrollWatch.append(connect(view, SIGNAL(dragStarted()), this, SLOT(hide())));
    }
}

void DialogsKeyboard::_release(QPointF scenePos)
{
    // A release whose press was not seen here is no tap.
    if (!_pressed)
        return;
    _pressed = false;
    // The distance is the sum of both axes: with a limit of 10, a shift of 6 across and 5 down
    // makes 11 and is no tap, while exactly 10 still is.
    const qreal slop = QGuiApplication::styleHints()->startDragDistance();
    if ((scenePos - _pressPos).manhattanLength() > slop
        || QDateTime::currentMSecsSinceEpoch() - _pressAt > kLongPressMs)
        return;
    // The press point is judged, not the release point, so a small slide cannot move the tap onto
    // a neighbouring control.
    QQuickItem *root = _tapRoot(_pressPos);
    if (!root)
        return;
    const QPointF local = root->mapFromScene(_pressPos);
    if (!DialogsHost::claimsTap(root, local.x(), local.y()))
        hide();
}

void DialogsKeyboard::_unwatch()
{
    for (const QMetaObject::Connection &connection : std::as_const(_scrollWatch))
        disconnect(connection);
    _scrollWatch.clear();
}

QQuickItem *DialogsKeyboard::_tapRoot(QPointF scenePos) const
{
    QQuickItem *overlay = overlayOf(_content->window());
    if (overlay && overlay->isVisible() && !overlay->childItems().isEmpty()) {
        const QPointF local = overlay->mapFromScene(scenePos);
        QQuickItem *hit = overlay->childAt(local.x(), local.y());
        // The dim behind a modal popup is a child of the overlay too.
        if (hit && hit->inherits("QQuickPopupItem"))
            return overlay;
        // The point hit no popup. If one is visible elsewhere the tap has no root; if all are
        // hidden, the content is tried below.
        bool anyOpen = false;
        const auto children = overlay->childItems();
        for (QQuickItem *child : children)
            anyOpen = anyOpen || (child->inherits("QQuickPopupItem") && child->isVisible());
        if (anyOpen)
            return nullptr;
    }
    // The content's bounds are mapped to the scene, so a tap beside the content gives null and
    // leaves the focus alone.
    const QRectF area = _content->mapRectToScene(QRectF(0, 0, _content->width(), _content->height()));
    return area.contains(scenePos) ? _content.data() : nullptr;
}

} // namespace zelvo
