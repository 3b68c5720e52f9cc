pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Tv.Kit

// "Forgot PIN" without recovery accounts. With reset (no account saved):
// the offer to remove the PIN, closing with true to remove it; otherwise
// the note that no saved account has a password or a link.
TvDialog {
    id: notice
    objectName: reset ? "tvForgotResetDialog" : "tvForgotInfoDialog"

    property bool reset: false

    readonly property real f: TvScale.factor

    maxWidth: 600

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
            Layout.topMargin: 10 * notice.f
            tvStyle: "muted"
            wrapMode: Text.Wrap
            text: notice.reset
                ? L10n.pick("No IPTV account is saved on this device, so the PIN can be removed. Adult content is hidden again too.",
                            "Bu cihazda kayıtlı bir IPTV hesabı olmadığı için PIN kaldırılabilir. Yetişkin içerik de yeniden gizlenir.")
                : L10n.pick("Removing the PIN takes the password or the M3U link of an IPTV account, and none of your saved accounts has either. Add an IPTV account with a password or an M3U link, then try again.",
                            "PIN'i kaldırmak için bir IPTV hesabının şifresi ya da M3U bağlantısı gerekir; kayıtlı hesaplarınızın hiçbirinde ikisi de yok. Şifresi ya da M3U bağlantısı olan bir IPTV hesabı ekleyip yeniden deneyin.")
        }
        Row {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 20 * notice.f
            spacing: 12 * notice.f

            TvButton {
                objectName: "tvForgotInfoOk"
                visible: !notice.reset
                autofocus: !notice.reset
                icon: "check"
                text: L10n.pick("OK", "Tamam")
                onActivated: notice.finish(false)
            }
            TvButton {
                objectName: "tvForgotResetCancel"
                visible: notice.reset
                autofocus: notice.reset
                icon: "close"
                text: L10n.pick("Cancel", "Vazgeç")
                onActivated: notice.finish(false)
            }
            TvButton {
                objectName: "tvForgotReset"
                visible: notice.reset
                icon: "lock_open"
                text: L10n.pick("Remove PIN", "PIN'i Kaldır")
                onActivated: notice.finish(true)
            }
        }
    }
}
