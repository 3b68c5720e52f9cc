pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// Edits the OMDb key in clear text. answered(text) with the field's text
// after "Save", answered(undefined) after any other way out; Enter in the
// field does not save.
Dialog {
    id: dialog
    objectName: "omdbKeyDialog"

    property string initial
    property bool _saved: false

    signal answered(var text)

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: L10n.pick("OMDb API Key", "OMDb API Anahtarı")

    onOpened: field.forceActiveFocus()
    onClosed: answered(_saved ? field.text : undefined)

    TextField {
        id: field
        objectName: "omdbKeyField"
        width: dialog.availableWidth
        text: dialog.initial
        placeholderText: L10n.text("omdbKeyLabel")
        Accessible.name: L10n.text("omdbKeyLabel")
        echoMode: TextInput.Normal
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        // Enter does not save: the key is often pasted with a line break.
        Keys.onReturnPressed: event => event.accepted = true
        Keys.onEnterPressed: event => event.accepted = true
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
                objectName: "omdbKeyCancel"
                flat: true
                text: L10n.pick("Cancel", "Vazgeç")
                onClicked: dialog.close()
            }
            Button {
                objectName: "omdbKeySave"
                highlighted: true
                text: L10n.pick("Save", "Kaydet")
                onClicked: {
                    dialog._saved = true;
                    dialog.close();
                }
            }
        }
    }
}
