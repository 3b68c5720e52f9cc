/*
 * Turns the space of an item grid into a column count and a tile size. The column count is settled
 * first, then the width that fills the row, then the height; in automatic poster grids a low
 * window can raise the count again. The QML wrapper puts the result, the insets and the gap into
 * one map.
 */
#include "ui/browse/gridgeometry.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

GridGeometry GridGeometry::of(double width, double height, int columns, bool liveGrid)
{
    const double w = width - 2 * kInsetH;
    double h = height - kInsetTop - kInsetBottom;
    const bool fixed = columns >= 1;
    int n = 5;
    if (fixed)
        n = std::clamp(columns, 1, 10);
    else if (std::isfinite(w))
        n = std::max(5, int(std::floor(w / 210)));
    // The floor of 8 keeps the width positive when the space is tiny or negative.
    auto widthFor = [w](int count) { return std::max(8.0, (w - (count - 1) * kGap) / count); };
    double tileWidth = widthFor(n);
    if (h < 1)
        h = 1;

    GridGeometry g;
    if (liveGrid) {
        g.tileHeight = std::clamp((h - 16) / 3, 0.62 * tileWidth, 0.95 * tileWidth);
    } else if (!fixed) {
        // For a width of 1300, w is 1280 and n starts at 6 with tiles 206.7 wide. At h 600 that
        // gives 2 rows of 296; a poster 310 high does not fit, so n becomes 7 with tiles 176 by
        // 264.
        const int rows = h / 3 >= 1.3 * tileWidth ? 3 : 2;
        const double rowHeight = (h - (rows - 1) * kGap) / rows;
        // Short, wide windows: add columns until the posters fit the rows,
        // but never below 120 wide.
        while (1.5 * tileWidth > rowHeight) {
            const double next = widthFor(n + 1);
            if (next < 120)
                break;
            ++n;
            tileWidth = next;
        }
        g.tileHeight = 1.5 * tileWidth;
    } else {
        g.tileHeight = 1.5 * tileWidth;
    }
    g.columns = n;
    g.tileWidth = tileWidth;
    return g;
}

QVariantMap GridGeometryRules::of(double width, double height, int columns, bool liveGrid)
{
    const GridGeometry g = GridGeometry::of(width, height, columns, liveGrid);
    return {{QStringLiteral("columns"), g.columns},
            {QStringLiteral("tileWidth"), g.tileWidth},
            {QStringLiteral("tileHeight"), g.tileHeight},
            {QStringLiteral("left"), GridGeometry::kInsetH},
            {QStringLiteral("top"), GridGeometry::kInsetTop},
            {QStringLiteral("right"), GridGeometry::kInsetH},
            {QStringLiteral("bottom"), GridGeometry::kInsetBottom},
            {QStringLiteral("gap"), GridGeometry::kGap}};
}

} // namespace zelvo
