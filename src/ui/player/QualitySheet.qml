pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The quality sheet's content: one row per variant of the shown channel,
// the playing one marked; a tapped row closes the sheet with its index.
PlayerSheetBody {
    id: sheet
    objectName: "qualitySheet"

    property string title
    property var rows: []
    signal closeSheet(var value)

    maxShare: 0.8

    Label {
        objectName: "qualitySheetTitle"
        width: parent ? parent.width : 400
        topPadding: 4
        bottomPadding: 8
        text: sheet.title
        font.pixelSize: 16
        font.weight: Font.DemiBold
        color: AppPalette.text
        elide: Text.ElideRight
    }
    Repeater {
        model: sheet.rows
        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "qualityRow:" + index
            width: parent ? parent.width : 400
            height: 56
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: modelData.marked
            Accessible.name: modelData.title
            background: Rectangle {
                radius: 10
                color: row.modelData.marked ? AppPalette.accentSoft : row.hovered ? AppPalette.surfaceHigh : "transparent"
            }
            contentItem: Row {
                spacing: 12
                KitIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.modelData.marked ? "check_circle" : "radio_unchecked"
                    color: row.modelData.marked ? AppPalette.accent : AppPalette.textMuted
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: row.width - 60
                    Label {
                        objectName: "qualityRowTitle"
                        width: parent.width
                        text: row.modelData.title
                        elide: Text.ElideRight
                        color: AppPalette.text
                        font.weight: row.modelData.marked ? 600 : 400
                    }
                    Label {
                        width: parent.width
                        visible: text !== ""
                        text: row.modelData.subtitle
                        elide: Text.ElideRight
                        color: AppPalette.textMuted
                        font.pixelSize: 12
                    }
                }
            }
            onClicked: sheet.closeSheet(index)
        }
    }
}
