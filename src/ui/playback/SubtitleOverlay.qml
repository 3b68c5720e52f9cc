pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Playback

// The player's text subtitles at the bottom centre of the picture, in the
// user's style; it takes no pointer input.
Item {
    id: root
    objectName: "subtitleOverlay"

    property alias player: cue.player
    property alias encoding: cue.encoding
    property alias style: cue.style
    // Raised by the screens while their controls are shown.
    property real bottomInset: 24
    readonly property alias model: cue

    anchors.fill: parent
    enabled: false

    SubtitleOverlayModel {
        id: cue
        viewWidth: root.width
        viewHeight: root.height
    }

    Item {
        id: box
        visible: cue.text.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomInset
        height: label.contentHeight

        Behavior on anchors.bottomMargin {
            NumberAnimation { duration: 180 }
        }

        Rectangle {
            anchors.centerIn: label
            width: label.contentWidth
            height: label.contentHeight
            color: cue.backgroundColor
        }

        Repeater {
            model: cue.shadows
            delegate: Text {
                required property point modelData
                x: label.x + modelData.x
                y: label.y + modelData.y
                width: label.width
                text: label.text
                font: label.font
                color: cue.outlineColor
                horizontalAlignment: label.horizontalAlignment
                wrapMode: label.wrapMode
                lineHeight: label.lineHeight
                lineHeightMode: label.lineHeightMode
                textFormat: Text.PlainText
            }
        }

        Text {
            id: label
            objectName: "subtitleText"
            width: parent.width
            text: cue.text
            textFormat: Text.PlainText
            color: cue.color
            font.pixelSize: cue.fontSize
            font.weight: cue.weight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.4
            lineHeightMode: Text.ProportionalHeight
        }
    }
}
