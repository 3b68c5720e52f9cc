import QtQuick
import Zelvo.Kit

// A watched item's mark on its poster: a filled check circle of `size` on
// a scrim circle; decorative.
Rectangle {
    objectName: "watchedBadge"

    property real size: 14

    implicitWidth: size * 1.4
    implicitHeight: size * 1.4
    radius: width / 2
    color: AppPalette.scrim
    Accessible.ignored: true

    KitIcon {
        anchors.centerIn: parent
        name: "check_circle"
        size: parent.size
        color: AppPalette.onScrim
    }
}
