pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit

// A PIN input: digits only, at most five, obscured, with its label above
// and the error line below. key names the text field for tests and tools.
ColumnLayout {
    id: box

    property string key
    property string label
    property string errorText
    property bool autofocus: false
    property alias text: input.text
    readonly property alias field: input

    signal submitted()

    function clear() { input.clear() }

    spacing: 4

    Label {
        text: box.label
        color: AppPalette.textMuted
        font.pixelSize: 12
    }

    TextField {
        id: input
        objectName: box.key
        Layout.fillWidth: true
        focus: box.autofocus
        echoMode: TextInput.Password
        passwordCharacter: "•"
        maximumLength: 5
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}/ }
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
        onAccepted: box.submitted()
        // A field that was off during a check or a wait takes the keys again.
        onEnabledChanged: if (enabled && box.autofocus) forceActiveFocus()
    }

    Label {
        objectName: box.key + "Error"
        Layout.fillWidth: true
        visible: text.length > 0
        text: box.errorText
        color: AppPalette.danger
        font.pixelSize: 12
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
}
