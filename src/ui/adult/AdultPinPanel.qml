pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Adult

// The PIN dialog's card, shown in a modal popup or laid out on the launch
// gate's page (asGate: with the logo, without Cancel, never closing itself).
Pane {
    id: panel
    objectName: "adultPinDialog"

    property string prompt
    property bool unlock: true
    property bool asGate: false

    // passed: the PIN was right, or a forgot flow removed it.
    signal answered(bool passed)

    implicitWidth: 360
    padding: 24
    focus: true
    background: Rectangle {
        color: AppPalette.surface
        radius: 14
    }

    AdultPinCheck {
        id: check
        unlock: panel.unlock
        asGate: panel.asGate
        onPassed: panel.answered(true)
        onRefused: field.clear()
    }

    function submit() { check.submit(field.text) }

    // The gate page goes away by itself when the PIN is removed, before the
    // flow answers; the message still shows in its window.
    function forgot() {
        const window = panel.Window.window;
        const asGate = panel.asGate;
        AdultPin._askForgot(panel, outcome => {
            const shown = !!panel && panel.visible;
            if (outcome === "kept" || !window || (!asGate && !shown))
                return;
            if (!asGate)
                panel.answered(outcome === "recovered");
            AppDialogs.toast(window.contentItem, L10n.pick("PIN removed", "PIN kaldırıldı"), false);
        });
    }

    contentItem: ColumnLayout {
        spacing: 12

        AppLogo {
            objectName: "adultPinLogo"
            visible: panel.asGate
            Layout.alignment: Qt.AlignHCenter
            size: 56
            wordmark: false
        }

        Label {
            text: "PIN"
            color: AppPalette.text
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }

        Label {
            Layout.fillWidth: true
            text: panel.prompt
            color: AppPalette.textMuted
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }

        AdultPinField {
            id: field
            Layout.fillWidth: true
            key: "adultPinField"
            label: "PIN"
            autofocus: true
            enabled: !check.waiting && !check.busy
            errorText: check.errorLine
            onSubmitted: panel.submit()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item { Layout.fillWidth: true }

            Button {
                objectName: "adultPinForgot"
                flat: true
                text: L10n.pick("Forgot PIN", "PIN'i Unuttum")
                enabled: !check.busy
                onClicked: panel.forgot()
            }

            Button {
                objectName: "adultPinCancel"
                visible: !panel.asGate
                flat: true
                text: L10n.pick("Cancel", "Vazgeç")
                onClicked: panel.answered(false)
            }

            Button {
                objectName: "adultPinOk"
                highlighted: true
                text: L10n.pick("OK", "Tamam")
                enabled: !check.waiting && !check.busy
                onClicked: panel.submit()
            }
        }
    }
}
