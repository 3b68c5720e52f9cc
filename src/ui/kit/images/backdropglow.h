#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The "glow" backdrop: the background colour with a soft accent light
// from just beyond the top left corner and a fainter one from beyond the
// bottom right. Painted once per size or colour change into a texture of
// its own, so page repaints never repaint it.
class BackdropGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY backgroundChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged)
public:
    explicit BackdropGlow(QQuickItem *parent = nullptr);

    QColor background() const { return _background; }
    void setBackground(const QColor &colour);
    QColor accent() const { return _accent; }
    void setAccent(const QColor &colour);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void backgroundChanged();
    void accentChanged();

private:
    QColor _background = Qt::black;
    QColor _accent = Qt::transparent;
};

} // namespace zelvo
