pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.HomeMedia
import Zelvo.Shell

// The Home Media page: the saved home servers, the network scan, adding,
// editing and removing a server and its outside access. The shell's
// section 6 when wide, pushed otherwise.
Page {
    id: screen
    objectName: "serverScreen"
    title: L10n.pick("Home Media", "Ev Ağı")

    readonly property ServerScreenState controller: controller

    ServerScreenState {
        id: controller
        anchor: screen
        onNote: (text, isError) => AppDialogs.toast(screen, text, isError)
    }

    function askRemove(id) {
        AppDialogs.confirm(screen, L10n.pick("Remove Server", "Sunucuyu Kaldır"), controller.removeQuestion(id),
                           L10n.pick("Delete", "Sil"), L10n.pick("Cancel", "Vazgeç"), true,
                           ok => { if (ok) controller.remove(id) })
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 4
            Label {
                objectName: "serverScreenTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: screen.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 20
            }
            Item {
                Layout.rightMargin: 8
                implicitWidth: scanButton.implicitWidth
                implicitHeight: scanButton.implicitHeight
                ToolIcon {
                    id: scanButton
                    objectName: "serverScan"
                    enabled: !controller.scanning
                    iconName: "travel_explore"
                    opacity: controller.scanning ? 0 : 1
                    tooltip: L10n.pick("Scan network", "Ağı tara")
                    onClicked: controller.scan()
                }
                BusyIndicator {
                    objectName: "serverScanning"
                    visible: controller.scanning
                    running: visible
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                }
            }
        }
    }

    BusyIndicator {
        objectName: "serverListLoading"
        anchors.centerIn: parent
        visible: !controller.loaded
        running: visible
    }

    EmptyState {
        objectName: "serverListEmpty"
        anchors.fill: parent
        visible: controller.loaded && controller.servers.length === 0
        icon: "dns"
        title: L10n.pick("No Home Media sources yet", "Henüz Ev Ağı kaynağı yok")
        message: L10n.pick("Search your network for media servers, or add one by its address.",
                           "Ağınızda medya sunucusu arayın ya da adresiyle ekleyin.")
        action: EmptyStateAction {
            label: L10n.pick("Scan network", "Ağı tara")
            icon: "travel_explore"
            onPressed: controller.scan()
        }
    }

    ListView {
        id: list
        objectName: "serverList"
        anchors.fill: parent
        visible: controller.loaded && controller.servers.length > 0
        topMargin: 8
        bottomMargin: 96
        clip: true
        model: controller.servers
        delegate: ItemDelegate {
            id: tile
            required property var modelData
            objectName: "server-" + modelData.id
            width: list.width
            topPadding: 12
            bottomPadding: 12
            Accessible.name: modelData.title
            onClicked: Nav.push(screen, "ServerBrowserScreen", { serverId: tile.modelData.id })
            contentItem: RowLayout {
                spacing: 16
                KitIcon {
                    Layout.alignment: Qt.AlignVCenter
                    name: tile.modelData.icon
                    color: AppPalette.accent
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        objectName: "serverTitle-" + tile.modelData.id
                        Layout.fillWidth: true
                        text: tile.modelData.title
                        elide: Text.ElideRight
                        color: AppPalette.text
                    }
                    Label {
                        objectName: "serverLine-" + tile.modelData.id
                        Layout.fillWidth: true
                        text: tile.modelData.line
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        color: AppPalette.textMuted
                    }
                    ReachTag {
                        objectName: "remoteTag-" + tile.modelData.id
                        visible: tile.modelData.tag !== ""
                        Layout.topMargin: 4
                        text: tile.modelData.tag
                    }
                    Label {
                        objectName: "serverNote-" + tile.modelData.id
                        visible: tile.modelData.downloadNote
                        Layout.fillWidth: true
                        text: L10n.pick("Files from this server are downloaded before they play.",
                                        "Bu sunucudaki dosyalar oynatılmadan önce indirilir.")
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: AppPalette.textMuted
                    }
                }
                ToolIcon {
                    objectName: "serverMenu-" + tile.modelData.id
                    Layout.alignment: Qt.AlignVCenter
                    iconName: "more_vert"
                    tooltip: tile.modelData.tooltip
                    onClicked: menu.open()
                    Menu {
                        id: menu
                        MenuItem {
                            objectName: "serverEdit-" + tile.modelData.id
                            text: L10n.pick("Edit", "Düzenle")
                            onTriggered: controller.edit(tile.modelData.id)
                        }
                        MenuItem {
                            objectName: "serverOutside-" + tile.modelData.id
                            visible: tile.modelData.outsideEntry
                            height: visible ? implicitHeight : 0
                            text: L10n.pick("Outside access", "Dışarıdan erişim")
                            onTriggered: controller.outsideSettings(tile.modelData.id)
                        }
                        MenuItem {
                            objectName: "serverDelete-" + tile.modelData.id
                            text: L10n.pick("Delete", "Sil")
                            onTriggered: screen.askRemove(tile.modelData.id)
                        }
                    }
                }
            }
        }
    }

    RoundButton {
        objectName: "serverAdd"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        highlighted: true
        radius: 16
        text: L10n.pick("Add server", "Sunucu ekle")
        Accessible.name: text
        contentItem: Row {
            spacing: 8
            leftPadding: 8
            rightPadding: 8
            KitIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "add"
                color: AppPalette.onAccent
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.pick("Add server", "Sunucu ekle")
                color: AppPalette.onAccent
            }
        }
        onClicked: controller.add()
    }
}
