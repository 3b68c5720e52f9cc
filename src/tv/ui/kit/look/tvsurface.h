#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace zelvo {

// The colour of the surface a control sits on. A panel or card sets
// `TvSurface.color` on its container; read on any item inside, it gives
// the nearest colour set on the item or above it (invalid when none), and
// follows when that colour or the item's place changes.
class TvSurfaceAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit TvSurfaceAttached(QObject *parent);

    QColor color() const;
    void setColor(const QColor &color);

Q_SIGNALS:
    void colorChanged();

private:
    void _followParent();

    QQuickItem *_item = nullptr;
    QPointer<TvSurfaceAttached> _above;
    QColor _own;
    bool _set = false;
};

class TvSurface : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached only")
    QML_ATTACHED(TvSurfaceAttached)
public:
    using QObject::QObject;
    static TvSurfaceAttached *qmlAttachedProperties(QObject *object) { return new TvSurfaceAttached(object); }
    // The nearest set colour at item (invalid when none).
    static QColor of(QQuickItem *item);
};

} // namespace zelvo
