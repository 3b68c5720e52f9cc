import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Multiview

// The content picker: a full-window dialog page over the multiview screen,
// which keeps playing underneath. picked(key) reports the chosen item.
Popup {
    id: dialog
    objectName: "mvPicker"

    signal picked(string key)

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onOpened: {
        picks.query = "";
        search.forceActiveFocus();
    }

    MultiviewPicker { id: picks }

    function choose(row) {
        const go = () => {
            if (dialog.opened) {
                dialog.close();
                dialog.picked(row.key);
            }
        };
        AdultPin.adultGate(dialog.contentItem, row.key, ok => { if (ok) go(); });
    }

    background: Rectangle { color: AppTheme.pageBackground }

    contentItem: Item {
        Row {
            id: appBar
            x: 8
            height: 56
            spacing: 8
            ToolButton {
                objectName: "mvPickerClose"
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2715"
                onClicked: dialog.close()
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.pick("Choose Content", "İçerik Seç")
                font.pixelSize: 20
            }
        }

        EmptyState {
            visible: picks.noAccount
            anchors.centerIn: parent
            icon: "live_tv"
            title: L10n.pick("No IPTV account yet", "Henüz IPTV hesabı yok")
            message: L10n.pick("Add an IPTV account to play channels, movies and series.",
                               "Kanal, film ve dizi oynatmak için bir IPTV hesabı ekleyin.")
            action: EmptyStateAction {
                label: L10n.pick("Close", "Kapat")
                onPressed: dialog.close()
            }
        }

        Column {
            visible: !picks.noAccount
            anchors.top: appBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 8

            SearchField {
                id: search
                objectName: "mvPickerSearch"
                x: 16
                width: parent.width - 32
                hint: L10n.pick("Search channels & titles", "Kanal, film, dizi ara")
                shortHint: L10n.pick("Search", "Ara")
                onChanged: text => picks.query = text
            }
            Label {
                x: 16
                visible: picks.query === "" && picks.results.length > 0
                text: L10n.pick("Favorites and Recently Watched", "Favoriler ve Son İzlenenler")
                color: AppPalette.textMuted
            }
            Label {
                objectName: "mvPickerEmpty"
                visible: picks.results.length === 0
                anchors.horizontalCenter: parent.horizontalCenter
                text: picks.query !== "" ? L10n.pick("No results found", "Sonuç bulunamadı")
                                         : L10n.pick("Type to search", "Aramak için yazın")
                color: AppPalette.textMuted
            }
            ListView {
                objectName: "mvPickerList"
                width: parent.width
                height: parent.height - search.height - 48
                clip: true
                model: picks.results
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    width: ListView.view ? ListView.view.width : 0
                    height: 64
                    onClicked: dialog.choose(row.modelData)
                    contentItem: Row {
                        spacing: 12
                        Rectangle {
                            width: 44
                            height: 44
                            radius: 6
                            color: AppPalette.surface
                            anchors.verticalCenter: parent.verticalCenter
                            NetImage {
                                anchors.fill: parent
                                url: row.modelData.picture
                                fit: row.modelData.live ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                            }
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Label { text: row.modelData.name; elide: Text.ElideRight }
                            Label { text: row.modelData.section; font.pixelSize: 12; color: AppPalette.textMuted }
                        }
                    }
                }
            }
        }
    }
}
