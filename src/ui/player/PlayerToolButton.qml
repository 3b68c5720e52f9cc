import QtQuick
import QtQuick.Controls
import Zelvo.Player

// An icon button of the player's bars: on-scrim, at least 48 × 48, never
// taking the keyboard focus (the keys stay with the screen).
ToolButton {
    id: button

    property string iconName: ""
    property string tip: ""

    focusPolicy: Qt.NoFocus
    implicitWidth: Math.max(48, contentItem.implicitWidth + 12)
    implicitHeight: 48
    Accessible.name: button.tip
    ToolTip.text: button.tip
    ToolTip.visible: button.hovered && button.tip !== ""
    ToolTip.delay: 500
    opacity: enabled ? 1 : 0.32
    contentItem: PlayerIcon {
        name: button.iconName
        size: 26
    }
}
