pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse

// The narrow layout's folder picker: the shown folder's label and a menu
// of the folders, "+ New folder" and the three shortcuts.
ToolButton {
    id: button
    objectName: "myListFolderPicker"

    required property MyListController controller
    signal picked(string value)

    ToolTip.visible: hovered
    ToolTip.text: L10n.pick("Choose Folder", "Klasör Seç")
    Accessible.name: ToolTip.text

    contentItem: Row {
        spacing: 2
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 160)
            text: button.controller.folderLabel
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: AppPalette.text
        }
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "expand_more"
            size: 18
        }
    }

    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "myListFolderMenu"
        y: button.height

        Repeater {
            model: button.controller.folders
            delegate: MenuItem {
                required property var modelData
                objectName: "folderPick:" + modelData.id
                height: 48
                text: modelData.name
                checkable: true
                checked: button.controller.folder === modelData.id
                onTriggered: button.picked(modelData.id)
            }
        }
        MenuItem {
            objectName: "folderPick:__new"
            height: 48
            text: L10n.pick("+ New folder", "+ Yeni klasör")
            onTriggered: button.picked("__new")
        }
        MenuSeparator {}
        MenuItem {
            objectName: "folderPick:__watched"
            height: 48
            text: L10n.pick("Watched", "İzlediklerim")
            onTriggered: button.picked("__watched")
        }
        MenuItem {
            objectName: "folderPick:__following"
            height: 48
            text: L10n.pick("Following", "Takip Ettiklerim")
            onTriggered: button.picked("__following")
        }
        MenuItem {
            objectName: "folderPick:__downloads"
            height: 48
            text: L10n.pick("Downloads", "İndirilenler")
            onTriggered: button.picked("__downloads")
        }
    }
}
