pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// The listing as cards: 16:9 pictures in a photo folder, poster shapes
// otherwise; the card size comes from the width alone.
GridView {
    id: grid
    objectName: "mediaGrid"

    required property ServerBrowser browser
    signal openRequested(string id)
    signal menuRequested(string id)
    // Bound to photoFolder too: a new listing can change the card shape
    // while the width stays.
    readonly property var metrics: browser.gridMetrics(width, 1, browser.photoFolder)
    readonly property real gap: metrics.spacing

    leftMargin: gap
    rightMargin: gap
    topMargin: gap
    bottomMargin: gap
    cellWidth: metrics.cardWidth + gap
    cellHeight: metrics.cardHeight + gap
    clip: true
    // No cards while hidden: the list shows the listing then.
    model: visible ? browser.entries : null
    // Cards scrolled away are pooled and filled again with the next entry:
    // building a card costs far more than rebinding it.
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}

    delegate: BrowserCard {
        width: grid.cellWidth
        height: grid.cellHeight
        browser: grid.browser
        metrics: grid.metrics
        onOpenRequested: id => grid.openRequested(id)
        onMenuRequested: id => grid.menuRequested(id)
        GridView.onPooled: release()
    }
}
