pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.Browse

// The action sheet of one My List folder: its answers (MyListController's
// folderMenu) as tiles; a tile closes the sheet with its answer.
Item {
    id: sheet
    objectName: "folderMenuSheet"

    property var answers: []
    signal closeSheet(var value)

    implicitWidth: 640
    implicitHeight: hint.implicitHeight + 8

    readonly property var _tiles: ({
        "rename": { label: L10n.pick("Rename", "Yeniden adlandır"), icon: "edit" },
        "up": { label: L10n.pick("Move up", "Yukarı taşı"), icon: "arrow_upward" },
        "down": { label: L10n.pick("Move down", "Aşağı taşı"), icon: "arrow_downward" },
        "delete": { label: L10n.pick("Delete folder", "Klasörü sil"), icon: "delete" }
    })

    ScrollMoreHint {
        id: hint
        width: parent.width
        height: Math.min(implicitHeight, sheet.height)
        list: tiles

        ListView {
            id: tiles
            // The arrow keys move the focus between the cells, not the current index.
            keyNavigationEnabled: false
            anchors.fill: parent
            implicitHeight: contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.answers
            delegate: ActionTile {
                required property string modelData
                objectName: "folderAction:" + modelData
                width: ListView.view.width
                text: sheet._tiles[modelData].label
                iconName: sheet._tiles[modelData].icon
                iconColor: modelData === "delete" ? AppPalette.danger : AppPalette.text
                onClicked: sheet.closeSheet(modelData)
            }
        }
    }
}
