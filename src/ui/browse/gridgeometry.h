#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Column count and tile size of the desktop item grids (browse, My List,
// history). Insets are always left 10, top 6, right 10, bottom 16; rows and
// columns are 8 apart.
struct GridGeometry {
    static constexpr double kInsetH = 10, kInsetTop = 6, kInsetBottom = 16, kGap = 8;

    int columns = 5;
    double tileWidth = 0;
    double tileHeight = 0;

    // width, height: the space the grid gets; columns: the setting
    // "gridCols" (0 or less: automatic); liveGrid: channel tiles.
    static GridGeometry of(double width, double height, int columns, bool liveGrid);
};

// GridGeometry for QML (singleton GridGeometryRules).
class GridGeometryRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {columns, tileWidth, tileHeight, left, top, right, bottom, gap}
    Q_INVOKABLE static QVariantMap of(double width, double height, int columns, bool liveGrid);
};

} // namespace zelvo
