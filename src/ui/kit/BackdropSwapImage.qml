pragma ComponentBehavior: Bound
import QtQuick

// A picture that keeps showing the previous one while a new source or size
// decodes, and then swaps at once; a source that fails to load shows
// nothing. It stretches the picture over itself: the parent places it.
Item {
    id: root

    property url source
    property int decodeWidth: 0
    // The decoded picture's size (its proportions are the file's); empty
    // while nothing is shown.
    readonly property size pictureSize: root._shown
                                        ? Qt.size(root._shown.implicitWidth, root._shown.implicitHeight)
                                        : Qt.size(0, 0)
    readonly property bool ready: root._shown !== null
    readonly property bool failed: root._failed

    property Image _shown: null
    property bool _failed: false

    function _load(): void {
        if (String(root.source) === "") {
            first.source = "";
            second.source = "";
            root._shown = null;
            root._failed = false;
            return;
        }
        const spare = root._shown === first ? second : first;
        spare.sourceSize = Qt.size(root.decodeWidth, 0);
        spare.source = root.source;
        root._settle(spare);
    }

    function _settle(image: Image): void {
        if (String(image.source) !== String(root.source))
            return;
        if (image.status === Image.Ready) {
            const old = root._shown;
            root._shown = image;
            root._failed = false;
            // Free the picture that was replaced.
            if (old && old !== image)
                old.source = "";
        } else if (image.status === Image.Error) {
            root._shown = null;
            root._failed = true;
            first.source = "";
            second.source = "";
        }
    }

    onSourceChanged: _load()
    onDecodeWidthChanged: _load()
    Component.onCompleted: _load()

    Image {
        id: first
        anchors.fill: parent
        visible: root._shown === first
        asynchronous: true
        autoTransform: true
        fillMode: Image.Stretch
        smooth: true
        onStatusChanged: root._settle(first)
    }
    Image {
        id: second
        anchors.fill: parent
        visible: root._shown === second
        asynchronous: true
        autoTransform: true
        fillMode: Image.Stretch
        smooth: true
        onStatusChanged: root._settle(second)
    }
}
