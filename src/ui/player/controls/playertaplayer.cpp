/*
 * Tells single from double taps over the player and passes them to the screen. A release only
 * starts a timer of the system's double-click interval; the tap is delivered when it runs out, and
 * a second tap in time stops it and delivers a double tap instead. For the mouse Qt reports the
 * double click, while for touch it is worked out here from time and distance.
 */
#include "ui/player/controls/playertaplayer.h"


#include <QGuiApplication>
#include <QStyleHints>

namespace zelvo {

PlayerTapLayer::PlayerTapLayer(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    _single.setSingleShot(true);
    connect(&_single, &QTimer::timeout, this, [this] {
        if (_screen && _target)
            _target->onTap(_tapMouse, _tapAt);
    });
}

void PlayerTapLayer::setScreen(QQuickItem *screen)
{
    if (_screen == screen)
        return;
    _screen = screen;
    // An item that is no TapTarget still gets the focus, but its taps are delivered to nobody.
    _target = dynamic_cast<TapTarget *>(screen);
    emit screenChanged();
}

void PlayerTapLayer::_down(bool mouse, QPointF at)
{
    _tapMouse = mouse;
    _tapAt = at;
    if (_screen)
        _screen->forceActiveFocus();
}

void PlayerTapLayer::_up()
{
    _single.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void PlayerTapLayer::_double(QPointF at)
{
    _single.stop();
    if (_screen && _target)
        _target->onDoubleTap(_tapMouse, at);
}

void PlayerTapLayer::mousePressEvent(QMouseEvent *event)
{
    _down(true, event->position());
    event->accept();
}

void PlayerTapLayer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Qt sends press, release, double click, release. The last release would start the timer again
    // and add a single tap after the double one.
    if (std::exchange(_swallowRelease, false))
        return;
    _up();
}

void PlayerTapLayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    _tapMouse = true;
    _swallowRelease = true;
    _double(event->position());
}

void PlayerTapLayer::touchEvent(QTouchEvent *event)
{
    event->accept();
    if (event->points().isEmpty())
        return;
    const QPointF at = event->points().first().position();
    if (event->type() == QEvent::TouchBegin) {
        _down(false, at);
        return;
    }
    if (event->type() != QEvent::TouchEnd)
        return;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // With a drag distance of 10, the second touch must end less than 40 pixels from the first,
    // counted as the sum of both axes.
    const int distance = QGuiApplication::styleHints()->startDragDistance() * 4;
    const bool second = _lastTouchUp.isValid() && _lastTouchUp.elapsed() < interval
                        && (at - _lastTouchAt).manhattanLength() < distance && _single.isActive();
    if (second) {
        // Forgets the pair, so a quick third tap begins a new single tap rather than another
        // double.
        _lastTouchUp.invalidate();
        _double(at);
        return;
    }
    _lastTouchUp.start();
    _lastTouchAt = at;
    _up();
}

} // namespace zelvo
