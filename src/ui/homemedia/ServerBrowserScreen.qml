pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.HomeMedia
import Zelvo.Shell

// The folders of one saved home server as a grid of cards or a list of
// rows, with the folder trail, selection mode and the file view.
Page {
    id: screen
    objectName: "serverBrowserScreen"

    property alias serverId: browser.serverId
    readonly property ServerBrowser browser: browser

    // Back leaves the page only at the root outside selection mode; else
    // it ends the selection or goes up one folder.
    readonly property bool canPop: browser.atRoot && !browser.selecting
    function popDeclined() {
        browser.back()
    }

    ServerBrowser {
        id: browser
        onNote: (text, ms, key, isError) => AppDialogs.toast(screen, text, isError)
        onMoveTargetOpened: target => Nav.push(screen, "MoveTargetScreen", { target: target })
        onPictureViewerOpened: (viewer, index) => Nav.push(screen, "PictureViewer", { model: viewer, initial: index })
    }

    readonly property Component _menuSheet: Component { FileMenuSheet {} }

    // A tap outside selection mode: the adult PIN first where the lock
    // guards the entry.
    function openEntry(id) {
        if (!browser.guardsEntry(id)) {
            browser.openEntry(id)
            return
        }
        AdultPin.askAdultPin(screen, L10n.pick("Enter the PIN for adult content.", "Yetişkin içerik için PIN'i girin."),
                             true, ok => {
                                 if (ok === true && Nav.isMounted(screen))
                                     browser.openEntry(id)
                             })
    }

    // The entry's menu; a delete is confirmed before it runs.
    function openMenu(id) {
        const plan = browser.menuOf(id)
        if (!plan["tiles"])
            return
        AppDialogs.showAppSheet(screen, screen._menuSheet, { plan: plan }, code => {
            if (code === undefined || !Nav.isMounted(screen))
                return
            if (code !== "delete") {
                browser.menuChoice(id, code, screen)
                return
            }
            AppDialogs.confirm(screen, L10n.pick("Delete?", "Silinsin mi?"), browser.deleteMessageOf(id),
                               L10n.pick("Delete", "Sil"), L10n.pick("Cancel", "Vazgeç"), true, yes => {
                                   if (yes && Nav.isMounted(screen))
                                       browser.menuChoice(id, "delete", screen)
                               })
        })
    }

    header: ToolBar {
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                ToolIcon {
                    objectName: "pickClose"
                    visible: browser.selecting
                    iconName: "close"
                    tooltip: L10n.pick("Cancel", "Vazgeç")
                    onClicked: browser.closePicking()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: browser.selecting ? 0 : 16
                    spacing: 0
                    Label {
                        objectName: browser.selecting ? "pickCount" : "browserTitle"
                        Layout.fillWidth: true
                        text: browser.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 20
                    }
                    Row {
                        objectName: "remoteActiveOutside"
                        visible: browser.outside
                        spacing: 4
                        KitIcon { name: "public"; size: 14; color: AppPalette.textMuted }
                        Label {
                            text: L10n.pick("Connected from outside", "Dışarıdan bağlı")
                            font.pixelSize: 13
                            color: AppPalette.textMuted
                        }
                    }
                }
                Button {
                    objectName: "pickAll"
                    visible: browser.selecting
                    flat: true
                    enabled: browser.entryCount > 0
                    text: L10n.pick("Select All", "Tümünü Seç")
                    onClicked: browser.pickAll()
                }
                ToolIcon {
                    objectName: "pickStart"
                    visible: !browser.selecting && !browser.loading && !browser.hasError && browser.entryCount > 0
                    iconName: "playlist_add_check"
                    tooltip: L10n.pick("Select", "Seç")
                    onClicked: browser.startPicking()
                }
                ToolIcon {
                    objectName: "viewToggle"
                    visible: !browser.selecting
                    enabled: browser.settingsLoaded
                    iconName: browser.grid ? "list" : "grid_view"
                    tooltip: browser.grid ? L10n.pick("List view", "Liste görünümü")
                                          : L10n.pick("Grid view", "Izgara görünümü")
                    onClicked: browser.toggleGrid()
                }
                ToolIcon {
                    objectName: "manageFiles"
                    visible: !browser.selecting && browser.isDlna && browser.hasOutsideView
                    enabled: !browser.loading
                    iconName: "folder_open"
                    tooltip: L10n.pick("Manage Files", "Dosyaları Yönet")
                    onClicked: browser.openFilesView()
                }
                ToolIcon {
                    objectName: "mediaView"
                    visible: !browser.selecting && browser.filesView
                    enabled: !browser.loading
                    iconName: "video_library"
                    tooltip: L10n.pick("Media view", "Medya görünümü")
                    onClicked: browser.closeFilesView()
                }
                ToolIcon {
                    objectName: "refresh"
                    visible: !browser.selecting
                    enabled: !browser.loading
                    iconName: "refresh"
                    tooltip: L10n.pick("Refresh", "Yenile")
                    onClicked: browser.refresh()
                }
            }
            // The trail: every step, the last in the text colour.
            ListView {
                objectName: "crumbRow"
                visible: browser.crumbLabels.length > 1
                Layout.fillWidth: true
                Layout.preferredHeight: visible ? 28 : 0
                Layout.leftMargin: 16
                orientation: ListView.Horizontal
                model: browser.crumbLabels
                clip: true
                delegate: Row {
                    id: step
                    required property int index
                    required property string modelData
                    height: 28
                    spacing: 2
                    KitIcon {
                        visible: step.index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron_right"
                        size: 16
                        color: AppPalette.textMuted
                        Accessible.ignored: true
                    }
                    Label {
                        objectName: "crumb" + step.index
                        anchors.verticalCenter: parent.verticalCenter
                        text: step.modelData
                        font.pixelSize: 13
                        color: step.index === browser.crumbLabels.length - 1 ? AppPalette.text : AppPalette.textMuted
                    }
                }
            }
        }
    }

    BrowserBody {
        anchors.fill: parent
        browser: browser
        onOpenRequested: id => screen.openEntry(id)
        onMenuRequested: id => screen.openMenu(id)
    }

    footer: BrowserPickBar {
        visible: browser.selecting
        browser: browser
        anchor: screen
    }
}
