import QtQuick
import Zelvo.Kit

// The television root: the same theme in standard density.
Window {
    id: root
    objectName: "zelvoTvRootWindow"
    width: 1920
    height: 1080
    visible: true
    title: "Zelvo Player"
    color: AppTheme.background

    Binding {
        target: AppTheme
        property: "compact"
        value: false
    }
    Binding {
        target: AppPalette
        property: "variant"
        value: AppTheme.variant
    }

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        color: AppPalette.text
        font.pixelSize: 24
        text: "Zelvo Player"
    }
}
