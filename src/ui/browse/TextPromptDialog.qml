pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One line of text (a new folder's name, a folder's new name): the field
// takes the focus at once; Enter or "Save" answer the text as typed,
// "Cancel", a press outside and Escape answer nothing. Callers trim.
Dialog {
    id: dialog
    objectName: "textPrompt"

    property string label
    property string initial
    property var answer: undefined

    signal answered(var text)

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function _save() {
        dialog.answer = field.text;
        dialog.close();
    }

    onOpened: field.forceActiveFocus()
    onClosed: answered(answer)

    TextField {
        id: field
        objectName: "textPromptField"
        width: dialog.availableWidth
        text: dialog.initial
        placeholderText: dialog.label
        Accessible.name: dialog.label
        onAccepted: dialog._save()
    }

    footer: Item {
        implicitWidth: buttons.implicitWidth + 48
        implicitHeight: buttons.implicitHeight + 24

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            spacing: 8

            Button {
                objectName: "textPromptCancel"
                flat: true
                text: L10n.pick("Cancel", "Vazgeç")
                onClicked: dialog.close()
            }
            Button {
                objectName: "textPromptSave"
                highlighted: true
                text: L10n.pick("Save", "Kaydet")
                onClicked: dialog._save()
            }
        }
    }
}
