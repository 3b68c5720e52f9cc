import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Tv.Kit

// A text field for the remote: a focusable tile with the label, the text
// (one "•" per character when obscure) or the hint, and an edit icon. OK
// on the tile starts editing in the application's text field; Up, Down,
// Escape and Back end it (the key goes no further) and give the tile the
// focus back, so a second Escape reaches the page; submitting the field
// ends it too and then emits submitted(). Losing the focus ends editing
// where the focus went.
Item {
    id: field

    property string text
    property string label
    property string hint
    property string error
    property bool obscure: false
    property int inputMethodHints: Qt.ImhNone
    property bool autofocus: false
    readonly property bool editing: field._editing
    readonly property alias tile: tile
    readonly property alias editor: editor

    signal submitted()

    property bool _editing: false
    readonly property real _f: TvScale.factor

    implicitWidth: Math.max(tile.implicitWidth, 320 * field._f)
    implicitHeight: column.implicitHeight

    function startEditing() {
        if (field._editing)
            return;
        field._editing = true;
        editor.text = field.text;
        editor.forceActiveFocus();
    }

    function finishEditing(submit) {
        if (!field._editing)
            return;
        field._editing = false;
        field.text = editor.text;
        tile.forceActiveFocus();
        if (submit)
            Qt.callLater(field.submitted);
    }

    Column {
        id: column
        width: field.width
        spacing: 6 * field._f

        TvFocusable {
            id: tile
            objectName: field.objectName !== "" ? field.objectName + ".tile" : "TvTextField.tile"
            width: parent.width
            visible: !field._editing
            radius: 10 * field._f
            focusScale: 1.02
            selectable: true
            autofocus: field.autofocus
            semanticLabel: field.error !== "" ? field.label + ". " + field.error : field.label
            onActivated: field.startEditing()

            Rectangle {
                anchors.fill: parent
                implicitHeight: tileColumn.implicitHeight + 2 * 12 * field._f
                implicitWidth: tileColumn.implicitWidth + 2 * 16 * field._f + 22 * field._f
                radius: 10 * field._f
                color: AppPalette.surfaceHigh
                border.width: tile.focused ? 2 : 1
                border.color: field.error !== "" ? AppPalette.danger
                              : tile.focused ? AppPalette.accent : AppPalette.outline

                Column {
                    id: tileColumn
                    x: 16 * field._f
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 2 * 16 * field._f - 30 * field._f
                    spacing: 2 * field._f

                    TvText {
                        objectName: "tvTextFieldLabel"
                        width: parent.width
                        text: field.label
                        tvStyle: "caption"
                        visible: text !== ""
                    }
                    TvText {
                        objectName: "tvTextFieldValue"
                        width: parent.width
                        tvStyle: "lead"
                        text: field.text === "" ? field.hint
                              : field.obscure ? "•".repeat(field.text.length) : field.text
                        color: field.text === "" ? AppPalette.textMuted : AppPalette.text
                        maximumLineCount: 1
                    }
                }
                KitIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 16 * field._f
                    anchors.verticalCenter: parent.verticalCenter
                    name: "edit"
                    size: 22 * field._f
                    color: AppPalette.textMuted
                }
            }
        }

        TextField {
            id: editor
            objectName: "TvTextField.edit"
            width: parent.width
            visible: field._editing
            label: field.label
            placeholderText: field.hint
            font.pixelSize: TvType.size("lead") * field._f
            echoMode: field.obscure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            // No on-screen keyboard's predictions or stored entries.
            inputMethodHints: field.inputMethodHints | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                              | (field.obscure ? Qt.ImhSensitiveData | Qt.ImhHiddenText : 0)
            onTextEdited: field.text = editor.text
            onActiveFocusChanged: {
                if (!activeFocus && field._editing) {
                    field._editing = false;
                    field.text = editor.text;
                }
            }
            Keys.onPressed: event => {
                // Submitting: taken here, as the field would pass the key on
                // to the route, which would start editing again.
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true;
                    field.finishEditing(true);
                    return;
                }
                const ends = event.key === Qt.Key_Up || event.key === Qt.Key_Down
                             || event.key === Qt.Key_Escape || event.key === Qt.Key_Back;
                if (!ends)
                    return;
                event.accepted = true;
                field.finishEditing(false);
            }
        }

        Row {
            objectName: "tvTextFieldError"
            visible: field.error !== ""
            spacing: 6 * field._f
            KitIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "error_outline"
                size: 20 * field._f
                color: AppPalette.danger
            }
            TvText {
                anchors.verticalCenter: parent.verticalCenter
                text: field.error
                tvStyle: "caption"
                color: AppPalette.danger
                onTextChanged: {
                    if (field.error !== "")
                        TvMessenger.announce(field.error);
                }
            }
        }
    }
}
