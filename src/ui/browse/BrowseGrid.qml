pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse

// The item grid of a browse section: GridGeometryRules decides columns and
// tile size from the space it gets; tiles are made as they scroll into
// view (two tile heights ahead) and carry "<generation>-<item key>", so a
// recompute makes them anew.
GridView {
    id: grid
    objectName: "browseGrid"
    // The arrow keys move the focus between the cells, not the current index.
    keyNavigationEnabled: false

    required property BrowseItems items
    property int generation: 0
    property int gridColumns: 0
    property bool liveGrid: false
    property int revision: 0

    signal opened(string key)
    signal menuAsked(string key)

    readonly property var geometry: GridGeometryRules.of(width, height, gridColumns, liveGrid)
    readonly property real tileWidth: geometry.tileWidth
    readonly property real tileHeight: geometry.tileHeight

    clip: true
    model: items
    leftMargin: geometry.left
    rightMargin: geometry.right
    topMargin: geometry.top
    bottomMargin: geometry.bottom
    cellWidth: (width - geometry.left - geometry.right + geometry.gap) / geometry.columns
    cellHeight: tileHeight + geometry.gap
    cacheBuffer: Math.max(0, 2 * tileHeight)
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        interactive: true
        implicitWidth: 8
    }

    delegate: Item {
        id: cell
        required property string itemKey
        required property string tileKey
        required property real progress
        objectName: "browseTile:" + itemKey
        width: grid.cellWidth
        height: grid.cellHeight

        ItemCard {
            width: grid.tileWidth
            height: grid.tileHeight
            itemKey: cell.itemKey
            decodeWidth: grid.tileWidth
            progress: cell.progress
            revision: grid.revision
            onTapped: grid.opened(cell.itemKey)
            onLongPressed: grid.menuAsked(cell.itemKey)
        }
    }
}
