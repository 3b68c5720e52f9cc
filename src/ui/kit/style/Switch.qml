import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import Zelvo.Style

T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 8
    spacing: 12

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 52
        implicitHeight: 32
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? StyleTheme.palette.accent : StyleTheme.palette.surfaceHigh
        border.width: control.checked ? 0 : 2
        border.color: control.checked ? "transparent" : StyleTheme.palette.outline

        Rectangle {
            objectName: "switchThumb"
            readonly property real size: control.checked || control.pressed ? 24 : 16
            width: size
            height: size
            radius: width / 2
            y: (parent.height - height) / 2
            x: control.visualPosition * (parent.width - 32) + (32 - width) / 2
            color: control.checked ? StyleTheme.palette.onAccent : StyleTheme.palette.textMuted
            Behavior on x { enabled: !control.pressed; NumberAnimation { duration: 120 } }
            Behavior on width { NumberAnimation { duration: 120 } }
            Behavior on height { NumberAnimation { duration: 120 } }
        }
        Rectangle {
            // The focus outline around the track.
            anchors.fill: parent
            anchors.margins: -StyleTheme.theme.focusWidth - 1
            radius: height / 2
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
