#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The watch of the keyboard dismisser: a tap that no control takes, or a
// drag that starts scrolling a list, takes the keyboard focus out of the
// text field being edited. It sees the window's presses before any item
// does and never takes them (an item above the content, even with a
// passive handler, kept text fields from taking the focus on press).
class DialogsKeyboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The content whose taps and scrolls count.
    Q_PROPERTY(QQuickItem *content READ content WRITE setContent NOTIFY contentChanged)
public:
    explicit DialogsKeyboard(QObject *parent = nullptr);
    ~DialogsKeyboard() override;

    QQuickItem *content() const { return _content; }
    void setContent(QQuickItem *content);

    // Removes the focus of content's window when it lies in a text field.
    Q_INVOKABLE void hide();

Q_SIGNALS:
    void contentChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _press(QPointF scenePos);
    void _release(QPointF scenePos);
    void _unwatch();
    // The item a tap at scenePos is judged against: an open popup there,
    // the content when none is open; null when a popup is open elsewhere
    // (the press outside closes it, and that is all it does).
    QQuickItem *_tapRoot(QPointF scenePos) const;

    QPointer<QQuickItem> _content;
    QList<QMetaObject::Connection> _scrollWatch;
    bool _pressed = false;
    QPointF _pressPos;
    qint64 _pressAt = 0;
};

} // namespace zelvo
