pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.HomeMedia

// "Pick a Subtitle": the saved servers, a server's folders with their
// subtitle files (best match first), or a DLNA server's page with its
// captions, the same device's other servers and the further sources.
Page {
    id: page
    objectName: "networkSubtitlePicker"

    required property NetworkSubtitlePicker picker

    // Back walks up; only the list of saved servers closes the page.
    readonly property bool canPop: !page.picker.hasConnection
    function popDeclined() {
        page.picker.up()
    }

    Component.onDestruction: page.picker.dismiss()
    Connections {
        target: page.picker
        function onFinished() {
            if (page.StackView.view && page.StackView.view.currentItem === page)
                page.StackView.view.pop()
        }
        function onToastRequested(text, error) {
            AppDialogs.toast(page, text, error)
        }
    }

    header: ToolBar {
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            Label {
                Layout.leftMargin: 16
                Layout.fillWidth: true
                text: L10n.pick("Pick a Subtitle", "Altyazı Seç")
                font.pixelSize: 20
            }
            Label {
                objectName: "subPickerTitle"
                Layout.leftMargin: 16
                Layout.fillWidth: true
                text: page.picker.title
                font.pixelSize: 13
                color: AppPalette.textMuted
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ListView {
                objectName: "subCrumbs"
                visible: page.picker.hasConnection
                Layout.fillWidth: true
                Layout.preferredHeight: visible ? 28 : 0
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                orientation: ListView.Horizontal
                clip: true
                model: page.picker.crumbLabels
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
                        anchors.verticalCenter: parent.verticalCenter
                        text: step.modelData
                        font.pixelSize: 13
                        color: step.index === page.picker.crumbLabels.length - 1 ? AppPalette.text : AppPalette.textMuted
                    }
                }
            }
        }
    }

    component PickRow: ItemDelegate {
        id: row
        property string iconName
        property color iconColor: AppPalette.accent
        property string label
        property string note
        property color noteColor: AppPalette.accent
        property bool chevron: false
        property int lines: 2
        width: ListView.view ? ListView.view.width : implicitWidth
        contentItem: RowLayout {
            spacing: 16
            KitIcon {
                name: row.iconName
                color: row.iconColor
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.label
                    maximumLineCount: row.lines
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    visible: row.note !== ""
                    text: row.note
                    font.pixelSize: 13
                    color: row.noteColor
                    wrapMode: Text.Wrap
                }
            }
            KitIcon {
                visible: row.chevron
                name: "chevron_right"
                color: AppPalette.textMuted
                Accessible.ignored: true
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.picker.loading
        running: visible
    }

    EmptyState {
        objectName: "subPickerError"
        anchors.fill: parent
        visible: !page.picker.loading && page.picker.hasError
        icon: "cloud_off"
        title: L10n.pick("Couldn't reach this server.", "Bu sunucuya ulaşılamadı.")
        message: page.picker.errorText
        action: EmptyStateAction {
            label: L10n.pick("Retry", "Yeniden dene")
            icon: "refresh"
            onPressed: page.picker.retry()
        }
    }

    readonly property bool ready: !page.picker.loading && !page.picker.hasError

    // The saved servers.
    EmptyState {
        objectName: "subNoServers"
        anchors.fill: parent
        visible: page.ready && !page.picker.hasConnection && page.picker.servers.length === 0
        icon: "dns"
        message: L10n.pick("No home servers yet. Add one in Home Media.", "Henüz ev sunucusu yok. Ev Ağı'ndan ekleyin.")
    }
    ListView {
        objectName: "subServers"
        anchors.fill: parent
        visible: page.ready && !page.picker.hasConnection && page.picker.servers.length > 0
        clip: true
        model: page.picker.servers
        delegate: PickRow {
            required property var modelData
            objectName: "subServer" + modelData.id
            iconName: "dns"
            label: modelData.name
            lines: 1
            chevron: true
            onClicked: page.picker.openServer(modelData.id)
        }
    }

    // A folder of a server.
    EmptyState {
        objectName: "subNoFiles"
        anchors.fill: parent
        visible: page.ready && page.picker.hasConnection && !page.picker.dlna && page.picker.rows.length === 0
        icon: "subtitles_off"
        message: L10n.pick("No subtitle files here.", "Burada altyazı dosyası yok.")
    }
    ListView {
        objectName: "subFiles"
        anchors.fill: parent
        visible: page.ready && page.picker.hasConnection && !page.picker.dlna && page.picker.rows.length > 0
        clip: true
        model: page.picker.rows
        delegate: PickRow {
            required property var modelData
            objectName: modelData.kind === "folder" ? "" : "subFile" + modelData.name
            enabled: modelData.kind !== "vobsub"
            iconName: modelData.kind === "folder" ? "folder" : modelData.kind === "vobsub" ? "subtitles_off" : "subtitles"
            iconColor: modelData.kind === "folder" || modelData.kind === "best" ? AppPalette.accent : AppPalette.textMuted
            label: modelData.name
            note: modelData.note
            noteColor: modelData.kind === "best" ? AppPalette.accent : AppPalette.textMuted
            chevron: modelData.kind === "folder"
            onClicked: modelData.kind === "folder" ? page.picker.enter(modelData.index) : page.picker.pick(modelData.index)
        }
    }

    // A DLNA server's page.
    Flickable {
        objectName: "subDlnaPage"
        anchors.fill: parent
        visible: page.ready && page.picker.dlna
        contentWidth: width
        contentHeight: dlnaColumn.implicitHeight
        clip: true
        ColumnLayout {
            id: dlnaColumn
            width: parent.width
            spacing: 0
            Repeater {
                model: page.picker.captions
                delegate: PickRow {
                    required property var modelData
                    Layout.fillWidth: true
                    objectName: "subCaption" + modelData.name
                    iconName: "subtitles"
                    label: modelData.name
                    note: L10n.pick("The subtitle the server links to this video", "Sunucunun bu videoya bağladığı altyazı")
                    onClicked: page.picker.pickCaption(modelData.index)
                }
            }
            Label {
                visible: page.picker.twins.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 4
                text: L10n.pick("The same device, with its files", "Aynı cihaz, dosyalarıyla")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AppPalette.textMuted
            }
            Repeater {
                model: page.picker.twins
                delegate: PickRow {
                    required property var modelData
                    Layout.fillWidth: true
                    objectName: "subTwin" + modelData.id
                    iconName: modelData.icon
                    label: modelData.name
                    lines: 1
                    note: modelData.protocol
                    noteColor: AppPalette.textMuted
                    chevron: true
                    onClicked: page.picker.openTwin(modelData.index)
                }
            }
            RowLayout {
                objectName: "subDlnaHint"
                visible: page.picker.twins.length === 0
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 8
                spacing: 12
                KitIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "info"
                    color: AppPalette.textMuted
                }
                Label {
                    Layout.fillWidth: true
                    text: L10n.pick("DLNA can't list subtitle files: only a .srt named exactly like the video comes with it (it loads by itself). To pick any subtitle file, add this device as SMB or WebDAV too (Home Media › Add).",
                                    "DLNA altyazı dosyalarını listeleyemez: yalnız videoyla birebir aynı adlı .srt onunla gelir (kendiliğinden yüklenir). İstediğiniz altyazı dosyasını seçmek için bu cihazı SMB ya da WebDAV ile de ekleyin (Ev Ağı › Ekle).")
                    font.pixelSize: 14
                    color: AppPalette.textMuted
                    wrapMode: Text.Wrap
                }
            }
            Item {
                visible: page.picker.hasOnline || page.picker.hasDevice
                Layout.fillWidth: true
                implicitHeight: 16
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: AppPalette.border
                }
            }
            PickRow {
                visible: page.picker.hasOnline
                Layout.fillWidth: true
                objectName: "subPickOnline"
                iconName: "travel_explore"
                iconColor: AppPalette.text
                label: L10n.pick("Search the internet", "İnternette ara")
                onClicked: page.picker.other(true, page)
            }
            PickRow {
                visible: page.picker.hasDevice
                Layout.fillWidth: true
                objectName: "subPickDevice"
                iconName: "folder_open"
                iconColor: AppPalette.text
                label: L10n.pick("Load subtitle file…", "Dosyadan altyazı yükle…")
                onClicked: page.picker.other(false, page)
            }
        }
    }
}
