pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Playback
import Zelvo.Player

// The speed and sleep-timer badges of the top bar; no space without one.
Row {
    id: badges

    property real speed: 1.0
    signal tapped()

    readonly property bool _speedShown: Math.abs(badges.speed - 1.0) > 1e-9
    readonly property string _sleepText: SleepTimer.endOfTitle ? L10n.pick("When this ends", "Bitince")
                                         : SleepTimer.remainingSeconds >= 0 ? PlayerText.clock(SleepTimer.remainingSeconds * 1000)
                                         : ""

    spacing: 4
    leftPadding: badges._speedShown || badges._sleepText !== "" ? 4 : 0

    Repeater {
        model: [
            { shown: badges._speedShown, icon: "speed", text: PlayerText.speed(badges.speed),
              label: L10n.pick("Speed ", "Hız ") + PlayerText.speed(badges.speed) },
            { shown: badges._sleepText !== "", icon: "bedtime", text: badges._sleepText,
              label: SleepTimer.endOfTitle ? L10n.pick("Stops when this ends", "Bu bitince durur")
                     : L10n.pick("Stops in %1", "%1 sonra durur").arg(badges._sleepText) }
        ]
        delegate: AbstractButton {
            id: badge
            required property var modelData
            objectName: badge.modelData.icon === "speed" ? "speedBadge" : "sleepBadge"
            visible: badge.modelData.shown
            focusPolicy: Qt.NoFocus
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            Accessible.name: badge.modelData.label
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            onClicked: badges.tapped()
            background: Rectangle {
                radius: height / 2
                color: PlayerChromePalette.scrim
                border.width: badge.visualFocus ? AppTheme.focusWidth : 1
                border.color: badge.visualFocus ? AppPalette.focusRing : PlayerChromePalette.onScrimTrack
            }
            contentItem: Row {
                spacing: 4
                PlayerIcon { name: badge.modelData.icon; size: 14 }
                Label {
                    text: badge.modelData.text
                    color: PlayerChromePalette.onScrim
                    font.pixelSize: 12
                }
            }
        }
    }
}
