pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// After adult content was turned on without a PIN: offers one.
// answered(true) only through "Set PIN"; "Not now", a press outside and
// Escape answer false.
Dialog {
    id: dialog
    objectName: "adultPinOffer"

    property bool _yes: false

    signal answered(bool yes)

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: L10n.pick("Set a PIN?", "PIN konsun mu?")

    onClosed: answered(_yes)

    Label {
        width: dialog.availableWidth
        text: L10n.pick("Adult content now shows to anyone using this device. A 4- or 5-digit PIN keeps it, and these settings, closed until the PIN is entered.",
                        "Yetişkin içerik artık bu cihazı kullanan herkese görünür. 4 veya 5 haneli bir PIN, girilene kadar yetişkin içeriği ve bu ayarları kapalı tutar.")
        wrapMode: Text.Wrap
        color: AppPalette.textMuted
    }

    footer: Item {
        implicitWidth: buttons.implicitWidth + 48
        implicitHeight: buttons.implicitHeight + 24

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 24
            spacing: 8

            Button {
                objectName: "adultPinOfferNotNow"
                flat: true
                text: L10n.pick("Not now", "Şimdi değil")
                onClicked: dialog.close()
            }
            Button {
                objectName: "adultPinOfferSet"
                highlighted: true
                text: L10n.pick("Set PIN", "PIN Koy")
                onClicked: {
                    dialog._yes = true;
                    dialog.close();
                }
            }
        }
    }
}
