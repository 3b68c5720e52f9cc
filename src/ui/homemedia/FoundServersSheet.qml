pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The servers a scan found that are not saved yet, one row each; a tap
// closes the sheet with the row's index.
Column {
    id: sheet
    objectName: "foundServersSheet"

    property var rows: []
    signal closeSheet(var value)

    width: parent ? parent.width : 560
    bottomPadding: 12

    Label {
        objectName: "foundServersTitle"
        leftPadding: 16
        rightPadding: 16
        bottomPadding: 8
        width: parent.width
        text: L10n.pick("Servers Found", "Bulunan Sunucular") + " (" + sheet.rows.length + ")"
        font.pixelSize: 16
        font.weight: 600
        color: AppPalette.text
    }
    ScrollMoreHint {
        width: parent.width
        height: implicitHeight
        list: list
        ListView {
            id: list
            anchors.fill: parent
            implicitHeight: Math.min(contentHeight, (Window.window ? Window.window.height : 760) * 0.8 - 60)
            interactive: contentHeight > height
            clip: true
            model: sheet.rows
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "found" + index
                width: list.width
                height: 64
                Accessible.name: modelData.title
                contentItem: Row {
                    spacing: 16
                    KitIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.modelData.icon
                        color: AppPalette.accent
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.width - 110
                        Label {
                            objectName: "foundTitle" + row.index
                            width: parent.width
                            text: row.modelData.title
                            elide: Text.ElideRight
                            color: AppPalette.text
                        }
                        Label {
                            objectName: "foundLine" + row.index
                            width: parent.width
                            text: row.modelData.line
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: AppPalette.textMuted
                        }
                    }
                    KitIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.modelData.actionIcon
                        Accessible.name: row.modelData.actionLabel
                    }
                }
                onClicked: sheet.closeSheet(index)
            }
        }
    }
}
