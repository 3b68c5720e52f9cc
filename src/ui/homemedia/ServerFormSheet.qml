pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// The form of a home server in a bottom sheet: type chips and their note,
// the fields (the advanced ones folded away), the notes that follow the
// host and the user name, the test and save buttons. Everything it shows
// comes from the form; it closes when the form has its result.
Item {
    id: sheet
    objectName: "serverFormSheet"

    required property ServerForm form
    signal closeSheet(var value)

    readonly property real _inner: width - 40
    // Opens at 85 % of the window; an upward drag raises it to 95 %, a pull
    // down from there lowers it again before a second one closes it.
    property bool expanded: false
    implicitHeight: Math.round((Window.window ? Window.window.height : 760) * (expanded ? 0.95 : 0.85))
    Behavior on implicitHeight {
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    Component.onCompleted: form.anchor = sheet
    Connections {
        target: sheet.form
        function onFinished() { sheet.closeSheet(true) }
        function onNote(text, isError) { AppDialogs.toast(sheet, text, isError) }
    }

    component Field: TextField {
        width: sheet._inner
        topInset: 6
        bottomInset: 6
        Accessible.name: placeholderText
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    }

    ScrollMoreHint {
        anchors.fill: parent
        list: scroller
        // One column, not rows: nothing to cut through.
        cutLastRow: false

        Flickable {
            id: scroller
            objectName: "serverFormScroll"
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: 20
                width: sheet._inner
                spacing: 8

                Label {
                    objectName: "serverFormTitle"
                    text: sheet.form.editing ? L10n.pick("Edit Server", "Sunucuyu Düzenle")
                                             : L10n.pick("Add Server", "Sunucu Ekle")
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: AppPalette.text
                }
                Label {
                    text: L10n.pick("Connection type", "Bağlantı türü")
                    color: AppPalette.textMuted
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: [
                            { type: "dlna", label: "DLNA", icon: "cast" },
                            { type: "webdav", label: "WebDAV", icon: "cloud" },
                            { type: "smb", label: "SMB", icon: "folder_shared" },
                            { type: "ftp", label: "FTP", icon: "storage" }
                        ]
                        delegate: Chip {
                            required property var modelData
                            objectName: "serverType-" + modelData.type
                            text: modelData.label
                            glyph: modelData.icon
                            selected: sheet.form.type === modelData.type
                            onClicked: sheet.form.chooseType(modelData.type)
                        }
                    }
                }
                Rectangle {
                    objectName: "homeMediaTypeNote"
                    width: parent.width
                    height: noteRow.implicitHeight + 24
                    radius: 10
                    color: AppPalette.surfaceHigh
                    Row {
                        id: noteRow
                        x: 12
                        y: 12
                        spacing: 10
                        KitIcon { name: "info"; size: 18; color: AppPalette.textMuted }
                        Label {
                            width: sheet._inner - 24 - 28
                            text: sheet.form.typeNote
                            wrapMode: Text.Wrap
                            color: AppPalette.textMuted
                        }
                    }
                }
                Field {
                    objectName: "serverName"
                    placeholderText: L10n.pick("Name", "Ad")
                    text: sheet.form.name
                    onTextEdited: sheet.form.name = text
                }
                Field {
                    objectName: "serverHost"
                    placeholderText: L10n.pick("Host / IP", "Ana bilgisayar / IP") + "  (192.168.1.4)"
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: sheet.form.host
                    onTextEdited: sheet.form.host = text
                }
                Row {
                    objectName: "serverLanNote"
                    visible: !sheet.form.hostLocal
                    spacing: 8
                    KitIcon { name: "info"; size: 18; color: AppPalette.warning }
                    Label {
                        text: L10n.pick("This address is not on your local network.",
                                        "Bu adres yerel ağınızda görünmüyor.")
                        color: AppPalette.warning
                    }
                }
                Field {
                    objectName: "serverUser"
                    visible: sheet.form.needsAuth
                    placeholderText: L10n.pick("Username", "Kullanıcı adı")
                    text: sheet.form.user
                    onTextEdited: sheet.form.user = text
                }
                Field {
                    objectName: "serverPass"
                    visible: sheet.form.needsAuth
                    placeholderText: L10n.pick("Password", "Şifre")
                    echoMode: TextInput.Password
                    passwordCharacter: "•"
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                                      | Qt.ImhHiddenText
                    text: sheet.form.pass
                    onTextEdited: sheet.form.pass = text
                }
                Column {
                    visible: sheet.form.shares.length > 0
                    width: parent.width
                    spacing: 6
                    Label {
                        width: parent.width
                        text: L10n.pick("This server has several shares; pick one.",
                                        "Bu sunucuda birden fazla paylaşım var; birini seçin.")
                        wrapMode: Text.Wrap
                        color: AppPalette.text
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: sheet.form.shares
                            delegate: Chip {
                                required property string modelData
                                objectName: "share-" + modelData
                                text: modelData
                                selected: sheet.form.share === modelData
                                onClicked: sheet.form.chooseShare(modelData)
                            }
                        }
                    }
                }
                Row {
                    objectName: "serverFound"
                    visible: sheet.form.found !== ""
                    spacing: 8
                    KitIcon { name: "check_circle"; size: 18; color: AppPalette.success }
                    Label {
                        objectName: "serverFoundText"
                        width: sheet._inner - 26
                        text: L10n.pick("Found: ", "Bulundu: ") + sheet.form.found
                        wrapMode: Text.Wrap
                        color: AppPalette.text
                    }
                }
                Label {
                    visible: sheet.form.needsAuth
                    width: parent.width
                    text: L10n.pick("Just enter the address and sign-in; the app finds the folder, share and port.",
                                    "Adresi ve giriş bilgilerini yazmanız yeter; klasörü, paylaşımı ve portu uygulama bulur.")
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: AppPalette.textMuted
                }
                ItemDelegate {
                    id: advanced
                    objectName: "serverAdvanced"
                    property bool open: false
                    Component.onCompleted: open = sheet.form.advancedOpen
                    width: parent.width
                    text: L10n.pick("Advanced settings", "Gelişmiş ayarlar")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    contentItem: Row {
                        spacing: 8
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            width: sheet._inner - 60
                            text: advanced.text
                            color: AppPalette.text
                        }
                        KitIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "expand_more"
                            rotation: advanced.open ? 180 : 0
                        }
                    }
                    onClicked: {
                        open = !open
                        sheet.form.advancedOpen = open
                    }
                }
                Column {
                    objectName: "serverAdvancedBody"
                    visible: advanced.open
                    width: parent.width
                    spacing: 4
                    Field {
                        objectName: "serverPort"
                        placeholderText: L10n.pick("Port", "Bağlantı noktası")
                        inputMethodHints: Qt.ImhDigitsOnly
                        text: sheet.form.port
                        onTextEdited: sheet.form.port = text
                    }
                    Field {
                        objectName: "serverShare"
                        visible: sheet.form.type === "smb"
                        placeholderText: L10n.pick("Share", "Paylaşım") + "  (media)"
                        text: sheet.form.share
                        onTextEdited: sheet.form.share = text
                    }
                    Field {
                        objectName: "serverPath"
                        visible: sheet.form.needsAuth
                        placeholderText: L10n.pick("Path", "Yol") + "  (/)"
                        text: sheet.form.path
                        onTextEdited: sheet.form.path = text
                    }
                    Switch {
                        objectName: "serverSecure"
                        visible: sheet.form.type === "webdav"
                        text: L10n.pick("Use HTTPS", "HTTPS kullan")
                        checked: sheet.form.secure
                        onToggled: sheet.form.secure = checked
                    }
                    Field {
                        objectName: "serverDomain"
                        visible: sheet.form.type === "smb"
                        placeholderText: L10n.pick("Domain", "Etki alanı")
                        text: sheet.form.domain
                        onTextEdited: sheet.form.domain = text
                    }
                }
                Label {
                    objectName: "serverDownloadHint"
                    visible: text !== ""
                    width: parent.width
                    text: sheet.form.downloadHint
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: AppPalette.textMuted
                }
                Item {
                    width: parent.width
                    height: Math.max(testButton.implicitHeight, saveButton.implicitHeight)
                    Button {
                        id: testButton
                        objectName: "serverTest"
                        anchors.left: parent.left
                        enabled: !sheet.form.testing
                        text: sheet.form.testOutcome === 1 ? L10n.pick("Connected", "Bağlandı")
                            : sheet.form.testOutcome === 0 ? L10n.pick("Failed", "Başarısız")
                            : L10n.pick("Test connection", "Bağlantıyı sına")
                        Accessible.name: text
                        contentItem: Row {
                            spacing: 8
                            BusyIndicator {
                                visible: sheet.form.testing
                                running: visible
                                width: 18
                                height: 18
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            KitIcon {
                                visible: !sheet.form.testing
                                anchors.verticalCenter: parent.verticalCenter
                                size: 18
                                name: sheet.form.testOutcome === 1 ? "check_circle"
                                    : sheet.form.testOutcome === 0 ? "error" : "network_check"
                                color: sheet.form.testOutcome === 1 ? AppPalette.success
                                     : sheet.form.testOutcome === 0 ? AppPalette.danger : AppPalette.text
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: testButton.text
                                color: AppPalette.text
                            }
                        }
                        onClicked: sheet.form.test()
                    }
                    Button {
                        id: saveButton
                        objectName: "serverSave"
                        anchors.right: parent.right
                        highlighted: true
                        enabled: !sheet.form.testing && !sheet.form.checkingOutside
                        text: L10n.pick("Save", "Kaydet")
                        Accessible.name: sheet.form.checkingOutside
                                         ? L10n.pick("Checking for outside access…", "Dışarıdan erişim kontrol ediliyor…")
                                         : text
                        contentItem: Row {
                            spacing: 8
                            BusyIndicator {
                                visible: sheet.form.checkingOutside
                                running: visible
                                width: 18
                                height: 18
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: saveButton.text
                                color: AppPalette.onAccent
                            }
                        }
                        onClicked: sheet.form.save(false)
                    }
                }
                Label {
                    objectName: "serverError"
                    visible: sheet.form.error !== ""
                    width: parent.width
                    text: sheet.form.error
                    wrapMode: Text.Wrap
                    color: AppPalette.danger
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Item {
                    visible: sheet.form.offerAnyway
                    width: parent.width
                    height: anyway.implicitHeight
                    Button {
                        id: anyway
                        objectName: "serverSaveAnyway"
                        anchors.right: parent.right
                        flat: true
                        text: L10n.pick("Save anyway", "Yine de kaydet")
                        onClicked: sheet.form.save(true)
                    }
                }
            }
        }
    }
}
