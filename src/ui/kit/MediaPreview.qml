import QtQuick
import Zelvo.Kit

// The preview of one listed file: a picture the server names by address,
// else the bytes MediaThumbs holds or makes, else the placeholder icon.
Item {
    id: root

    property alias cacheKey: state.cacheKey
    property alias url: state.url
    property alias loader: state.loader
    // A KitIcon name: folder, picture, film, audio or file.
    property string icon: "insert_drive_file"
    // The width the picture is decoded for, in logical pixels.
    property real decodeWidth: 360

    readonly property int decodePixels: Math.round(Screen.devicePixelRatio * root.decodeWidth)
    readonly property bool showsPicture: root.url !== "" ? net.showsPicture : bytesImage.status === Image.Ready

    clip: true

    MediaPreviewState {
        id: state
    }

    Component {
        id: placeholderBox
        Rectangle {
            objectName: "previewPlaceholder"
            color: AppPalette.surfaceHigh
            KitIcon {
                anchors.centerIn: parent
                name: root.icon
                size: 36
                color: AppPalette.textMuted
            }
        }
    }

    NetImage {
        id: net
        anchors.fill: parent
        visible: root.url !== "" && !state.failed
        url: visible ? root.url : ""
        decodeWidth: root.decodeWidth
        placeholder: placeholderBox
    }

    Image {
        id: bytesImage
        objectName: "previewBytes"
        anchors.fill: parent
        visible: root.url === ""
        source: visible ? state.source : ""
        sourceSize.width: root.decodePixels
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }

    Loader {
        anchors.fill: parent
        active: root.url === "" && bytesImage.status !== Image.Ready
        sourceComponent: placeholderBox
    }
}
