#pragma once

#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The behaviour under every focusable television control (TvFocusable.qml
// draws the look): what OK, a long press and Menu do, the focus trace, and
// scrolling itself into view when it takes the focus. Its objectName is its
// view key, which the focus trace names.
//
// selectable: OK (key-down and every repeat, through the route) and a tap
// emit activated(). longPressable: the control takes OK and Menu itself,
// first: a short OK emits activated() on its release, a held OK emits
// longPressed() once at its first repeat and nothing on release (X11's
// release/press repeat pairs and press-only repeats alike); Menu emits
// longPressed() on key-down only. A key-up whose key-down went elsewhere
// does nothing. With the mouse: a tap is activate(); a right click or a
// press held past the platform's hold time emits longPressed().
// autofocus: takes the focus the first time it is shown.
class TvFocusItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool selectable READ selectable WRITE setSelectable NOTIFY selectableChanged)
    Q_PROPERTY(bool longPressable READ longPressable WRITE setLongPressable NOTIFY longPressableChanged)
    Q_PROPERTY(bool autofocus READ autofocus WRITE setAutofocus NOTIFY autofocusChanged)
    Q_PROPERTY(bool focused READ focused NOTIFY focusedChanged)
    Q_PROPERTY(bool okPressed READ okPressed NOTIFY okPressedChanged)
public:
    explicit TvFocusItem(QQuickItem *parent = nullptr);
    ~TvFocusItem() override;

    bool selectable() const { return _selectable; }
    void setSelectable(bool selectable);
    bool longPressable() const { return _longPressable; }
    void setLongPressable(bool longPressable);
    bool autofocus() const { return _autofocus; }
    void setAutofocus(bool autofocus);
    bool focused() const { return hasActiveFocus(); }
    bool okPressed() const { return _okDown; }

    // As OK: activated() when selectable and enabled.
    Q_INVOKABLE void activate();
    // Scrolls every enclosing Flickable so that the control's centre is in
    // the middle of its view.
    Q_INVOKABLE void reveal();

Q_SIGNALS:
    void activated();
    void longPressed();
    void selectableChanged();
    void longPressableChanged();
    void autofocusChanged();
    void focusedChanged();
    void okPressedChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    void _setOkDown(bool down);
    void _okRepeat();
    void _takeAutofocus();
    void _reveal(int tries);
    QString _traceName() const;

    bool _selectable = false;
    bool _longPressable = false;
    bool _autofocus = false;
    bool _okDown = false;
    bool _longFired = false;
    bool _autofocusDone = false;
    QTimer _hold;
    bool _holdFired = false;
};

} // namespace zelvo
