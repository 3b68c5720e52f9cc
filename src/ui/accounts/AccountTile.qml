pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit

// One saved account of the account list: its initial, name, kind or login
// with the server's host, the "Active" mark of the open account, and edit
// and remove buttons. The list decides what the taps do.
AbstractButton {
    id: tile

    // {id, name, initial, line} of ProfileList.accounts.
    required property var profile
    property bool active: false

    signal editRequested()
    signal removeRequested()

    objectName: "accountTile_" + profile.id
    implicitHeight: row.implicitHeight + 24
    padding: 12
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: profile.name
    Accessible.selected: active
    Accessible.selectable: true

    background: Rectangle {
        objectName: "accountTileCard"
        radius: 14
        color: tile.active ? AppPalette.accentContainer : AppPalette.surface
        border.width: tile.active ? 2 : 1
        border.color: tile.active ? AppPalette.accent : AppPalette.border

        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on border.color { ColorAnimation { duration: 200 } }
        Behavior on border.width { NumberAnimation { duration: 200 } }
    }

    contentItem: RowLayout {
        id: row
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            color: AppPalette.accent
            Accessible.ignored: true

            Text {
                textFormat: Text.PlainText
                objectName: "accountTileInitial"
                anchors.centerIn: parent
                text: tile.profile.initial
                color: AppPalette.onAccent
                font.pixelSize: 18
                font.weight: Font.Bold
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: tile.profile.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: AppPalette.text
            }
            Label {
                objectName: "accountTileLine"
                Layout.fillWidth: true
                text: tile.profile.line
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: AppPalette.textMuted
            }
        }
        Label {
            objectName: "accountTileActive"
            visible: tile.active
            text: L10n.pick("Active", "Aktif")
            font.pixelSize: 13
            font.weight: Font.Bold
            color: AppPalette.accentStrong
        }
        ToolButton {
            objectName: "accountTileEdit"
            Accessible.name: L10n.pick("Edit IPTV Account", "IPTV Hesabını Düzenle")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: tile.editRequested()
            contentItem: AccountGlyph {
                name: "edit"
            }
        }
        ToolButton {
            objectName: "accountTileRemove"
            Accessible.name: L10n.pick("Remove", "Kaldır")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: tile.removeRequested()
            contentItem: AccountGlyph {
                name: "delete_outline"
                color: AppPalette.danger
            }
        }
    }
}
