pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse

// My List's folder column of the wide layout: Favorites and the user
// folders with their visible counts, "New folder", then the shortcuts to
// Watched, Following and Downloads.
Flickable {
    id: column
    objectName: "myListFolders"

    required property MyListController controller
    signal picked(string value)
    signal menuAsked(var folder, int position, int count)

    topMargin: 4
    bottomMargin: 4
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentHeight: tiles.height
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: tiles
        width: column.width

        Repeater {
            model: column.controller.folders
            delegate: FolderTile {
                id: tile
                required property var modelData
                objectName: "folderTile:" + modelData.id
                width: tiles.width
                iconName: modelData.id === "fav" ? "favorite" : "folder"
                label: modelData.name
                count: modelData.count
                selected: column.controller.folder === modelData.id
                hasMenu: modelData.id !== "fav"
                onClicked: column.picked(tile.modelData.id)
                onMenuAsked: column.menuAsked(tile.modelData, tile.modelData.position,
                                              column.controller.folders.length - 1)
            }
        }
        FolderTile {
            objectName: "myListNewFolder"
            width: tiles.width
            iconName: "create_new_folder"
            label: L10n.pick("New folder", "Yeni klasör")
            accent: true
            onClicked: column.picked("__new")
        }
        Item {
            width: tiles.width
            height: 17
            Rectangle {
                x: 12
                y: 8
                width: parent.width - 24
                height: 1
                color: AppPalette.border
            }
        }
        FolderTile {
            objectName: "myListWatched"
            width: tiles.width
            iconName: "check_circle"
            label: L10n.pick("Watched", "İzlediklerim")
            trailingIcon: "chevron_right"
            onClicked: column.picked("__watched")
        }
        FolderTile {
            objectName: "myListFollowing"
            width: tiles.width
            iconName: "notifications"
            label: L10n.pick("Following", "Takip Ettiklerim")
            count: column.controller.followingCount
            trailingIcon: "chevron_right"
            onClicked: column.picked("__following")
        }
        FolderTile {
            objectName: "myListDownloads"
            width: tiles.width
            iconName: "download"
            label: L10n.pick("Downloads", "İndirilenler")
            trailingIcon: "chevron_right"
            onClicked: column.picked("__downloads")
        }
    }
}
