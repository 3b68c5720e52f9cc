pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult

// The forgot-PIN dialogs without a field: with reset set, the offer to
// remove the PIN when no account is saved (answers true to remove it);
// otherwise the note that no saved account has a password or a link.
AdultDialogFrame {
    id: notice
    objectName: reset ? "adultForgotResetDialog" : "adultForgotInfoDialog"

    property bool reset: false

    title: L10n.pick("Forgot PIN", "PIN'i Unuttum")
    message: reset
        ? L10n.pick("No IPTV account is saved on this device, so the PIN can be removed. Adult content is hidden again too.",
                    "Bu cihazda kayıtlı bir IPTV hesabı olmadığı için PIN kaldırılabilir. Yetişkin içerik de yeniden gizlenir.")
        : L10n.pick("Removing the PIN takes the password or the M3U link of an IPTV account, and none of your saved accounts has either. Add an IPTV account with a password or an M3U link, then try again.",
                    "PIN'i kaldırmak için bir IPTV hesabının şifresi ya da M3U bağlantısı gerekir; kayıtlı hesaplarınızın hiçbirinde ikisi de yok. Şifresi ya da M3U bağlantısı olan bir IPTV hesabı ekleyip yeniden deneyin.")

    buttons: [
        Button {
            objectName: "adultForgotInfoOk"
            visible: !notice.reset
            highlighted: true
            text: L10n.pick("OK", "Tamam")
            onClicked: notice.finish(false)
        },
        Button {
            visible: notice.reset
            flat: true
            text: L10n.pick("Cancel", "Vazgeç")
            onClicked: notice.finish(false)
        },
        Button {
            id: removeButton
            objectName: "adultForgotReset"
            visible: notice.reset
            text: L10n.pick("Remove PIN", "PIN'i Kaldır")
            // The scheme's error colour, and its on-error colour for the label.
            background: Rectangle {
                implicitWidth: 64
                implicitHeight: 48
                radius: 10
                color: AppPalette.danger
                opacity: removeButton.down ? 0.85 : 1
            }
            contentItem: Label {
                text: removeButton.text
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: AppPalette.dark ? "#2A0505" : "#FFFFFF"
            }
            onClicked: notice.finish(true)
        }
    ]
}
