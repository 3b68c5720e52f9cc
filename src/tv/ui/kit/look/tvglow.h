#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The glow under a focused control: a blurred rounded box drawn once per
// corner radius and colour, then stretched as a nine-patch (Qt 6.4 has no
// live blur without shader tools, and a live one would cost every frame).
// QML singleton TvGlow: source(radius, color) is the picture's URL for a
// BorderImage whose borders are border(radius), laid out `spread` outside
// the box on every side.
class TvGlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int spread READ spread CONSTANT)
public:
    static TvGlow *create(QQmlEngine *engine, QJSEngine *);

    // The blur's reach in logical pixels.
    static constexpr int kSpread = 18;
    static int spread() { return kSpread; }

    Q_INVOKABLE static QString source(qreal radius, const QColor &color);
    Q_INVOKABLE static int border(qreal radius);

    // The picture for a whole-pixel radius: (2 × (spread + radius) + 2)
    // square, the box's edge `spread` in from each side. Made once per
    // radius and colour.
    static QImage image(int radius, const QColor &color);

private:
    explicit TvGlow(QObject *parent);
};

} // namespace zelvo
