#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQuickItem;

namespace zelvo {

class TvFocusItem;

// TvFocus.group: true marks an item as a focus group (a column, a row of
// actions, a keypad, a dialog, a page): an arrow looks for the next control
// in the nearest group first, then in the group around it, and so on up to
// the control's TvRoute, never beyond it.
class TvFocusAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool group READ group WRITE setGroup NOTIFY groupChanged)
public:
    using QObject::QObject;
    bool group() const { return _group; }
    void setGroup(bool group);

Q_SIGNALS:
    void groupChanged();

private:
    bool _group = false;
};

class TvFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached only")
    QML_ATTACHED(TvFocusAttached)
public:
    using QObject::QObject;
    static TvFocusAttached *qmlAttachedProperties(QObject *object) { return new TvFocusAttached(object); }
};

// Directions are Qt's arrow keys (Qt::Key_Left, Key_Right, Key_Up, Key_Down);
// where a move goes up or down, the page keys (Page Up/Down, Channel Up/Down)
// may stand for Up and Down.

// The nearest TvFocusItem at or above item (null when none).
TvFocusItem *tvFocusItemOf(QQuickItem *item);
bool tvIsFocusGroup(const QQuickItem *item);
// The control an arrow would move to from from: the nearest visible,
// enabled TvFocusItem wholly past from's edge in that direction, in the
// nearest group that has one (only from's own group when !widen); those
// overlapping from's extent across the direction first, then by the
// distance between the edges, then between the centres. Null when none.
TvFocusItem *tvFocusTarget(QQuickItem *from, int direction, bool widen = true);
// Moves the focus there; false when there is nowhere to go.
bool tvMoveFocus(QQuickItem *from, int direction, bool widen = true);
// Tab and Backtab: the next (previous) control of from's route in reading
// order, wrapping round.
bool tvStepFocus(QQuickItem *from, bool forward);
// Up to 10 moves inside the focused control's group, one event-loop turn
// apart, stopping at the first that cannot move or leaves the focus where
// it was (page keys move about ten rows). from: the control to start at,
// or any item of the window to start at its focused control.
void tvJumpFocus(QQuickItem *from, int direction);
// Gives item the focus after the next frame, if it is still shown then.
void tvFocusAfterFrame(QQuickItem *item);
// Runs then once after the window of item shows its next frame, unless item
// has gone by then.
void tvAfterNextFrame(QQuickItem *item, std::function<void()> then);

// The same for QML (singleton TvFocusNav).
class TvFocusNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static bool move(QQuickItem *from, int direction) { return tvMoveFocus(from, direction); }
    Q_INVOKABLE static void jump(QQuickItem *from, int direction) { tvJumpFocus(from, direction); }
    Q_INVOKABLE static void focusAfterFrame(QQuickItem *item) { tvFocusAfterFrame(item); }
};

} // namespace zelvo
