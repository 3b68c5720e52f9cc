/*
 * Turns mouse and touch input into pointer steps with an id and runs the hold on the badge from
 * them. A press on the badge makes that pointer the owner and starts the ring timer; its release
 * or drift goes through _endHold, which stops the ring. If the ring fires first, _complete latches
 * the unlocked state and asks for the unlock. A second timer hides the badge and is restarted by
 * each press and by the end of a failed hold.
 */
#include "ui/player/controls/playerlocklayer.h"

#include <QLineF>
#include <QMouseEvent>
#include <QTouchEvent>

#include <algorithm>

namespace zelvo {

namespace {

// The mouse has no touch point id of its own.
constexpr int kMouseId = -1;

} // namespace

PlayerLockLayer::PlayerLockLayer(QQuickItem *parent) : QQuickItem(parent)
{
    // Qt gives an item only the buttons and touches it accepts; what is left out here would go on
    // to the player beneath.
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
    setAcceptHoverEvents(true);
    connect(&_hideTimer, &ClockTimer::timeout, this, &PlayerLockLayer::_hideFired);
    connect(&_ring, &ClockTimer::timeout, this, &PlayerLockLayer::_complete);
    // The badge shows for a while after locking.
    _hideTimer.start(kRevealMs);
}

// With a screen 800 wide, no insets and a button centred at (760, 40), right is 800 - 760 - 24 =
// 16 and top is 40 - 24 = 16. Items in different windows share no coordinates, so they give none.
std::optional<PlayerLockLayer::Spot> PlayerLockLayer::spotOf(const QQuickItem *button, const QQuickItem *screen,
                                                             const QMarginsF &insets)
{
    if (!button || !screen || button->width() <= 0 || button->height() <= 0 || screen->width() <= 0
        || screen->height() <= 0 || button->window() != screen->window())
        return std::nullopt;
    constexpr double half = 24; // of the 48-pixel badge
    const QPointF centre = screen->mapFromItem(button, QPointF(button->width() / 2, button->height() / 2));
    return Spot{std::max(0.0, screen->width() - insets.right() - centre.x() - half),
                std::max(0.0, centre.y() - insets.top() - half)};
}

QVariant PlayerLockLayer::spotValue(const std::optional<Spot> &spot)
{
    if (!spot)
        return {};
    return QVariantMap{{QStringLiteral("right"), spot->right}, {QStringLiteral("top"), spot->top}};
}

void PlayerLockLayer::setBadge(QQuickItem *badge)
{
    if (_badge == badge)
        return;
    _badge = badge;
    emit badgeChanged();
}

bool PlayerLockLayer::_onBadge(QPointF at) const
{
    return _badge && _badge->contains(_badge->mapFromItem(this, at));
}

void PlayerLockLayer::_reveal()
{
    const bool was = _visible;
    _visible = true;
    _hideTimer.start(kRevealMs);
    if (!was)
        emit stateChanged();
}

void PlayerLockLayer::pointerDown(int id, QPointF at)
{
    const bool onBadge = _onBadge(at);
    _reveal();
    // A hidden badge can be held too: a press on its place reveals it and starts the ring at once.
    // While one pointer holds, a second finger only reveals.
    if (!onBadge || _pointer || _unlocked)
        return;
    _pointer = id;
    _holdOrigin = at;
    _ring.start(kHoldMs);
    emit stateChanged();
}

void PlayerLockLayer::pointerMove(int id, QPointF at)
{
    if (_pointer != id)
        return;
    // Measured from where the hold began, so slow drift adds up. From (100, 100) to (112, 114) is
    // about 18.4 and ends the hold; exactly 18 does not.
    if (QLineF(_holdOrigin, at).length() > kDrift)
        _endHold();
}

void PlayerLockLayer::pointerUp(int id)
{
    // An empty _pointer equals no id, so a release that belongs to no hold is ignored.
    if (_pointer != id)
        return;
    _endHold();
}

void PlayerLockLayer::_endHold()
{
    _pointer.reset();
    _ring.stop();
    // The release after a completed hold also comes here, and must not restart the timer that
    // _complete stopped.
    if (!_unlocked)
        _hideTimer.start(kRevealMs);
    emit stateChanged();
}

// Reached from the ring and from unlockNow. Nothing resets _unlocked, so unlockRequested is
// emitted once in the layer's life.
void PlayerLockLayer::_complete()
{
    if (_unlocked)
        return;
    _unlocked = true;
    _ring.stop();
    _hideTimer.stop();
    emit stateChanged();
    emit unlockRequested();
}

void PlayerLockLayer::_hideFired()
{
    // A finger still on the badge keeps it.
    if (_pointer || !_visible)
        return;
    _visible = false;
    emit stateChanged();
}

void PlayerLockLayer::mousePressEvent(QMouseEvent *event)
{
    pointerDown(kMouseId, event->position());
    event->accept();
}

void PlayerLockLayer::mouseMoveEvent(QMouseEvent *event)
{
    pointerMove(kMouseId, event->position());
    event->accept();
}

void PlayerLockLayer::mouseReleaseEvent(QMouseEvent *event)
{
    pointerUp(kMouseId);
    event->accept();
}

void PlayerLockLayer::touchEvent(QTouchEvent *event)
{
    for (const QEventPoint &point : event->points()) {
        switch (point.state()) {
        case QEventPoint::Pressed:
            pointerDown(point.id(), point.position());
            break;
        case QEventPoint::Updated:
            pointerMove(point.id(), point.position());
            break;
        case QEventPoint::Released:
            pointerUp(point.id());
            break;
        default:
            break;
        }
    }
    // A cancelled touch need not bring a released point; without this the ring would run on and
    // unlock with no finger down.
    if (event->type() == QEvent::TouchCancel && _pointer)
        _endHold();
    event->accept();
}

void PlayerLockLayer::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

} // namespace zelvo
