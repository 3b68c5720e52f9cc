pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One text field of the account form with its help line under it and
// room for buttons at its end (the eye buttons). The text comes from the
// form; edited(text) reports each edit by the user.
Column {
    id: box

    property string fieldName
    property alias text: input.text
    property alias label: input.label
    property alias hint: input.placeholderText
    property alias errorText: input.errorText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    readonly property alias fieldFocus: input.activeFocus
    property string help
    property int helpLines: 1
    default property alias trailing: ends.data

    signal edited(string text)
    signal accepted()

    function takeFocus() {
        input.forceActiveFocus();
    }

    spacing: 4

    TextField {
        id: input
        objectName: box.fieldName
        width: box.width
        rightPadding: ends.visibleChildren.length > 0 ? ends.width + 12 : 16
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onTextEdited: box.edited(text)
        onAccepted: box.accepted()

        Row {
            id: ends
            anchors.right: parent.right
            anchors.rightMargin: 4
            y: input.topInset + (input.height - input.topInset - input.bottomInset - height) / 2
        }
    }
    Label {
        objectName: box.fieldName + "Help"
        x: 16
        width: box.width - 32
        visible: box.help !== "" && input.errorText === ""
        text: box.help
        wrapMode: Text.Wrap
        maximumLineCount: box.helpLines
        elide: Text.ElideRight
        font.pixelSize: 12
        color: AppPalette.textMuted
    }
}
