#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace zelvo {

// The arithmetic of the page backdrops: which grain texture suits a palette
// and a window, how large pictures are decoded, where the framed picture
// lies and how strongly it is dimmed.
struct BackdropLayout {
    static constexpr double kAutoDimDark = 0.68;
    static constexpr double kAutoDimLight = 0.74;
    static constexpr double kMinDim = 0.2;
    static constexpr double kMaxDim = 0.9;

    // "acik" for light palettes, "siyah" for dark ones on opaque black,
    // "grafit" for the other dark ones.
    static QString textureTone(bool dark, const QColor &background);
    // "yatay" when the window is at least as wide as tall, else "dikey".
    static QString textureOrientation(const QSizeF &window);
    // The texture asset's resource path, e.g.
    // ":/qt/qml/Zelvo/Kit/assets/backdrop/doku-grafit-yatay.jpg".
    static QString textureAsset(bool dark, const QColor &background, const QSizeF &window);

    // Decode widths, matched to the window and never the file's full size.
    static int textureDecodeWidth(double logicalWidth, double pixelRatio);
    static int pictureDecodeWidth(double longestLogicalSide, double pixelRatio, double zoom);

    // The dimming layer's opacity: the chosen dim within 0.2..0.9, or the
    // automatic one of the palette's brightness when none is chosen.
    static double dimOpacity(std::optional<double> dim, bool dark);

    // Where the picture lies in the area: covering it at zoom 1, `zoom`
    // times that size, its edges at (x + 1) / 2 of the room left over on
    // each axis. An unknown picture size (empty) counts as the area's own.
    static QRectF pictureRect(const QSizeF &area, const QSizeF &picture, double x, double y,
                              double zoom);
};

} // namespace zelvo
