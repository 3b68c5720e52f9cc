import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// A pill at the lower left of the player saying what it is doing.
Rectangle {
    id: chip

    property string text: ""

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16
    radius: 20
    color: PlayerChromePalette.scrimStrong
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        BusyIndicator {
            width: 14
            height: 14
            running: chip.visible
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            text: chip.text
            color: PlayerChromePalette.onScrim
            font.pixelSize: 13
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
            width: Math.min(implicitWidth, chip.parent ? chip.parent.width - 60 : implicitWidth)
        }
    }
}
