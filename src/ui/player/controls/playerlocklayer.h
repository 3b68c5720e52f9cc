#pragma once

#include "ui/player/screen/clocktimer.h"

#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvo {

// The layer over a locked player: it takes every pointer event and back
// request, and unlocks only when its badge is held for a second without
// drifting more than 18 pixels. The badge shows for 3 s after the last
// touch. Its timing runs on the player views' clock (playerViewClock).
class PlayerLockLayer : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlayerLockLayerItem)
    // The badge's area (hit testing of a hold).
    Q_PROPERTY(QQuickItem *badge READ badge WRITE setBadge NOTIFY badgeChanged)
    Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY stateChanged)
    Q_PROPERTY(bool holding READ holding NOTIFY stateChanged)
    Q_PROPERTY(bool unlocked READ unlocked NOTIFY stateChanged)
public:
    static constexpr int kHoldMs = 1000;
    static constexpr int kRevealMs = 3000;
    static constexpr double kDrift = 18;

    explicit PlayerLockLayer(QQuickItem *parent = nullptr);

    // Where the badge sits so that it covers a screen's lock button.
    struct Spot {
        double right = 0;
        double top = 0;
        friend bool operator==(const Spot &, const Spot &) = default;
    };
    // From the centre of button in screen's coordinates, less the screen's
    // safe-area insets and half the badge, never negative; none while
    // either item is missing or not laid out yet.
    static std::optional<Spot> spotOf(const QQuickItem *button, const QQuickItem *screen,
                                      const QMarginsF &insets = {});
    // For QML: {right, top}, or undefined.
    static QVariant spotValue(const std::optional<Spot> &spot);

    QQuickItem *badge() const { return _badge; }
    void setBadge(QQuickItem *badge);
    bool badgeVisible() const { return _visible; }
    bool holding() const { return _pointer.has_value(); }
    bool unlocked() const { return _unlocked; }

    // The pointer steps, in the layer's coordinates.
    void pointerDown(int id, QPointF at);
    void pointerMove(int id, QPointF at);
    void pointerUp(int id);
    // A back request: it never leaves, it shows the badge.
    Q_INVOKABLE void backRequest() { _reveal(); }
    // The accessibility action: unlocks at once.
    Q_INVOKABLE void unlockNow() { _complete(); }

Q_SIGNALS:
    void badgeChanged();
    void stateChanged();
    void unlockRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool _onBadge(QPointF at) const;
    void _reveal();
    void _endHold();
    void _complete();
    void _hideFired();

    QPointer<QQuickItem> _badge;
    bool _visible = true;
    bool _unlocked = false;
    std::optional<int> _pointer;
    QPointF _holdOrigin;
    ClockTimer _hideTimer;
    ClockTimer _ring;
};

} // namespace zelvo
