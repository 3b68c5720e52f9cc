#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Pull-down-to-close of a bottom sheet: watches drags on the first
// vertical scrollable view of the sheet's content and adds up how far the
// pointer pulls beyond its top. A pull of more than `threshold` in one
// drag asks to close; a drag towards the end of the list, and the start
// and end of every drag, count again from 0. A drag of more than
// `raiseThreshold` towards the end tells `raised`, once per drag, for the
// sheets that open below their full height.
//
// It watches the window's pointer events before the view sees them and
// never takes them, so the view scrolls (and overshoots) as always.
class SheetPull : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(qreal distance READ distance NOTIFY distanceChanged)
    Q_PROPERTY(qreal threshold READ threshold CONSTANT)
public:
    static constexpr qreal kThreshold = 56;
    static constexpr qreal kRaiseThreshold = 24;

    explicit SheetPull(QObject *parent = nullptr);
    ~SheetPull() override;

    QQuickItem *content() const { return _content; }
    void setContent(QQuickItem *content);
    qreal distance() const { return _distance; }
    qreal threshold() const { return kThreshold; }

    // The content's own scrollable: content itself or its first vertical
    // scrollable descendant, nearest first.
    static QQuickItem *scrollableIn(QQuickItem *content);

Q_SIGNALS:
    void contentChanged();
    void distanceChanged();
    void pulled();
    void raised();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _press(QPointF scenePos);
    void _move(QPointF scenePos);
    void _end();
    void _setDistance(qreal distance);

    QPointer<QQuickItem> _content;
    QPointer<QQuickItem> _scrollable;
    bool _tracking = false;
    qreal _lastY = 0;
    qreal _distance = 0;
    qreal _raise = 0;
    bool _raisedSent = false;
};

} // namespace zelvo
