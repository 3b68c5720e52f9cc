pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Zelvo.Kit

// The user's picture as a backdrop: the background colour, the picture
// framed by x, y (-1..1) and zoom (1..4), and the background colour again
// at the dim's opacity over it. Also the preview of the framing screen,
// which passes its working frame.
Rectangle {
    id: root

    // A local file path; empty shows the background colour and the dim.
    property string path
    property real frameX: 0
    property real frameY: 0
    property real frameZoom: 1
    // Below 0: automatic for the palette's brightness.
    property real frameDim: -1

    readonly property real dimOpacity: Backdrop.dimOpacity(root.frameDim, AppPalette.dark)
    readonly property bool pictureShown: picture.ready
    readonly property bool pictureFailed: picture.failed

    color: AppPalette.bg

    Item {
        anchors.fill: parent
        clip: true

        BackdropSwapImage {
            id: picture
            objectName: "backdropPicture"
            readonly property rect place: Backdrop.pictureRect(root.width, root.height,
                                                               picture.pictureSize.width,
                                                               picture.pictureSize.height,
                                                               root.frameX, root.frameY,
                                                               root.frameZoom)
            x: place.x
            y: place.y
            width: place.width
            height: place.height
            // Nothing is decoded before the window's size is known.
            source: root.Window.width > 0 ? Backdrop.fileUrl(root.path) : ""
            decodeWidth: Backdrop.pictureDecodeWidth(root.Window.width, root.Window.height,
                                                     root.Screen.devicePixelRatio, root.frameZoom)
        }
    }

    Rectangle {
        objectName: "backdropDim"
        anchors.fill: parent
        color: AppPalette.bg
        opacity: root.dimOpacity
    }
}
