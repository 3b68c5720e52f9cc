pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse

// The content of the folder picker: "Choose Folder (N)", Favorites and the
// user folders (ItemActionRules.pickerOf), then "New folder…". A folder
// closes the sheet with its id; a new folder asks for its name first
// (newFolder) and keeps the sheet open when nothing comes of it.
Item {
    id: sheet
    objectName: "folderPicker"

    property var plan: ({})
    signal closeSheet(var value)
    signal newFolder()

    implicitWidth: 640
    implicitHeight: header.height + hint.implicitHeight + 8

    Text {
        id: header
        textFormat: Text.PlainText
        objectName: "folderPickerTitle"
        x: 20
        width: parent.width - 40
        text: sheet.plan.title ?? ""
        font.pixelSize: 16
        font.weight: 600
        color: AppPalette.text
        bottomPadding: 8
    }

    ScrollMoreHint {
        id: hint
        y: header.height
        width: parent.width
        height: Math.min(implicitHeight, sheet.height - header.height)
        list: folders

        ListView {
            id: folders
            // The arrow keys move the focus between the cells, not the current index.
            keyNavigationEnabled: false
            anchors.fill: parent
            implicitHeight: contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // The folders, then "New folder…" as the last row.
            model: (sheet.plan.entries ?? []).concat([{ id: "", name: L10n.pick("New folder…", "Yeni klasör…") }])
            delegate: ActionTile {
                required property var modelData
                readonly property bool adds: modelData.id === ""
                objectName: adds ? "folderPickNew" : "folderPick:" + modelData.id
                width: ListView.view.width
                text: modelData.name
                iconName: adds ? "add" : modelData.favorite ? "favorite" : "folder"
                iconColor: adds || modelData.favorite ? AppPalette.accentStrong : AppPalette.textMuted
                trailing: (modelData.count ?? -1) >= 0 ? String(modelData.count) : ""
                onClicked: adds ? sheet.newFolder() : sheet.closeSheet(modelData.id)
            }
        }
    }
}
