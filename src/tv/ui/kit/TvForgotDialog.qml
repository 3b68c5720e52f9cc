pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Tv.Kit

// "Forgot PIN" with recovery accounts: the password or the M3U link of one
// of them removes the PIN. Closes with true once it is removed.
TvDialog {
    id: dialog
    objectName: "tvForgotDialog"

    property string message
    // Some recovery account is an M3U account, so a link is taken.
    property bool acceptsLink: false
    // Password accounts are among the recovery accounts too.
    property bool mixedKinds: false

    readonly property real f: TvScale.factor
    // Links of M3U-only recovery show in clear, passwords never; with both
    // kinds the text shows once it looks like a link.
    readonly property bool obscured: !acceptsLink || (mixedKinds && field.text.indexOf("://") < 0)

    maxWidth: 640

    AdultPinRecovery {
        id: recovery
        acceptsLink: dialog.acceptsLink
        onRecovered: dialog.finish(true)
    }

    ColumnLayout {
        width: parent ? parent.width : implicitWidth
        spacing: 0

        TvText {
            Layout.fillWidth: true
            tvStyle: "titleSm"
            wrapMode: Text.Wrap
            text: L10n.pick("Forgot PIN", "PIN'i Unuttum")
        }
        TvText {
            Layout.fillWidth: true
            Layout.topMargin: 10 * dialog.f
            tvStyle: "muted"
            wrapMode: Text.Wrap
            text: dialog.message
        }
        TvTextField {
            id: field
            objectName: "tvForgotField"
            Layout.fillWidth: true
            Layout.topMargin: 18 * dialog.f
            autofocus: true
            label: dialog.acceptsLink ? L10n.pick("Password or M3U link", "Şifre ya da M3U bağlantısı")
                                      : L10n.pick("IPTV account password", "IPTV hesabının şifresi")
            obscure: dialog.obscured
            error: recovery.error
            inputMethodHints: (dialog.acceptsLink ? Qt.ImhUrlCharactersOnly : Qt.ImhNone)
                              | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
            onSubmitted: send.forceActiveFocus()
        }
        Row {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 20 * dialog.f
            spacing: 12 * dialog.f

            TvButton {
                objectName: "tvForgotCancel"
                icon: "close"
                text: L10n.pick("Cancel", "Vazgeç")
                onActivated: dialog.finish(false)
            }
            TvButton {
                id: send
                objectName: "tvForgotSend"
                icon: "lock_open"
                text: L10n.pick("Remove PIN", "PIN'i Kaldır")
                busy: recovery.busy
                onActivated: recovery.submit(field.text)
            }
        }
    }
}
