#include "ui/kit/images/backdropglow.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace zelvo {

namespace {

// A circular light centred at an alignment (-1..1 spans the item, beyond
// lies outside it), its radius a share of the shorter side, fading from
// the accent at `opacity` in the centre to nothing at the rim.
void paintLight(QPainter *painter, const QRectF &area, QPointF alignment, double radius,
                const QColor &accent, double opacity)
{
    const QPointF centre(area.center().x() + alignment.x() * area.width() / 2,
                         area.center().y() + alignment.y() * area.height() / 2);
    QRadialGradient gradient(centre, radius * std::min(area.width(), area.height()));
    QColor inner = accent;
    inner.setAlphaF(float(accent.alphaF() * opacity));
    QColor outer = accent;
    outer.setAlpha(0);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    painter->fillRect(area, gradient);
}

} // namespace

BackdropGlow::BackdropGlow(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
}

void BackdropGlow::setBackground(const QColor &colour)
{
    if (colour == _background)
        return;
    _background = colour;
    Q_EMIT backgroundChanged();
    update();
}

void BackdropGlow::setAccent(const QColor &colour)
{
    if (colour == _accent)
        return;
    _accent = colour;
    Q_EMIT accentChanged();
    update();
}

void BackdropGlow::paint(QPainter *painter)
{
    const QRectF area = boundingRect();
    painter->fillRect(area, _background);
    if (area.isEmpty())
        return;
    paintLight(painter, area, QPointF(-0.9, -1.1), 1.3, _accent, 0.16);
    paintLight(painter, area, QPointF(1.1, 1.2), 1.1, _accent, 0.08);
}

} // namespace zelvo
