pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Adult

// Asks for the password or the M3U link of a saved account; the lock
// removes the PIN when it opens one. Answers true once the PIN is removed.
// The field is always obscured: a playlist link carries the account's
// credentials and is not shown in clear.
AdultDialogFrame {
    id: dialog
    objectName: "adultForgotDialog"

    property bool acceptsLink: false
    property bool mixedKinds: false

    title: L10n.pick("Forgot PIN", "PIN'i Unuttum")

    function submit() { recovery.submit(field.text) }

    AdultPinRecovery {
        id: recovery
        acceptsLink: dialog.acceptsLink
        onRecovered: dialog.finish(true)
    }

    Label {
        text: dialog.acceptsLink ? L10n.pick("Password or M3U link", "Şifre ya da M3U bağlantısı")
                                 : L10n.pick("IPTV account password", "IPTV hesabının şifresi")
        color: AppPalette.textMuted
        font.pixelSize: 12
    }

    TextField {
        id: field
        objectName: "adultForgotField"
        Layout.fillWidth: true
        focus: true
        echoMode: TextInput.Password
        passwordCharacter: "•"
        inputMethodHints: (dialog.acceptsLink ? Qt.ImhUrlCharactersOnly : Qt.ImhNone)
                          | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
        onAccepted: dialog.submit()
    }

    Label {
        objectName: "adultForgotFieldError"
        Layout.fillWidth: true
        visible: text.length > 0
        text: recovery.error
        color: AppPalette.danger
        font.pixelSize: 12
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }

    buttons: [
        Button {
            flat: true
            text: L10n.pick("Cancel", "Vazgeç")
            onClicked: dialog.finish(false)
        },
        Button {
            objectName: "adultForgotOk"
            highlighted: true
            text: L10n.pick("Remove PIN", "PIN'i Kaldır")
            enabled: !recovery.busy
            onClicked: dialog.submit()
        }
    ]
}
