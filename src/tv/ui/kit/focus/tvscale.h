#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace zelvo {

// Television lengths are design pixels of a 1280-pixel-wide screen. Views
// multiply them by the attached TvScale.factor of their own item (the
// window's width / 1280), in bindings, so that a resize rescales the whole
// interface; an invokable px() would not be re-evaluated.
class TvScaleAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(qreal factor READ factor NOTIFY factorChanged)
public:
    explicit TvScaleAttached(QObject *parent);

    static constexpr qreal kDesignWidth = 1280;

    qreal factor() const { return _factor; }

Q_SIGNALS:
    void factorChanged();

private:
    void _follow(QQuickWindow *window);
    void _update();

    QPointer<QQuickWindow> _window;
    qreal _factor = 1;
};

class TvScale : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached only")
    QML_ATTACHED(TvScaleAttached)
public:
    using QObject::QObject;
    static TvScaleAttached *qmlAttachedProperties(QObject *object) { return new TvScaleAttached(object); }

    // The factor for a window of this width (1 without one).
    static qreal factorFor(qreal width);
};

} // namespace zelvo
