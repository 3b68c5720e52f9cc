#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include "ui/shell/keyfocus.h"

class QKeyEvent;

namespace zelvo {

// The desktop keyboard model of the root view: Escape and the mouse's back
// button mean "back", and one back step goes, in this order, to a focused
// text field (a key press leaves it), to the adult launch gate (which keeps
// it from the screens below), to an open menu or dialog, and last to the
// nearest navigator, which pops unless its page declines.
//
// Watches its window from the outside: the back button is seen on every
// press without being taken; Escape is taken unless an input method is
// composing text in the focused field.
//
// It also keeps the keyboard's focus model: Enter, Numpad Enter and Select
// press a focused button as Space does; an arrow key that the focused
// control and those around it leave alone moves the focus to the nearest
// control that way (not out of a text field); a control that Tab or an
// arrow focuses is scrolled into view.
class DesktopKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // The root navigator (a StackView); the process-wide one is the last set.
    Q_PROPERTY(QQuickItem *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
public:
    // A page that sets this property to false declines to be popped; its
    // function popDeclined(), when it has one, then runs instead.
    static constexpr const char *kPopGuard = "canPop";

    explicit DesktopKeys(QObject *parent = nullptr);
    ~DesktopKeys() override;

    QQuickWindow *window() const { return _window; }
    void setWindow(QQuickWindow *window);
    QQuickItem *navigator() const { return _navigator; }
    void setNavigator(QQuickItem *navigator);

    // The root navigator of the running root view, for code outside it
    // (the exit confirmation takes its context from here).
    static QQuickItem *rootNavigator();

    // One back step; fromKey for Escape, false for the mouse button.
    void back(bool fromKey);
    // Whether Escape is ours now: not while an input method composes.
    bool escapeEnabled() const;

Q_SIGNALS:
    void windowChanged();
    void navigatorChanged();
    // The navigator to pop; its page did not decline.
    void popRequested(QQuickItem *navigator);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QQuickItem *_focused() const;
    // Delivers the event to the window as if this filter were not there.
    void _deliver(QEvent *event);
    bool _activate(QKeyEvent *key);
    bool _moveFocus(QKeyEvent *key);
    QObject *_topPopup() const;
    QQuickItem *_nearestNavigator(QQuickItem *context) const;

    QPointer<QQuickWindow> _window;
    QPointer<QQuickItem> _navigator;
    bool _delivering = false;
    // The Enter key whose press went to a button as Space, until released.
    int _activating = 0;
    // The focus moves of the arrow keys in one line, the latest last.
    struct Move {
        QPointer<QQuickItem> from;
        QPointer<QQuickItem> to;
        KeyFocus::Direction direction;
    };
    QList<Move> _moves;
};

} // namespace zelvo
