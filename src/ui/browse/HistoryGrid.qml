pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse

// A grid of item cards over rows {itemKey, subtitle, progress?}, in the
// geometry of the browse grids (normal layout). Tiles are made as they
// scroll into view.
GridView {
    id: grid
    // The arrow keys move the focus between the cells, not the current index.
    keyNavigationEnabled: false

    property var rows: []
    property var selectedKeys: []
    property int gridColumns: 0
    property int revision: 0
    // The prefix of each tile's objectName.
    property string tileName: "historyTile:"

    signal tapped(string key)
    signal pressed(string key)

    readonly property var geometry: GridGeometryRules.of(width, height, gridColumns, false)

    clip: true
    model: rows
    leftMargin: geometry.left
    rightMargin: geometry.right
    topMargin: geometry.top
    bottomMargin: geometry.bottom
    cellWidth: (width - geometry.left - geometry.right + geometry.gap) / geometry.columns
    cellHeight: geometry.tileHeight + geometry.gap
    cacheBuffer: Math.max(0, 2 * geometry.tileHeight)
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        interactive: true
        implicitWidth: 8
    }

    delegate: Item {
        id: cell
        required property var modelData
        objectName: grid.tileName + modelData.itemKey
        width: grid.cellWidth
        height: grid.cellHeight

        ItemCard {
            width: grid.geometry.tileWidth
            height: grid.geometry.tileHeight
            itemKey: cell.modelData.itemKey
            decodeWidth: grid.geometry.tileWidth
            progress: cell.modelData.progress ?? -1
            subtitle: cell.modelData.subtitle ?? ""
            selected: grid.selectedKeys.indexOf(cell.modelData.itemKey) >= 0
            revision: grid.revision
            onTapped: grid.tapped(cell.modelData.itemKey)
            onLongPressed: grid.pressed(cell.modelData.itemKey)
        }
    }
}
