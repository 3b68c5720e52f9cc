pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One row of a browse section's category list: the accent bar and a
// rounded accent background on the selected row, the pseudo-category's
// icon, the name on one line and the count in tabular figures.
AbstractButton {
    id: tile

    // {id, name, count, icon, pseudo}
    required property var row
    property bool selected: false

    objectName: "browseRow:" + row.id
    implicitHeight: 48
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: row.name
    Accessible.selected: selected
    Accessible.selectable: true

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        radius: 6
        color: tile.selected ? AppPalette.accentContainer
             : tile.down ? AppPalette.accentSoft : tile.hovered ? AppPalette.surfaceHigh : "transparent"
        border.width: tile.visualFocus ? 3 : 0
        border.color: AppPalette.focusRing
    }

    contentItem: Item {
        Rectangle {
            objectName: "browseRowBar"
            x: 6
            width: 3
            height: parent.height - 16
            anchors.verticalCenter: parent.verticalCenter
            radius: 1.5
            color: tile.selected ? AppPalette.accent : "transparent"
        }
        Row {
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 16
            spacing: 10

            KitIcon {
                visible: tile.row.icon !== ""
                name: tile.row.icon
                size: 16
                color: tile.selected ? AppPalette.text : AppPalette.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                objectName: "browseRowName"
                width: parent.width - count.width - parent.spacing * 2 - (tile.row.icon !== "" ? 26 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: tile.row.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                font.weight: tile.selected ? Font.DemiBold : Font.Normal
                color: AppPalette.text
            }
            Text {
                id: count
                textFormat: Text.PlainText
                objectName: "browseRowCount"
                anchors.verticalCenter: parent.verticalCenter
                text: tile.row.count
                font.pixelSize: 12
                color: tile.selected ? AppPalette.text : AppPalette.textMuted
            }
        }
    }
}
