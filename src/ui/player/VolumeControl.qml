import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The mute button and the volume slider of the player.
Row {
    id: control

    required property Item screen

    spacing: 0

    PlayerToolButton {
        objectName: "playerMute"
        anchors.verticalCenter: parent.verticalCenter
        iconName: control.screen.volume <= 0 ? "volume_off" : control.screen.volume < 50 ? "volume_down" : "volume_up"
        tip: control.screen.volume > 0 ? L10n.pick("Mute (M)", "Sesi kapat (M)") : L10n.pick("Unmute (M)", "Sesi aç (M)")
        onClicked: control.screen.toggleMute()
    }
    Slider {
        objectName: "playerVolume"
        anchors.verticalCenter: parent.verticalCenter
        width: 110
        from: 0
        to: 100
        focusPolicy: Qt.NoFocus
        value: control.screen.volume
        Accessible.name: L10n.pick("Volume", "Ses")
        onMoved: control.screen.setVolume(value)
    }
}
