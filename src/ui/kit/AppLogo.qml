pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Zelvo.Kit

// The application icon, optionally with the name "Zelvo Player" beside
// it. Without the icon picture a square in the accent colour with the
// initials stands in.
Item {
    id: logo
    objectName: "appLogo"

    property real size: 56
    property bool wordmark: false
    property real wordmarkSize: size * 0.5
    // The picture; the icon asset unless a caller shows another.
    property url source: Qt.resolvedUrl("assets/icon/icon.png")
    // The device pixel ratio, or 2 outside a window.
    property real pixelRatio: Window.window ? Screen.devicePixelRatio : 2
    // The pixel size the picture is decoded at.
    readonly property int decodePixels: Math.max(16, Math.min(1024, Math.round(pixelRatio * size)))
    readonly property bool fallback: picture.status === Image.Error || picture.status === Image.Null

    implicitWidth: wordmark ? size + 0.3 * size + name.implicitWidth : size
    implicitHeight: wordmark ? Math.max(size, name.implicitHeight) : size

    Accessible.role: Accessible.Graphic
    Accessible.name: "Zelvo Player"

    Item {
        id: icon
        width: logo.size
        height: logo.size
        anchors.verticalCenter: parent.verticalCenter
        readonly property real radius: 0.225 * logo.size

        // The asset is drawn as a rounded square of this radius already.
        Image {
            id: picture
            objectName: "appLogoPicture"
            anchors.fill: parent
            source: logo.source
            sourceSize: Qt.size(logo.decodePixels, logo.decodePixels)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            visible: !logo.fallback
            Accessible.ignored: true
        }

        Rectangle {
            objectName: "appLogoFallback"
            anchors.fill: parent
            visible: logo.fallback
            radius: icon.radius
            color: AppPalette.accent
            Accessible.ignored: true

            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "Zelvo"
                color: AppPalette.onAccent
                font.pixelSize: Math.max(1, 0.4 * logo.size)
                font.weight: Font.ExtraBold
                Accessible.ignored: true
            }
        }

        // The black palette's edge, so the icon does not melt into black.
        Rectangle {
            objectName: "appLogoBorder"
            anchors.fill: parent
            visible: AppPalette.variant === "black"
            radius: icon.radius
            color: "transparent"
            border.width: 1
            border.color: "#2A2A33"
            Accessible.ignored: true
        }
    }

    Text {
        id: name
        textFormat: Text.PlainText
        objectName: "appLogoWordmark"
        visible: logo.wordmark
        x: logo.size + 0.3 * logo.size
        anchors.verticalCenter: parent.verticalCenter
        text: "Zelvo Player"
        color: AppPalette.text
        font.pixelSize: Math.max(1, logo.wordmarkSize)
        font.weight: Font.Bold
        font.letterSpacing: -0.2
        wrapMode: Text.NoWrap
        Accessible.ignored: true
    }
}
