pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// A picture from a URL of the provider's lists (poster, logo, still): loaded
// through the engine's cached network manager, decoded no wider than it is
// shown (never enlarged), with a placeholder while there is nothing to show.
// Two images take turns so that the previous picture stays up while the
// next one loads.
Item {
    id: root

    property string url
    // The width in logical pixels the picture is shown at; 0 decodes the
    // picture at its own size.
    property real decodeWidth: 0
    // Image.PreserveAspectCrop (cover, posters), Image.PreserveAspectFit
    // (contain, logos) or Image.Stretch.
    property int fit: Image.PreserveAspectCrop
    // Shown while loading, without a URL and on failure; by default a box
    // in the surface colour.
    property Component placeholder: null
    // The large rendition of a poster (sharp title-page headers).
    property bool large: false
    // Whether the shown picture stays up while the picture of a new URL
    // loads; off where a new URL means another item, whose place shows the
    // placeholder until its own picture is there.
    property bool holdPicture: true

    // What is fetched: empty (no request) for an absent or non-http address.
    readonly property string source: NetImages.sourceFor(root.url, root.large)
    readonly property Image picture: root._front === 0 ? first : second
    readonly property int status: root.source === "" ? Image.Null : root.picture.status
    readonly property bool showsPicture: root.picture.status === Image.Ready
    // Device pixels to decode to: the place's width at the screen's ratio.
    readonly property int decodePixels: root.decodeWidth > 0 ? Math.round(root.decodeWidth * Screen.devicePixelRatio) : 0

    property int _front: 0
    property bool _completed: false

    clip: true

    onSourceChanged: {
        if (!root.holdPicture) {
            first.clear();
            second.clear();
        }
        root._schedule();
    }
    onDecodePixelsChanged: root._schedule()
    Component.onCompleted: {
        root._completed = true;
        root._load();
    }

    function _schedule() {
        if (root._completed)
            Qt.callLater(root._load);
    }

    function _holds(image: Picture, source: string, pixels: int): bool {
        return image.wanted === source && image.pixels === pixels;
    }

    // The next picture loads in the image not shown, so the shown one stays
    // until it is replaced.
    function _load() {
        const source = root.source;
        const pixels = root.decodePixels;
        const front = root._front === 0 ? first : second;
        const back = root._front === 0 ? second : first;
        if (source === "") {
            first.clear();
            second.clear();
            return;
        }
        if (root._holds(front, source, pixels) && front.status !== Image.Error) {
            back.clear();
            return;
        }
        if (root._holds(back, source, pixels))
            return;
        back.clear();
        back.pixels = pixels;
        // Only the width is bounded; the height follows the picture.
        back.sourceSize = pixels > 0 ? Qt.size(pixels, 0) : undefined;
        back.wanted = source;
        back.source = source;
    }

    // A load settled: a picture replaces the shown one at once; a failure
    // shows the placeholder, not the previous picture.
    function _settled(image: Picture) {
        if (image === root.picture || image.wanted === "")
            return;
        if (image.status !== Image.Ready && image.status !== Image.Error)
            return;
        (root._front === 0 ? first : second).clear();
        root._front = image === first ? 0 : 1;
    }

    // The image stretches its texture over a box that it sizes for the fit
    // itself: with the fill modes that crop or fit, the image would scale a
    // small picture up to its source size when decoding.
    component Picture: Image {
        id: picture
        property int pixels: 0
        property string wanted
        readonly property real scale_: {
            if (picture.implicitWidth <= 0 || picture.implicitHeight <= 0)
                return 0;
            const sx = root.width / picture.implicitWidth;
            const sy = root.height / picture.implicitHeight;
            return root.fit === Image.PreserveAspectCrop ? Math.max(sx, sy) : Math.min(sx, sy);
        }
        readonly property bool stretched: root.fit === Image.Stretch
        width: picture.stretched ? root.width : picture.implicitWidth * picture.scale_
        height: picture.stretched ? root.height : picture.implicitHeight * picture.scale_
        x: (root.width - picture.width) / 2
        y: (root.height - picture.height) / 2
        fillMode: Image.Stretch
        asynchronous: true
        smooth: true
        visible: picture === root.picture && picture.status === Image.Ready
        onStatusChanged: root._settled(picture)

        function clear() {
            picture.wanted = "";
            picture.source = "";
        }
    }

    Picture { id: first }
    Picture { id: second }

    Rectangle {
        objectName: "netImagePlaceholder"
        anchors.fill: parent
        visible: !root.showsPicture && root.placeholder === null
        color: AppPalette.surface
    }

    Loader {
        anchors.fill: parent
        active: !root.showsPicture && root.placeholder !== null
        sourceComponent: root.placeholder
    }
}
