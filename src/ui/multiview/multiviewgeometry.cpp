/*
 * Pure geometry for multiview tiles, with no state of its own. Layouts arrive as unit rectangles
 * from 0 to 1 and are turned into pixels here; the 0.001 and 0.999 limits absorb rounding when
 * testing whether a tile touches an outer edge.
 */
#include "ui/multiview/multiviewgeometry.h"

#include <algorithm>

namespace zelvo {

QMarginsF multiviewTileInsets(const QRectF &r, const QMarginsF &view)
{
    return QMarginsF(r.left() <= 0.001 ? view.left() : 0, r.top() <= 0.001 ? view.top() : 0,
                     r.right() >= 0.999 ? view.right() : 0, r.bottom() >= 0.999 ? view.bottom() : 0);
}

QRectF multiviewOverlayArea(const QSizeF &size, const QMarginsF &insets, std::optional<QSizeF> videoSize)
{
    const QRectF full(QPointF(0, 0), size);
    QSizeF v(16, 9);
    if (videoSize && videoSize->width() > 0 && videoSize->height() > 0)
        v = *videoSize;
    // The smaller factor fits the whole picture in the tile. Without a usable video size, 16:9 is
    // assumed.
    const double scale = std::min(size.width() / v.width(), size.height() / v.height());
    QRectF picture(0, 0, v.width() * scale, v.height() * scale);
    picture.moveCenter(full.center());
    const QRectF safe = full.marginsRemoved(insets);
    const QMarginsF shrink(2, 2, 2, 2);
    // In a 300 x 100 tile without insets, a 4:3 picture is about 133 wide and too narrow for the
    // row, so the safe area wins with 296 x 96.
    for (const QRectF &candidate : {picture.intersected(safe), safe, full}) {
        const QRectF area = candidate.marginsRemoved(shrink);
        if (area.width() >= 166 && area.height() >= 48)
            return area;
    }
    return full;
}

std::optional<QSizeF> multiviewPictureSize(VideoAspect aspect, const QSizeF &stream, const QSizeF &tile)
{
    if (aspect == VideoAspect::fill || aspect == VideoAspect::stretch)
        return tile;
    // Only the proportion matters to the fit, so a height of 1 is enough.
    if (const auto ratio = VideoAspectFit::forcedRatio(aspect))
        return QSizeF(*ratio, 1);
    if (stream.width() > 0 && stream.height() > 0)
        return stream;
    return std::nullopt;
}

QRectF multiviewTilePlacement(const QRectF &r, const QSizeF &area)
{
    const double w = area.width(), h = area.height();
    // With a width of 1000 split at 0.5, the left tile ends at 499 and the right one starts at
    // 501.
    const double left = r.left() * w + (r.left() > 0 ? 1 : 0);
    const double top = r.top() * h + (r.top() > 0 ? 1 : 0);
    const double right = r.right() * w - (r.right() < 0.999 ? 1 : 0);
    const double bottom = r.bottom() * h - (r.bottom() < 0.999 ? 1 : 0);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QSizeF multiviewDragCard(double tileWidth)
{
    const double w = std::clamp(tileWidth * 0.5, 120.0, 260.0);
    return QSizeF(w, w * 9 / 16);
}

} // namespace zelvo
