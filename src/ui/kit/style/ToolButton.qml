import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import QtQuick.Controls.Material.impl as MaterialImpl
import Zelvo.Style

// Drawn as an icon button: text-coloured, with the focus outline.
T.ToolButton {
    id: control

    readonly property color foreground: enabled ? StyleTheme.palette.text : StyleTheme.theme.disabledText

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 8
    spacing: 6
    font.pixelSize: 14
    font.weight: Font.DemiBold
    icon.width: 24
    icon.height: 24
    icon.color: foreground

    contentItem: PlainIconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.foreground
    }

    background: Item {
        implicitWidth: 40
        implicitHeight: 40
        MaterialImpl.Ripple {
            anchors.fill: parent
            clipRadius: height / 2
            pressed: control.pressed
            anchor: control
            active: control.enabled && (control.down || control.hovered)
            color: Qt.rgba(control.foreground.r, control.foreground.g, control.foreground.b, 0.12)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.checked ? StyleTheme.palette.accentContainer : "transparent"
            border.width: control.visualFocus ? StyleTheme.theme.focusWidth : 0
            border.color: StyleTheme.palette.focusRing
        }
    }
}
