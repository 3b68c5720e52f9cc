pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse
import Zelvo.Downloads

// Where a download goes: this device, or a saved WebDAV or FTP server and
// a folder on it. The other saved servers show disabled. It closes with
// {serverId, serverName, folder}, or without an answer when cancelled.
Item {
    id: sheet
    objectName: "destinationSheet"

    property string folder
    property string preselected
    property bool forDefault: false
    // "" for this device.
    property string sel: ""
    // The bottom sheet's corner radius.
    readonly property real sheetRadius: 14

    signal closeSheet(var value)

    implicitWidth: 560
    implicitHeight: column.implicitHeight + 16 + Qt.inputMethod.keyboardRectangle.height

    DestinationChoices {
        id: choices
        // A server found unwritable while the sheet shows is not chosen.
        onLoaded: if (!choices.offers(sheet.sel)) sheet.sel = ""
    }

    Component.onCompleted: {
        choices.load(sheet.preselected)
        sheet.sel = choices.initial
        folderField.text = sheet.folder
    }

    component Choice: ItemDelegate {
        id: entry
        property string iconName
        property string subtitle
        property bool selected: false
        property bool blocked: false
        padding: 0
        leftPadding: 16
        rightPadding: 16
        width: parent ? parent.width : 400
        enabled: !blocked
        checkable: !blocked
        checked: selected
        Accessible.role: Accessible.RadioButton
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.name: text
        Accessible.description: subtitle
        contentItem: Item {
            implicitHeight: Math.max(48, texts.implicitHeight + 12)
            KitIcon {
                id: lead
                anchors.verticalCenter: parent.verticalCenter
                name: entry.iconName
                color: entry.selected ? AppPalette.accent : (entry.blocked ? AppPalette.textFaint : AppPalette.text)
            }
            Column {
                id: texts
                anchors.left: lead.right
                anchors.leftMargin: 16
                anchors.right: mark.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    width: parent.width
                    text: entry.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: entry.blocked ? AppPalette.textFaint : AppPalette.text
                }
                Label {
                    width: parent.width
                    visible: entry.subtitle !== ""
                    text: entry.subtitle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: AppPalette.textMuted
                }
            }
            KitIcon {
                id: mark
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: entry.blocked ? "block" : (entry.selected ? "radio_checked" : "radio_unchecked")
                color: entry.selected ? AppPalette.accent : AppPalette.textMuted
            }
        }
    }

    Column {
        id: column
        width: parent.width
        spacing: 8

        Label {
            objectName: "destinationTitle"
            leftPadding: 16
            text: sheet.forDefault ? L10n.pick("Default Download Location", "Varsayılan İndirme Konumu")
                                   : L10n.pick("Where should it download?", "Nereye indirilsin?")
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: AppPalette.text
        }

        ScrollMoreHint {
            width: parent.width
            height: implicitHeight
            maxHeight: Math.max(120, sheet.Window.height * 0.8 - 140)
            list: list
            Flickable {
                id: list
                anchors.fill: parent
                implicitHeight: entries.implicitHeight
                contentHeight: entries.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: entries
                    width: list.width
                    Choice {
                        objectName: "destDevice"
                        iconName: "smartphone"
                        text: L10n.pick("This device", "Bu cihaz")
                        selected: sheet.sel === ""
                        onClicked: sheet.sel = ""
                    }
                    Label {
                        objectName: "destNoServer"
                        visible: !choices.hasAny
                        width: list.width
                        padding: 16
                        wrapMode: Text.Wrap
                        text: L10n.pick("No writable server saved. Add a WebDAV or FTP server to download to it.",
                                        "Yazılabilir sunucu kaydedilmedi. İndirmek için WebDAV veya FTP sunucusu ekleyin.")
                        color: AppPalette.textMuted
                    }
                    Repeater {
                        model: choices.servers
                        delegate: Choice {
                            required property var modelData
                            required property int index
                            objectName: modelData.id !== "" ? "dest" + modelData.id : "destOther" + index
                            iconName: "dns"
                            text: modelData.name
                            subtitle: modelData.subtitle
                            blocked: modelData.id === "" || modelData.blocked === true
                            selected: !blocked && sheet.sel === modelData.id
                            onClicked: if (!blocked) sheet.sel = modelData.id
                        }
                    }
                    Label {
                        objectName: "destAddHint"
                        visible: choices.hasAny && !choices.hasWritable
                        width: list.width
                        padding: 16
                        wrapMode: Text.Wrap
                        text: L10n.pick("To download to a server, add the same device in Home media as WebDAV or FTP too (Add manually).",
                                        "Sunucuya indirmek için aynı cihazı Ev Ağı'nda WebDAV ya da FTP olarak da ekleyin (Elle ekle).")
                        color: AppPalette.textMuted
                    }
                    Column {
                        visible: sheet.sel !== ""
                        width: list.width
                        leftPadding: 16
                        bottomPadding: 8
                        Label {
                            leftPadding: 32
                            text: L10n.pick("Folder on the server", "Sunucudaki klasör")
                            font.pixelSize: 12
                            color: AppPalette.textMuted
                        }
                        Row {
                            id: folderRow
                            spacing: 8
                            KitIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "folder"
                                color: AppPalette.textMuted
                            }
                            TextField {
                                id: folderField
                                objectName: "destFolder"
                                width: list.width - 64
                                placeholderText: L10n.pick("e.g. Films", "örn. Filmler")
                                Accessible.name: L10n.pick("Folder on the server", "Sunucudaki klasör")
                                ToolTip.visible: activeFocus
                                ToolTip.text: Accessible.name
                            }
                        }
                    }
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 8
            Button {
                objectName: "destCancel"
                flat: true
                text: L10n.pick("Cancel", "Vazgeç")
                onClicked: sheet.closeSheet(undefined)
            }
            Button {
                objectName: "destConfirm"
                highlighted: true
                text: sheet.forDefault ? L10n.pick("Save", "Kaydet") : L10n.pick("Download", "İndir")
                onClicked: sheet.closeSheet(choices.answer(sheet.sel, folderField.text))
            }
        }
    }
}
