import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The small tag of a saved server reached from outside: a globe and the
// reach in a rounded box bordered in the accent colour.
Rectangle {
    id: tag

    property string text

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 4
    radius: 8
    color: AppPalette.surface
    border.width: 1
    border.color: AppPalette.accent
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "public"
            size: 14
            color: AppPalette.accent
            Accessible.ignored: true
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: tag.text
            font.pixelSize: 13
            font.weight: 600
            color: AppPalette.text
        }
    }
}
