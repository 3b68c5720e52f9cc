import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The layer over a locked player: it swallows every touch and click; the
// badge at the top unlocks when held for a second.
PlayerLockLayerItem {
    id: layer

    property real badgeTop: 18
    // Absent (negative): the badge row is centred at the top.
    property real badgeRight: -1
    // {right, top} that puts the badge over the screen's lock button; when
    // given it wins over badgeTop and badgeRight.
    property var spot: undefined
    signal unlock()

    objectName: "playerLockLayer"
    anchors.fill: parent
    badge: badgeArea
    onUnlockRequested: layer.unlock()
    Accessible.role: Accessible.Pane
    Accessible.name: L10n.pick("Touch is locked", "Dokunma kilitli")

    Row {
        id: badgeRow
        spacing: 8
        readonly property real fromRight: layer.spot ? layer.spot.right : layer.badgeRight
        y: layer.spot ? layer.spot.top : layer.badgeTop
        x: fromRight >= 0 ? layer.width - width - fromRight : (layer.width - width) / 2
        opacity: layer.badgeVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Accessible.role: Accessible.Button
        Accessible.name: L10n.pick("Unlock", "Kilidi aç")
        Accessible.description: L10n.pick("Hold to unlock", "Açmak için basılı tutun")

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: hint.implicitWidth + 24
            height: hint.implicitHeight + 12
            radius: height / 2
            color: PlayerChromePalette.scrimStrong
            Label {
                id: hint
                anchors.centerIn: parent
                text: L10n.pick("Hold to unlock", "Açmak için basılı tutun")
                color: PlayerChromePalette.onScrim
                font.pixelSize: 12
            }
        }
        Item {
            id: badgeArea
            objectName: "playerUnlockBadge"
            width: 48
            height: 48
            Rectangle {
                anchors.centerIn: parent
                width: 40
                height: 40
                radius: 20
                color: PlayerChromePalette.scrimStrong
            }
            Canvas {
                id: ring
                anchors.centerIn: parent
                width: 40
                height: 40
                property real progress: layer.holding || layer.unlocked ? 1 : 0
                Behavior on progress {
                    NumberAnimation { duration: layer.holding ? 1000 : 200 }
                }
                onProgressChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d");
                    ctx.reset();
                    ctx.lineWidth = 3;
                    ctx.strokeStyle = PlayerChromePalette.onScrimTrack;
                    ctx.beginPath();
                    ctx.arc(20, 20, 17, 0, 2 * Math.PI);
                    ctx.stroke();
                    ctx.strokeStyle = AppPalette.accent;
                    ctx.beginPath();
                    ctx.arc(20, 20, 17, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * progress);
                    ctx.stroke();
                }
            }
            PlayerIcon {
                anchors.centerIn: parent
                name: "lock"
                size: 20
            }
        }
    }
}
