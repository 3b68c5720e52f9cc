#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "player/picturefit.h"

namespace zelvo {

// The screen's safe-area insets on the edges a tile touches.
QMarginsF multiviewTileInsets(const QRectF &unitRect, const QMarginsF &viewInsets);
// Where a tile's label row may sit: inside the picture fitted whole, inside
// the safe area, or the whole tile, whichever first holds a 166 x 48 row.
QRectF multiviewOverlayArea(const QSizeF &size, const QMarginsF &insets,
                            std::optional<QSizeF> videoSize = std::nullopt);
// The size of the picture a tile shows, for placing its label row: the
// stream's own size when fitted whole, the forced ratio, or the whole tile
// when the picture fills it; none while the stream has no size yet.
std::optional<QSizeF> multiviewPictureSize(VideoAspect aspect, const QSizeF &stream, const QSizeF &tile);
// A unit rectangle in a tile area of W x H, inner edges moved 1 px inwards
// so that neighbouring tiles are 2 px apart.
QRectF multiviewTilePlacement(const QRectF &unitRect, const QSizeF &area);
// The card under the pointer while a tile of that width is dragged.
QSizeF multiviewDragCard(double tileWidth);

// A press becomes a tile drag only past the touch slop, mouse included, so
// that clicks with a little hand movement stay clicks.
inline constexpr double kTileDragSlop = 18;
inline bool multiviewDragAccepted(const QPointF &down, const QPointF &now)
{
    const QPointF d = now - down;
    return d.x() * d.x() + d.y() * d.y() > kTileDragSlop * kTileDragSlop;
}

} // namespace zelvo
