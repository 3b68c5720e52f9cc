import QtQuick
import Zelvo.Kit

// The preview of one listed file: a picture the server names by address,
// else the bytes MediaThumbs holds or makes, else the placeholder icon.
// Views that reuse their delegates call release() when they pool one, and
// resume() when they take it back.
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
    readonly property bool showsPicture: root.url !== "" ? net.item !== null && net.item.showsPicture
                                                         : bytesImage.status === Image.Ready

    function release() {
        state.release()
    }
    function resume() {
        state.resume()
    }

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

    // Built only for a picture address: most previews of a large folder
    // have none.
    Loader {
        id: net
        anchors.fill: parent
        active: root.url !== "" && !state.failed
        sourceComponent: NetImage {
            url: root.url
            decodeWidth: root.decodeWidth
            placeholder: placeholderBox
            // A new address is another entry (a reused card).
            holdPicture: false
        }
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
