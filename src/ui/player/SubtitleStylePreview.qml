import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The sample line over a dark stand-in for a video picture, drawn with
// the stored style.
Rectangle {
    id: preview

    property SubtitleStyleModel style: null
    property string text

    width: parent ? parent.width : 400
    height: 108
    radius: 10
    gradient: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: "#16161A" }
        GradientStop { position: 0.5; color: Qt.tint("#000000", Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.28)) }
        GradientStop { position: 1; color: Qt.tint("#000000", Qt.rgba(1, 1, 1, 0.18)) }
    }

    Rectangle {
        anchors.centerIn: sample
        width: sample.contentWidth + 12
        height: sample.contentHeight
        radius: 4
        visible: preview.style && preview.style.backgroundColor.a > 0
        color: preview.style ? preview.style.backgroundColor : "transparent"
    }
    Text {
        id: sample
        textFormat: Text.PlainText
        objectName: "subtitlePreviewText"
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: preview.text
        font.pixelSize: preview.style ? preview.style.previewFontSize : 22
        font.weight: preview.style ? preview.style.fontWeight : 600
        lineHeight: 1.4
        color: preview.style ? preview.style.textColor : "white"
        style: preview.style && preview.style.outline ? Text.Outline : Text.Normal
        styleColor: preview.style ? preview.style.outlineColor : "black"
    }
}
