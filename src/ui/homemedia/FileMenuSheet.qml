pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The menu of one entry of the folder browser: its name, then its choices
// (ServerBrowser.menuOf). A choice closes the sheet with its code.
Item {
    id: sheet
    objectName: "fileMenuSheet"

    property var plan: ({})
    signal closeSheet(var value)

    implicitWidth: 640
    implicitHeight: header.height + choices.contentHeight + 8

    Text {
        id: header
        objectName: "fileMenuName"
        textFormat: Text.PlainText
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

    ListView {
        id: choices
        y: header.height
        width: parent.width
        height: Math.min(contentHeight, sheet.height - header.height)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: sheet.plan.tiles ?? []
        delegate: ActionTile {
            required property var modelData
            objectName: modelData.key !== "" ? modelData.key : "fileMenu:" + modelData.code
            width: ListView.view.width
            text: modelData.label
            iconName: modelData.icon
            iconColor: modelData.danger ? AppPalette.danger : AppPalette.text
            textColor: modelData.danger ? AppPalette.danger : AppPalette.text
            onClicked: sheet.closeSheet(modelData.code)
        }
    }
}
