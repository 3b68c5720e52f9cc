import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// Why a title has its language badge: the verdict as the title, the
// explanation lines, and one button that closes it. It goes when closed.
Dialog {
    id: dialog
    objectName: "langExplanation"

    property string text

    modal: true
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: dialog.destroy()

    Label {
        objectName: "langExplanationText"
        width: dialog.availableWidth
        text: dialog.text
        wrapMode: Text.Wrap
        color: AppPalette.textMuted
    }

    footer: Item {
        implicitWidth: ok.implicitWidth + 48
        implicitHeight: ok.implicitHeight + 24

        Button {
            id: ok
            objectName: "langExplanationOk"
            anchors.right: parent.right
            anchors.rightMargin: 24
            flat: true
            text: L10n.pick("OK", "Tamam")
            onClicked: dialog.close()
        }
    }
}
