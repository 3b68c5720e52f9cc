import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import QtQuick.Controls.Material.impl as MaterialImpl
import Zelvo.Style

// A list tile; `highlighted` marks the selected one.
T.ItemDelegate {
    id: control

    readonly property color foreground: enabled ? StyleTheme.palette.text : StyleTheme.theme.disabledText

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 12
    horizontalPadding: 16
    spacing: 16
    font.pixelSize: 16
    icon.width: 24
    icon.height: 24
    icon.color: enabled ? StyleTheme.palette.textMuted : StyleTheme.theme.disabledText

    contentItem: PlainIconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: control.display === IconLabel.IconOnly || control.display === IconLabel.TextUnderIcon
                   ? Qt.AlignCenter : Qt.AlignLeft
        icon: control.icon
        text: control.text
        font: control.font
        color: control.foreground
    }

    background: Rectangle {
        objectName: "listTileBackground"
        implicitHeight: StyleTheme.theme.buttonHeight + 8
        color: control.highlighted ? StyleTheme.palette.accentContainer : "transparent"

        // Only under a press, and inside the row: a hover (a row that came
        // up under a resting pointer) draws nothing, and the wave, which
        // grows wider than a row is high, stays within it.
        MaterialImpl.Ripple {
            anchors.fill: parent
            clip: true
            pressed: control.pressed
            anchor: control
            active: control.enabled && control.down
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
