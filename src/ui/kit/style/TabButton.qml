import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import QtQuick.Controls.Material.impl as MaterialImpl
import Zelvo.Style

T.TabButton {
    id: control

    readonly property color foreground: !enabled ? StyleTheme.theme.disabledText
                                        : checked ? StyleTheme.palette.accentStrong : StyleTheme.palette.textMuted

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 12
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
        implicitHeight: 48
        MaterialImpl.Ripple {
            anchors.fill: parent
            pressed: control.pressed
            anchor: control
            active: control.enabled && (control.down || control.hovered)
            color: Qt.rgba(control.foreground.r, control.foreground.g, control.foreground.b, 0.12)
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            visible: control.visualFocus
            border.width: StyleTheme.theme.focusWidth
            border.color: StyleTheme.palette.focusRing
        }
    }
}
