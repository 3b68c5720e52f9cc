import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import Zelvo.Style

// A filled field with an outlined border. `label` floats above the text
// once the field has focus or text; `errorText` shows under the field and
// turns the border to the error colour. The placeholder is the hint.
T.TextField {
    id: control

    property string label: ""
    property string errorText: ""
    readonly property bool floating: activeFocus || text.length > 0 || preeditText.length > 0
    readonly property bool _error: errorText !== ""
    readonly property real _labelRoom: label !== "" ? 14 : 0
    readonly property real _errorRoom: _error ? errorLine.implicitHeight + 4 : 0

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    leftPadding: StyleTheme.theme.fieldPaddingH
    rightPadding: StyleTheme.theme.fieldPaddingH
    topPadding: StyleTheme.theme.fieldPaddingV + _labelRoom
    bottomPadding: StyleTheme.theme.fieldPaddingV + _errorRoom
    bottomInset: _errorRoom
    font.pixelSize: 16

    color: enabled ? StyleTheme.palette.text : StyleTheme.theme.disabledText
    selectionColor: StyleTheme.palette.accentSoft
    selectedTextColor: StyleTheme.palette.text
    placeholderTextColor: StyleTheme.palette.textFaint
    verticalAlignment: TextInput.AlignVCenter

    cursorDelegate: Rectangle {
        width: 2
        color: StyleTheme.palette.accent
        visible: control.cursorVisible
        SequentialAnimation on opacity {
            running: control.cursorVisible
            loops: Animation.Infinite
            PropertyAction { value: 1 }
            PauseAnimation { duration: 530 }
            PropertyAction { value: 0 }
            PauseAnimation { duration: 530 }
        }
    }

    PlaceholderText {
        id: placeholder
        textFormat: Text.PlainText
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        // With a label the hint shows only once the label has floated.
        visible: !control.length && !control.preeditText
                 && (control.label === "" ? !control.activeFocus || control.horizontalAlignment !== Qt.AlignHCenter
                                          : control.activeFocus)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        elide: Text.ElideRight
        renderType: control.renderType
    }

    Text {
        id: labelText
        textFormat: Text.PlainText
        visible: control.label !== ""
        x: control.leftPadding
        y: control.floating ? StyleTheme.theme.fieldPaddingV - 4
                            : (control.height - control._errorRoom - height) / 2
        text: control.label
        font.pixelSize: control.floating ? 12 : 16
        color: !control.enabled ? StyleTheme.theme.disabledText
                                : control.floating ? StyleTheme.palette.accentStrong : StyleTheme.palette.textMuted
        Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Behavior on font.pixelSize { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }

    Text {
        id: errorLine
        textFormat: Text.PlainText
        visible: control._error
        x: control.leftPadding
        y: control.height - control._errorRoom + 4
        width: control.width - control.leftPadding - control.rightPadding
        text: control.errorText
        font.pixelSize: 12
        color: StyleTheme.palette.danger
        elide: Text.ElideRight
    }

    // Disabled, then error (2 pixels while focused), then focused, then
    // the resting border.
    background: Rectangle {
        objectName: "fieldBackground"
        implicitWidth: 200
        implicitHeight: StyleTheme.theme.buttonHeight
        radius: StyleTheme.theme.controlRadius
        color: StyleTheme.palette.surface
        border.color: !control.enabled ? StyleTheme.palette.border
                      : control._error ? StyleTheme.palette.danger
                      : control.activeFocus ? StyleTheme.palette.accent : StyleTheme.palette.outline
        border.width: control.enabled && control.activeFocus ? 2 : 1
    }
}
