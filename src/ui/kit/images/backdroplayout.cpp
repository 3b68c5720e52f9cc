/*
 * Pure functions from sizes, colours and framing values to an asset path, decode widths, an
 * opacity and a rectangle; nothing is kept between calls. Results that depend on view-computed
 * numbers are held within fixed bounds.
 */
#include "ui/kit/images/backdroplayout.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

int clampedRound(double value, int low, int high)
{
    // NaN would pass through std::clamp, and converting it to int is undefined; infinities take
    // the low bound too.
    if (!std::isfinite(value))
        return low;
    return int(std::clamp(std::round(value), double(low), double(high)));
}

// A NaN framing value (never stored, but a view may compute one) reads as
// the neutral value rather than spreading through the geometry.
double clampedOr(double value, double low, double high, double fallback)
{
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

} // namespace

QString BackdropLayout::textureTone(bool dark, const QColor &background)
{
    if (!dark)
        return QStringLiteral("acik");
    return background.rgba() == 0xff000000u ? QStringLiteral("siyah") : QStringLiteral("grafit");
}

QString BackdropLayout::textureOrientation(const QSizeF &window)
{
    return window.width() >= window.height() ? QStringLiteral("yatay") : QStringLiteral("dikey");
}

QString BackdropLayout::textureAsset(bool dark, const QColor &background, const QSizeF &window)
{
    return QStringLiteral(":/qt/qml/Zelvo/Kit/assets/backdrop/doku-%1-%2.jpg")
        .arg(textureTone(dark, background), textureOrientation(window));
}

int BackdropLayout::textureDecodeWidth(double logicalWidth, double pixelRatio)
{
    // A window 1280 wide at ratio 1.5 decodes at 1920; one 4000 wide at ratio 1 stops at 3840.
    return clampedRound(logicalWidth * pixelRatio, 320, 3840);
}

int BackdropLayout::pictureDecodeWidth(double longestLogicalSide, double pixelRatio, double zoom)
{
    return clampedRound(longestLogicalSide * pixelRatio * zoom, 480, 4096);
}

double BackdropLayout::dimOpacity(std::optional<double> dim, bool dark)
{
    if (!dim || std::isnan(*dim))
        return dark ? kAutoDimDark : kAutoDimLight;
    return std::clamp(*dim, kMinDim, kMaxDim);
}

QRectF BackdropLayout::pictureRect(const QSizeF &area, const QSizeF &picture, double x, double y,
                                   double zoom)
{
    if (area.isEmpty())
        return QRectF(QPointF(0, 0), area);
    // An empty size has a side of zero or less, so this also keeps the divisions below off zero.
    const QSizeF source = picture.isEmpty() ? area : picture;
    // The larger ratio leaves no gap on either axis: a 500 x 500 picture in a 1000 x 500 area has
    // ratios 2 and 1, so it is drawn 1000 x 1000 at zoom 1.
    const double cover = std::max(area.width() / source.width(), area.height() / source.height());
    const double z = clampedOr(zoom, 1, 4, 1);
    const QSizeF drawn = source * cover * z;
    // The room is zero or negative, as the drawn picture is at least as large as the area. In the
    // example above, y = 0 puts the top at 0.5 * (500 - 1000) = -250.
    const double left = (clampedOr(x, -1, 1, 0) + 1) / 2 * (area.width() - drawn.width());
    const double top = (clampedOr(y, -1, 1, 0) + 1) / 2 * (area.height() - drawn.height());
    return QRectF(QPointF(left, top), drawn);
}

} // namespace zelvo
