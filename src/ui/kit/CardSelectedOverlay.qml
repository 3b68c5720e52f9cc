import QtQuick
import Zelvo.Kit

// Covers a selected card: the scrim at 45 %, an accent border and a check
// circle in the middle.
Item {
    objectName: "cardSelected"

    property real iconSize: 26

    anchors.fill: parent
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(AppPalette.scrim.r, AppPalette.scrim.g, AppPalette.scrim.b, 0.45 * AppPalette.scrim.a)
        border.width: 3
        border.color: AppPalette.accent
    }
    KitIcon {
        anchors.centerIn: parent
        name: "check_circle"
        size: parent.iconSize
        color: AppPalette.onScrim
    }
}
