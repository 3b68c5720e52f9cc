pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Titles

// A bottom sheet of the title pages: a title line and rows ({value, label,
// icon, key, iconColor}); a row closes the sheet with its value.
Item {
    id: sheet
    objectName: "titleSheet"

    property string title
    property var rows: []
    signal closeSheet(var value)

    implicitWidth: 640
    implicitHeight: Math.min(column.implicitHeight + 16, 560)

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: parent.width

            Label {
                objectName: "titleSheetTitle"
                visible: text !== ""
                width: parent.width
                leftPadding: 20
                rightPadding: 20
                bottomPadding: 8
                text: sheet.title
                color: AppPalette.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Repeater {
                model: sheet.rows
                delegate: ItemDelegate {
                    id: entry
                    required property var modelData
                    objectName: String(entry.modelData.key ?? "")
                    width: column.width
                    height: 52
                    leftPadding: 20
                    text: entry.modelData.label
                    Accessible.name: entry.modelData.label
                    contentItem: Row {
                        spacing: 16
                        KitIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: entry.modelData.icon ?? ""
                            color: entry.modelData.iconColor ?? AppPalette.text
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.modelData.label
                            color: AppPalette.text
                            font.pixelSize: 15
                        }
                    }
                    onClicked: sheet.closeSheet(entry.modelData.value)
                }
            }
        }
    }
}
