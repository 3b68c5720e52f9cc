import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One entry of My List's folder column: icon, label and count; the shown
// folder is tinted with an accent bar, an action entry is drawn in the
// accent colour. A long press or secondary click runs the menu action,
// the "more" button the same.
ItemDelegate {
    id: tile

    property string iconName
    property string label
    // Negative for none.
    property int count: -1
    property bool selected: false
    property bool accent: false
    property string trailingIcon
    property bool hasMenu: false

    signal menuAsked()

    implicitHeight: 48
    topInset: 2
    bottomInset: 2
    leftInset: 6
    rightInset: 6
    leftPadding: 18
    rightPadding: 6
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected

    onPressAndHold: {
        if (tile.hasMenu)
            tile.menuAsked();
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: {
            if (tile.hasMenu)
                tile.menuAsked();
        }
    }

    background: Rectangle {
        radius: 6
        color: tile.selected ? Qt.rgba(AppPalette.accentStrong.r, AppPalette.accentStrong.g, AppPalette.accentStrong.b, 0.14)
             : tile.hovered ? Qt.rgba(AppPalette.text.r, AppPalette.text.g, AppPalette.text.b, 0.06) : "transparent"
        Behavior on color {
            ColorAnimation { duration: 200 }
        }
        Rectangle {
            visible: tile.selected
            width: 3
            height: parent.height
            radius: 1.5
            color: AppPalette.accentStrong
        }
    }

    contentItem: Item {
        implicitWidth: 200
        implicitHeight: 36

        KitIcon {
            id: lead
            anchors.verticalCenter: parent.verticalCenter
            name: tile.iconName
            size: 18
            color: tile.accent ? AppPalette.accentStrong : AppPalette.text
        }
        Text {
            id: name
            textFormat: Text.PlainText
            anchors.left: lead.right
            anchors.leftMargin: 10
            anchors.right: countText.left
            anchors.rightMargin: countText.visible ? 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: tile.label
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            font.weight: tile.selected || tile.accent ? Font.DemiBold : Font.Normal
            color: tile.accent ? AppPalette.accentStrong : AppPalette.text
        }
        Text {
            id: countText
            textFormat: Text.PlainText
            objectName: "folderTileCount"
            anchors.right: tail.left
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.count >= 0
            text: tile.count >= 0 ? String(tile.count) : ""
            font.pixelSize: 12
            color: AppPalette.textMuted
        }
        Item {
            id: tail
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: tile.hasMenu ? 36 : tile.trailingIcon !== "" ? 22 : 10
            height: 36
            ToolIcon {
                objectName: "folderMore"
                visible: tile.hasMenu
                anchors.centerIn: parent
                iconName: "more_vert"
                tooltip: L10n.pick("Folder options", "Klasör seçenekleri")
                onClicked: tile.menuAsked()
            }
            KitIcon {
                visible: !tile.hasMenu && tile.trailingIcon !== ""
                anchors.centerIn: parent
                name: tile.trailingIcon
                size: 16
                color: AppPalette.textMuted
            }
        }
    }
}
