import QtQuick
import Zelvo.Kit

// The backdrop under one page: placed as the page's lowest child, it fills
// the page and moves with it through page transitions. For the "plain"
// kind, and without settings, there is no layer at all and the page's own
// background shows.
Item {
    id: root

    readonly property bool shown: Backdrop.hasSettings && Backdrop.kind !== "plain"
    readonly property Item paint: paintLoader.item as Item

    objectName: "pageBackdrop"
    anchors.fill: parent
    // Below the page's own children, its background included.
    z: -2

    Loader {
        id: paintLoader
        anchors.fill: parent
        active: root.shown
        sourceComponent: BackdropPaint {}
    }
}
