import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import Zelvo.Style

T.RadioButton {
    id: control

    // Disabled, then selected, then the rest.
    readonly property color fill: !enabled ? StyleTheme.theme.disabledText : checked ? StyleTheme.palette.accent : StyleTheme.palette.outline

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 8
    spacing: 12

    indicator: Item {
        implicitWidth: 24
        implicitHeight: 24
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2

        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: StyleTheme.palette.text
            opacity: control.enabled ? (control.down ? 0.12 : control.hovered ? 0.08 : 0) : 0
        }
        Rectangle {
            objectName: "radioRing"
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: control.fill

            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: control.fill
                visible: control.checked
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: 20 + 2 * (StyleTheme.theme.focusWidth + 1)
            height: width
            radius: width / 2
            color: "transparent"
            visible: control.visualFocus
            border.width: StyleTheme.theme.focusWidth
            border.color: StyleTheme.palette.focusRing
        }
    }

    contentItem: CheckLabel {
        textFormat: Text.PlainText
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.enabled ? StyleTheme.palette.text : StyleTheme.theme.disabledText
    }
}
