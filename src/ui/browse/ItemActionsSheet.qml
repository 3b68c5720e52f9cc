pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse

// The content of the item action sheet: the item's name, then its tiles
// (ItemActionRules.sheetOf). A tile closes the sheet with its id.
Item {
    id: sheet
    objectName: "itemActionsSheet"

    property var plan: ({})
    signal closeSheet(var value)

    implicitWidth: 640
    implicitHeight: header.height + hint.implicitHeight + 8

    Text {
        id: header
        textFormat: Text.PlainText
        objectName: "itemActionsName"
        x: 20
        width: parent.width - 40
        text: sheet.plan.name ?? ""
        font.pixelSize: 16
        font.weight: 600
        color: AppPalette.text
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        bottomPadding: 8
    }

    ScrollMoreHint {
        id: hint
        y: header.height
        width: parent.width
        height: Math.min(implicitHeight, sheet.height - header.height)
        list: tiles

        ListView {
            id: tiles
            // The arrow keys move the focus between the cells, not the current index.
            keyNavigationEnabled: false
            anchors.fill: parent
            implicitHeight: contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.plan.tiles ?? []
            delegate: ActionTile {
                required property var modelData
                objectName: "itemAction:" + modelData.id
                width: ListView.view.width
                text: modelData.label
                subtitle: modelData.subtitle ?? ""
                iconName: modelData.icon
                iconColor: modelData.danger ? AppPalette.danger
                         : modelData.id === "fav" ? AppPalette.accentStrong : AppPalette.text
                onClicked: sheet.closeSheet(modelData.id)
            }
        }
    }
}
