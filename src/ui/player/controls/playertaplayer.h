#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What the tap layer tells: a finished single tap, a double tap; mouse
// tells a mouse from a finger or a pen.
class TapTarget {
public:
    virtual ~TapTarget() = default;
    virtual void onTap(bool mouse, QPointF at) = 0;
    virtual void onDoubleTap(bool mouse, QPointF at) = 0;
};

// The full-size layer over the picture that takes every tap. A single tap
// reaches the screen only once the double-tap time has passed without a
// second one, so a double click never also pauses; a mouse and a finger
// are told apart (the screen treats them differently).
class PlayerTapLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A player screen item that is a TapTarget.
    Q_PROPERTY(QQuickItem *screen READ screen WRITE setScreen NOTIFY screenChanged)
public:
    explicit PlayerTapLayer(QQuickItem *parent = nullptr);

    QQuickItem *screen() const { return _screen; }
    void setScreen(QQuickItem *screen);

    // The last tap's pointer kind and place, in the layer.
    bool tapWasMouse() const { return _tapMouse; }
    QPointF tapAt() const { return _tapAt; }

Q_SIGNALS:
    void screenChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;

private:
    void _down(bool mouse, QPointF at);
    void _up();
    void _double(QPointF at);

    QPointer<QQuickItem> _screen;
    TapTarget *_target = nullptr;
    QTimer _single;
    QElapsedTimer _lastTouchUp;
    QPointF _lastTouchAt;
    bool _tapMouse = true;
    QPointF _tapAt;
    bool _swallowRelease = false;
};

} // namespace zelvo
