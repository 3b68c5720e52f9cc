import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The bubble over the seek bar's target: a thumbnail with the time under
// it, or the time large with the total beneath while there is none.
Rectangle {
    id: preview

    // A picture URL (empty: none), the target and the total in ms.
    property string thumbnail: ""
    property real position: 0
    property real total: 0
    // "small", "medium" or "large".
    property string previewSize: "medium"

    readonly property int boxWidth: preview.previewSize === "small" ? 112 : preview.previewSize === "large" ? 224 : 160

    objectName: "seekPreview"
    width: preview.boxWidth
    height: preview.boxWidth * 9 / 16
    radius: 10
    color: PlayerChromePalette.scrimStrong
    border.width: 1
    border.color: PlayerChromePalette.onScrimTrack
    clip: true

    Image {
        id: picture
        anchors.fill: parent
        anchors.margins: 1
        visible: preview.thumbnail !== ""
        source: preview.thumbnail
        fillMode: Image.PreserveAspectCrop
        // The previous picture stays until the next one is decoded.
        asynchronous: false
        cache: false
    }
    Label {
        objectName: "seekPreviewTime"
        visible: preview.thumbnail === ""
        anchors.centerIn: parent
        text: PlayerText.clock(preview.position)
        color: PlayerChromePalette.onScrim
        font.bold: true
        font.pixelSize: preview.previewSize === "small" ? 18 : 24
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 1
        height: strip.implicitHeight + 6
        color: preview.thumbnail !== "" ? PlayerChromePalette.scrim : "transparent"
        Label {
            id: strip
            objectName: "seekPreviewStrip"
            anchors.centerIn: parent
            text: preview.thumbnail !== "" ? PlayerText.clock(preview.position)
                                           : preview.total > 0 ? "/ " + PlayerText.clock(preview.total) : ""
            color: PlayerChromePalette.onScrim
            font.pixelSize: 11
        }
    }
}
