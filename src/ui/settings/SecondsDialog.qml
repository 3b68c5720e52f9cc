pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings

// A number of seconds from min to 300, typed. answered(n) after "Save" or
// Enter with a valid number, answered(undefined) after any other way out.
Dialog {
    id: dialog
    objectName: "secondsDialog"

    property int initial
    property int min: 1
    readonly property int max: 300
    readonly property int _value: SettingsText.acceptedSeconds(field.text, dialog.min)
    readonly property bool _valid: _value >= 0
    property var _result: undefined

    signal answered(var seconds)

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(360, (parent ? parent.width : 360) - 48)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function save() {
        if (!dialog._valid)
            return;
        dialog._result = dialog._value;
        dialog.close();
    }

    onOpened: {
        field.forceActiveFocus();
        field.selectAll();
    }
    onClosed: answered(_result)

    Column {
        width: dialog.availableWidth
        spacing: 4

        TextField {
            id: field
            objectName: "secondsField"
            width: parent.width
            text: String(dialog.initial)
            placeholderText: L10n.text("skipSecondsField")
            Accessible.name: L10n.text("skipSecondsField")
            maximumLength: 3
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            inputMethodHints: Qt.ImhDigitsOnly
            EnterKey.type: Qt.EnterKeyDone
            onAccepted: dialog.save()
        }
        Label {
            objectName: "secondsHint"
            width: parent.width
            text: SettingsText.secondsHint(dialog.min)
            font.pixelSize: 12
            color: AppPalette.textMuted
        }
        // The same text, as the field's error, while the field holds an
        // unaccepted number.
        Label {
            objectName: "secondsError"
            width: parent.width
            visible: field.text !== "" && !dialog._valid
            text: SettingsText.secondsHint(dialog.min)
            font.pixelSize: 12
            color: AppPalette.danger
        }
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
                objectName: "secondsCancel"
                flat: true
                text: L10n.pick("Cancel", "Vazgeç")
                onClicked: dialog.close()
            }
            Button {
                objectName: "secondsSave"
                highlighted: true
                enabled: dialog._valid
                text: L10n.pick("Save", "Kaydet")
                onClicked: dialog.save()
            }
        }
    }
}
