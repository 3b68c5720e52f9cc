pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Devices
import Zelvo.Shell

// "My Devices": the devices on the open IPTV login and its new-device
// alerts. Everything shown is read from the device list service; the page
// keeps nothing of its own.
Page {
    id: screen
    objectName: "devicesScreen"

    readonly property bool pushed: StackView.index > 0
    readonly property string _unreachable: L10n.pick("Couldn't reach the server, please try again later",
                                                     "Sunucuya ulaşılamadı, daha sonra tekrar deneyin")

    function remove(key, label) {
        AppDialogs.confirm(screen, L10n.pick("Remove from list", "Listeden kaldır"),
                           L10n.pick("Remove " + label + " from the list? If it opens the app with this account again, it will show up as a new device.",
                                     label + " listeden kaldırılsın mı? Bu hesapla uygulamayı yeniden açarsa yeni cihaz olarak görünür."),
                           L10n.pick("Remove from list", "Listeden kaldır"), L10n.pick("Cancel", "Vazgeç"), true,
                           yes => {
            if (!yes)
                return;
            list.forget(key, (ok, why) => {
                if (!Nav.isMounted(screen))
                    return;
                if (ok)
                    AppDialogs.toast(screen, L10n.pick("Removed from the list", "Listeden kaldırıldı"), false);
                else
                    AppDialogs.toast(screen, why, true);
            });
        });
    }

    DevicesList {
        id: list
    }

    // After the first frame, while still shown.
    Timer {
        running: true
        interval: 0
        onTriggered: {
            if (Nav.isMounted(screen)) {
                list.refresh();
                list.askPermission(false);
            }
        }
    }

    background: Rectangle {
        color: AppTheme.pageBackground
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: screen.pushed ? 4 : 16
            anchors.rightMargin: 12
            spacing: 4

            ToolButton {
                objectName: "pageBack"
                visible: screen.pushed
                Accessible.name: L10n.pick("Back", "Geri")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: screen.StackView.view.pop()
                contentItem: KitIcon {
                    name: "chevron_left"
                }
            }
            Label {
                Layout.fillWidth: true
                text: L10n.pick("My Devices", "Cihazlarım")
                elide: Text.ElideRight
                color: AppPalette.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ToolButton {
                objectName: "devicesRefresh"
                visible: list.mode === "list" && list.canRetry
                enabled: !list.busy
                Accessible.name: L10n.pick("Refresh devices", "Cihazları yenile")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: list.refresh()
                contentItem: KitIcon {
                    name: "refresh"
                }
            }
        }
    }

    EmptyState {
        objectName: "devicesNoAccount"
        anchors.fill: parent
        visible: list.mode === "noAccount"
        icon: "devices_other"
        title: L10n.pick("No IPTV account yet", "Henüz IPTV hesabı yok")
        message: L10n.pick("Add an IPTV account to see the devices using it.",
                           "Kullanan cihazları görmek için bir IPTV hesabı ekleyin.")
        action: EmptyStateAction {
            label: L10n.pick("Add IPTV account", "IPTV hesabı ekle")
            icon: "add"
            onPressed: KitNav.openAddAccount(screen)
        }
    }

    EmptyState {
        objectName: "devicesPublic"
        anchors.fill: parent
        visible: list.mode === "public"
        icon: "devices_other"
        message: L10n.pick("This M3U list is public: its link has no login or key, so sync and the device list aren't available with it.",
                           "Bu M3U listesi herkese açık: bağlantısında giriş bilgisi ya da anahtar yok, bu yüzden eşitleme ve cihaz listesi bu listeyle kullanılamaz.")
    }

    component SectionTitle: Label {
        leftPadding: 16
        rightPadding: 16
        topPadding: 16
        bottomPadding: 4
        font.pixelSize: 12
        font.weight: Font.Bold
        font.letterSpacing: 0.8
        color: AppPalette.accentStrong
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Flickable {
        id: scroller
        objectName: "devicesList"
        anchors.fill: parent
        visible: list.mode === "list"
        contentWidth: width
        contentHeight: rows.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: rows
            width: scroller.width

            Rectangle {
                objectName: "devicesProgress"
                width: parent.width
                height: 2
                visible: list.progress
                color: AppPalette.border
                Rectangle {
                    id: runner
                    width: parent.width / 3
                    height: parent.height
                    color: AppPalette.accent
                    NumberAnimation on x {
                        from: -runner.width
                        to: rows.width
                        duration: 1200
                        loops: Animation.Infinite
                        running: list.progress
                    }
                }
            }

            Item {
                objectName: "devicesError"
                width: parent.width
                height: visible ? Math.max(errorLine.implicitHeight, retry.implicitHeight) + 16 : 0
                visible: list.errorText !== ""
                Accessible.role: Accessible.AlertMessage
                Accessible.name: errorLine.text

                KitIcon {
                    id: errorGlyph
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "error_outline"
                    color: AppPalette.danger
                }
                Label {
                    id: errorLine
                    objectName: "devicesErrorText"
                    anchors.left: errorGlyph.right
                    anchors.leftMargin: 12
                    anchors.right: retry.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: list.errorText
                    wrapMode: Text.Wrap
                    color: AppPalette.text
                }
                ActionButton {
                    id: retry
                    objectName: "devicesRetry"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !list.busy && list.canRetry
                    text: L10n.pick("Try again", "Tekrar dene")
                    onClicked: list.refresh()
                }
            }

            SectionTitle {
                objectName: "devicesAlertsTitle"
                width: parent.width
                visible: list.alerts.length > 0
                text: L10n.pick("New Device on Your Account", "Hesabınızda Yeni Cihaz")
            }
            Repeater {
                model: list.alerts
                delegate: ItemDelegate {
                    id: alertRow
                    required property var modelData
                    required property int index
                    objectName: "devicesAlert" + index
                    width: rows.width
                    text: modelData.label
                    Accessible.name: modelData.label + (modelData.time !== "" ? ", " + modelData.time : "")
                    contentItem: RowLayout {
                        spacing: 16
                        KitIcon {
                            name: alertRow.modelData.icon
                            color: AppPalette.textMuted
                        }
                        Column {
                            Layout.fillWidth: true
                            Label {
                                width: parent.width
                                text: alertRow.modelData.label
                                elide: Text.ElideRight
                                color: AppPalette.text
                            }
                            Label {
                                width: parent.width
                                visible: text !== ""
                                text: alertRow.modelData.time
                                font.pixelSize: 12
                                color: AppPalette.textMuted
                            }
                        }
                    }
                }
            }
            Item {
                width: parent.width
                height: visible ? dismissAll.implicitHeight + 8 : 0
                visible: list.alerts.length > 0
                ActionButton {
                    id: dismissAll
                    objectName: "devicesDismissAll"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    text: L10n.pick("Dismiss all", "Tümünü kapat")
                    iconName: "done_all"
                    enabled: !list.busy
                    onClicked: list.dismissAll(ok => {
                        if (!ok && Nav.isMounted(screen))
                            AppDialogs.toast(screen, screen._unreachable, true);
                    })
                }
            }

            SectionTitle {
                objectName: "devicesTitle"
                width: parent.width
                visible: list.devices.length > 0
                text: L10n.pick("Devices using this IPTV account", "Bu IPTV hesabını kullanan cihazlar")
            }
            Repeater {
                model: list.devices
                delegate: Item {
                    id: row
                    required property var modelData
                    objectName: "device_" + modelData.key
                    width: rows.width
                    implicitHeight: Math.max(56, deviceTexts.implicitHeight + 16)
                    height: implicitHeight

                    KitIcon {
                        id: deviceGlyph
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.modelData.icon
                        color: AppPalette.textMuted
                    }
                    Column {
                        id: deviceTexts
                        anchors.left: deviceGlyph.right
                        anchors.leftMargin: 16
                        anchors.right: trailing.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Label {
                            objectName: "deviceLabel"
                            width: parent.width
                            text: row.modelData.label
                            elide: Text.ElideRight
                            color: AppPalette.text
                        }
                        Label {
                            objectName: "deviceSubtitle"
                            width: parent.width
                            visible: text !== ""
                            text: row.modelData.subtitle
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: AppPalette.textMuted
                        }
                    }
                    Item {
                        id: trailing
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.modelData.isThis ? thisTag.width : menuButton.width
                        height: Math.max(thisTag.height, menuButton.height)

                        Rectangle {
                            id: thisTag
                            objectName: "deviceThisTag"
                            visible: row.modelData.isThis
                            anchors.verticalCenter: parent.verticalCenter
                            width: tagText.implicitWidth + 16
                            height: tagText.implicitHeight + 6
                            radius: height / 2
                            color: AppPalette.surface
                            border.width: 1
                            border.color: AppPalette.border
                            Label {
                                id: tagText
                                anchors.centerIn: parent
                                text: L10n.pick("This device", "Bu cihaz")
                                font.pixelSize: 11
                                color: AppPalette.textMuted
                            }
                        }
                        ToolButton {
                            id: menuButton
                            objectName: "deviceMenu"
                            visible: !row.modelData.isThis
                            anchors.verticalCenter: parent.verticalCenter
                            Accessible.name: L10n.pick("Remove from list", "Listeden kaldır")
                            ToolTip.visible: hovered
                            ToolTip.text: Accessible.name
                            onClicked: menu.popup()
                            contentItem: KitIcon {
                                name: "more_vert"
                            }
                            Menu {
                                id: menu
                                MenuItem {
                                    objectName: "deviceRemove"
                                    text: L10n.pick("Remove from list", "Listeden kaldır")
                                    onTriggered: screen.remove(row.modelData.key, row.modelData.label)
                                }
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "devicesNote"
                width: parent.width
                leftPadding: 16
                rightPadding: 16
                topPadding: 16
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppPalette.textMuted
                text: L10n.pick("Don't recognize a device? Change your password with your IPTV provider; devices using the old password stop syncing. Only the device type, model and approximate time are shown. No IP address or location is collected.",
                                "Tanımadığınız bir cihaz mı var? IPTV sağlayıcınızda şifrenizi değiştirin; eski şifreyi kullanan cihazların eşitlemesi durur. Yalnızca cihaz türü, modeli ve yaklaşık saat gösterilir; IP adresi veya konum toplanmaz.")
            }
        }
    }
}
