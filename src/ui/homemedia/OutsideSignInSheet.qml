pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// The sign-in for an outside address: the address (shown, or a field once
// changed or refused), user name and password; connecting checks them and
// closes the sheet with {address, username, password}.
Column {
    id: sheet
    objectName: "remoteSignInSheet"

    property string address
    property string username
    signal closeSheet(var value)

    width: parent ? parent.width : 560
    padding: 20
    spacing: 12

    OutsideSignIn {
        id: state
        address: sheet.address
        user: sheet.username
        onAccepted: login => sheet.closeSheet(login)
    }

    Label {
        objectName: "remoteSignInTitle"
        width: parent.width - 2 * sheet.padding
        text: L10n.pick("Sign In for Outside Access", "Dışarıdan Erişim İçin Giriş")
        font.pixelSize: 18
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        color: AppPalette.text
    }
    Label {
        width: parent.width - 2 * sheet.padding
        text: L10n.pick("Enter this server's WebDAV user name and password. On a Keenetic, that is a router user allowed to use the disk.",
                        "Bu sunucunun WebDAV kullanıcı adını ve şifresini girin. Keenetic'te bu, diski kullanma izni olan bir router kullanıcısıdır.")
        wrapMode: Text.Wrap
        color: AppPalette.textMuted
    }
    Row {
        visible: !state.editing
        width: parent.width - 2 * sheet.padding
        spacing: 12
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "globe"
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 36 - changeButton.width - 12
            Label {
                text: L10n.pick("Outside address", "Dış adres")
                font.pixelSize: 12
                color: AppPalette.textMuted
            }
            Label {
                objectName: "remoteAddressText"
                width: parent.width
                text: state.shownAddress
                elide: Text.ElideMiddle
                color: AppPalette.text
            }
        }
        Button {
            id: changeButton
            objectName: "remoteAddressChange"
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: L10n.pick("Change address", "Adresi değiştir")
            onClicked: state.startEditing()
        }
    }
    TextField {
        objectName: "remoteAddressField"
        visible: state.editing
        width: parent.width - 2 * sheet.padding
        placeholderText: L10n.pick("Outside address", "Dış adres")
        Accessible.name: placeholderText
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        text: state.address
        onTextEdited: state.address = text
    }
    TextField {
        objectName: "remoteUserField"
        width: parent.width - 2 * sheet.padding
        placeholderText: L10n.pick("Username", "Kullanıcı adı")
        Accessible.name: placeholderText
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        text: state.user
        onTextEdited: state.user = text
    }
    TextField {
        objectName: "remotePassField"
        width: parent.width - 2 * sheet.padding
        placeholderText: L10n.pick("Password", "Şifre")
        Accessible.name: placeholderText
        echoMode: TextInput.Password
        passwordCharacter: "•"
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData | Qt.ImhHiddenText
        onTextEdited: state.password = text
        onAccepted: state.connectAndSave()
    }
    Label {
        objectName: "remoteSignInError"
        visible: state.error !== ""
        width: parent.width - 2 * sheet.padding
        text: state.error
        wrapMode: Text.Wrap
        color: AppPalette.danger
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Item {
        width: parent.width - 2 * sheet.padding
        height: connectButton.height
        Button {
            id: connectButton
            objectName: "remoteConnect"
            anchors.right: parent.right
            enabled: !state.busy
            highlighted: true
            text: L10n.pick("Connect and save", "Bağlan ve kaydet")
            Accessible.name: text
            contentItem: Row {
                spacing: 8
                KitIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !state.busy
                    name: "sign_in"
                    size: 18
                    color: AppPalette.onAccent
                }
                RemoteSpinner {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: state.busy
                    implicitWidth: 18
                    implicitHeight: 18
                    color: AppPalette.onAccent
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: connectButton.text
                    color: AppPalette.onAccent
                }
            }
            onClicked: state.connectAndSave()
        }
    }
}
