import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The short centre feedback of a skip: an icon, an optional level bar and
// the text, placed at `alignment` (-1 left edge, 0 centre, +1 right edge).
Item {
    id: overlay

    // {icon, text, alignment, level} as the screen gives them.
    property var content: ({})
    readonly property string icon: overlay.content && overlay.content.icon ? overlay.content.icon : ""
    readonly property var level: overlay.content ? overlay.content.level : undefined
    readonly property string text: overlay.content && overlay.content.text ? overlay.content.text : ""
    readonly property real alignment: overlay.content && overlay.content.alignment ? overlay.content.alignment : 0

    anchors.fill: parent
    enabled: false

    Rectangle {
        objectName: "gestureFeedback"
        width: 132
        height: column.implicitHeight + 36
        x: (overlay.width - width) * (overlay.alignment + 1) / 2
        y: (overlay.height - height) / 2
        radius: 14
        color: PlayerChromePalette.scrimStrong

        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 36
            spacing: 0
            PlayerIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: overlay.icon
                size: 34
            }
            Item { width: 1; height: 14 }
            Rectangle {
                visible: overlay.level !== undefined
                width: parent.width
                height: 6
                radius: 3
                color: PlayerChromePalette.onScrimTrack
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, overlay.level === undefined ? 0 : overlay.level))
                    height: parent.height
                    radius: 3
                    color: AppPalette.accent
                }
            }
            Item { visible: overlay.level !== undefined; width: 1; height: 10 }
            Label {
                objectName: "gestureFeedbackText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.text
                color: PlayerChromePalette.onScrim
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
    }
}
