import QtQuick
import Zelvo.Kit
import Zelvo.Player

// The skip symbol of a number of seconds: a rounded arrow, mirrored for
// forward, with the number over it (never scaled by the text size).
Item {
    id: skip

    property int seconds: 5
    property bool forward: true
    property real size: 24
    property color color: PlayerChromePalette.onScrim

    implicitWidth: skip.size
    implicitHeight: skip.size
    Accessible.ignored: true

    Text {
        textFormat: Text.PlainText
        anchors.fill: parent
        text: "\u21BA"
        color: skip.color
        font.pixelSize: skip.size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        transform: Scale {
            origin.x: skip.size / 2
            xScale: skip.forward ? -1 : 1
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "skipIconNumber"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 0.12 * skip.size
        text: String(skip.seconds)
        color: skip.color
        font.bold: true
        font.pixelSize: Math.max(1, Math.round(0.3 * skip.size))
        lineHeight: 1.0
    }
}
