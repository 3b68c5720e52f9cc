pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Adult

// Asks for a new PIN typed twice; answers it, or undefined when cancelled
// or dismissed. The caller stores it.
AdultDialogFrame {
    id: dialog
    objectName: "adultNewPinDialog"

    title: L10n.pick("New PIN", "Yeni PIN")
    message: L10n.pick("Enter a new 4- or 5-digit PIN.", "4 veya 5 haneli yeni PIN'i girin.")

    function submit() {
        const errors = AdultPin.newPinErrors(first.text, second.text);
        first.errorText = errors[0];
        second.errorText = errors[1];
        if (errors[0] === "" && errors[1] === "")
            dialog.finish(first.text);
    }

    AdultPinField {
        id: first
        Layout.fillWidth: true
        key: "adultPinNew"
        label: L10n.pick("New PIN", "Yeni PIN")
        autofocus: true
    }

    AdultPinField {
        id: second
        Layout.fillWidth: true
        key: "adultPinRepeat"
        label: L10n.pick("New PIN (again)", "Yeni PIN (tekrar)")
        onSubmitted: dialog.submit()
    }

    buttons: [
        Button {
            flat: true
            text: L10n.pick("Cancel", "Vazgeç")
            onClicked: dialog.finish(undefined)
        },
        Button {
            objectName: "adultPinSave"
            highlighted: true
            text: L10n.pick("Save", "Kaydet")
            onClicked: dialog.submit()
        }
    ]
}
