import QtQuick
import Zelvo.Kit

// A thin running line while the catalogue loads from its cache or
// refreshes; it takes no space at any other time.
Item {
    id: strip
    objectName: "refreshStrip"

    readonly property bool running: CatalogViews.busy

    visible: running
    implicitHeight: running ? 2 : 0
    clip: true

    Rectangle {
        id: runner
        width: strip.width * 0.3
        height: 2
        color: AppPalette.accent

        NumberAnimation on x {
            running: strip.running
            loops: Animation.Infinite
            from: -runner.width
            to: strip.width
            duration: 1400
            easing.type: Easing.InOutQuad
        }
    }
}
