pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Zelvo.Kit

// The "grain" backdrop: the background colour under the shipped texture of
// the palette's tone and the window's orientation, covering the area.
Rectangle {
    id: root

    // Nothing is decoded before the window's size is known.
    readonly property url textureSource: root.Window.width > 0
                                         ? Backdrop.textureSource(AppPalette.dark, AppPalette.bg,
                                                                  root.Window.width, root.Window.height)
                                         : ""

    readonly property bool textureShown: picture.ready

    color: AppPalette.bg
    clip: true

    BackdropSwapImage {
        id: picture
        objectName: "backdropTexturePicture"
        readonly property rect place: Backdrop.pictureRect(root.width, root.height,
                                                           picture.pictureSize.width,
                                                           picture.pictureSize.height, 0, 0, 1)
        x: place.x
        y: place.y
        width: place.width
        height: place.height
        source: root.textureSource
        decodeWidth: Backdrop.textureDecodeWidth(root.Window.width, root.Screen.devicePixelRatio)
    }
}
