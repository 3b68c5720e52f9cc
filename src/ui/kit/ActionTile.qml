import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One row of an action sheet: an icon, a label, an optional second line,
// and a count at the end.
ItemDelegate {
    id: tile

    property string iconName
    property color iconColor: AppPalette.text
    property color textColor: AppPalette.text
    property string subtitle
    property string trailing

    implicitHeight: subtitle !== "" ? 64 : 52
    leftPadding: 20
    rightPadding: 20
    Accessible.name: text

    contentItem: Row {
        spacing: 16
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: tile.iconName
            size: 22
            color: tile.iconColor
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: tile.availableWidth - 38 - count.width
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: tile.text
                elide: Text.ElideRight
                font.pixelSize: 15
                color: tile.textColor
            }
            Text {
                textFormat: Text.PlainText
                visible: tile.subtitle !== ""
                width: parent.width
                text: tile.subtitle
                elide: Text.ElideRight
                font.pixelSize: 12
                color: AppPalette.textMuted
            }
        }
        Text {
            id: count
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: tile.trailing
            font.pixelSize: 13
            color: AppPalette.textMuted
        }
    }
}
