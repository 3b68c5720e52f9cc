pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// The listing as cards: 16:9 pictures in a photo folder, poster shapes
// otherwise; the card size comes from the width alone. A table of the
// grid's columns, since TableView fills the cards that scroll away with the
// next row's entries where GridView builds new ones.
TableView {
    id: grid
    objectName: "mediaGrid"

    required property ServerBrowser browser
    signal openRequested(string id)
    signal menuRequested(string id)
    // Bound to photoFolder too: a new listing can change the card shape
    // while the width stays.
    readonly property var metrics: browser.gridMetrics(width, 1, browser.photoFolder)
    readonly property real gap: metrics.spacing
    readonly property real cellWidth: metrics.cardWidth + gap
    readonly property real cellHeight: metrics.cardHeight + gap

    leftMargin: gap
    topMargin: gap
    bottomMargin: gap
    flickableDirection: Flickable.VerticalFlick
    columnWidthProvider: () => grid.cellWidth
    rowHeightProvider: () => grid.cellHeight
    onCellWidthChanged: layOutNow()
    onCellHeightChanged: layOutNow()
    clip: true
    // No cards while hidden: the list shows the listing then.
    model: visible ? cells : null
    ScrollBar.vertical: ScrollBar {}

    GridCells {
        id: cells
        source: grid.browser.entries
        columns: grid.metrics.columns
        // The cards of a new listing at once, as GridView made them:
        // TableView would build them only with the next frame.
        onReshaped: grid.layOutNow()
    }
    onModelChanged: layOutNow()

    function layOutNow() {
        if (model)
            forceLayout()
    }

    delegate: BrowserCard {
        browser: grid.browser
        metrics: grid.metrics
        onOpenRequested: id => grid.openRequested(id)
        onMenuRequested: id => grid.menuRequested(id)
        TableView.onPooled: release()
        TableView.onReused: reuse()
    }
}
