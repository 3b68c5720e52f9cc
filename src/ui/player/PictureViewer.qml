pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The picture viewer page: the pictures of a folder, one per page, from
// the chosen one. Arrow keys turn pages (not per key repeat), the wheel,
// a pinch or a double tap zoom, a single tap hides or shows the top bar.
FocusScope {
    id: page
    objectName: "pictureViewer"

    // [{name, url}] or [{name, file}], and the first page shown; or a
    // model made by the caller (pictures with loaders of their own).
    property var images: []
    property PictureViewerModel model: null
    property int initial: 0
    property bool chrome: true
    property bool zoomed: false
    readonly property PictureViewerModel viewer: page.model ? page.model : ownViewer

    focus: true

    // Set once the pager has its size: the first page then shows at once.
    property bool _placed: false
    Component.onCompleted: page.viewer.index = page.initial

    PictureViewerModel {
        id: ownViewer
        images: page.model ? [] : page.images
    }

    Rectangle {
        anchors.fill: parent
        color: PlayerChromePalette.videoBg
    }

    Keys.onPressed: event => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Left && event.key !== Qt.Key_Right))
            return;
        pages.currentIndex = Math.max(0, Math.min(pages.count - 1,
                                                  pages.currentIndex + (event.key === Qt.Key_Right ? 1 : -1)));
        event.accepted = true;
    }

    ListView {
        id: pages
        objectName: "imagePages"
        anchors.fill: parent
        focus: true
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 200
        highlightMoveVelocity: -1
        boundsBehavior: Flickable.StopAtBounds
        interactive: !page.zoomed
        // The page turns the pages itself: once per press, not per repeat.
        keyNavigationEnabled: false
        model: page.viewer.count
        cacheBuffer: 0
        onCurrentIndexChanged: {
            if (!page._placed)
                return;
            page.viewer.index = currentIndex;
            page.zoomed = false;
        }
        onWidthChanged: {
            if (page._placed || width <= 0 || count === 0)
                return;
            highlightMoveDuration = 0;
            currentIndex = page.viewer.index;
            positionViewAtIndex(page.viewer.index, ListView.Beginning);
            highlightMoveDuration = 200;
            page._placed = true;
        }

        delegate: Item {
            id: pictureSlot
            required property int index
            width: pages.width
            height: pages.height
            Component.onCompleted: page.viewer.loadPage(pictureSlot.index)
            Component.onDestruction: page.viewer.dropPage(pictureSlot.index)

            property string state: "loading"
            Connections {
                target: page.viewer
                function onPageChanged(changed) {
                    if (changed === pictureSlot.index)
                        pictureSlot.state = page.viewer.pageState(pictureSlot.index);
                }
            }

            Flickable {
                id: zoomView
                anchors.fill: parent
                contentWidth: width * zoomView.zoom
                contentHeight: height * zoomView.zoom
                interactive: zoomView.zoom > 1.01
                property real zoom: 1
                onZoomChanged: page.zoomed = zoomView.zoom > 1.01

                function zoomAbout(to, px, py) {
                    const z = Math.max(1, Math.min(6, to));
                    const cx = (contentX + px) / zoom;
                    const cy = (contentY + py) / zoom;
                    zoom = z;
                    contentX = Math.max(0, cx * z - px);
                    contentY = Math.max(0, cy * z - py);
                }

                PictureItem {
                    objectName: "pictureItem" + pictureSlot.index
                    width: zoomView.contentWidth
                    height: zoomView.contentHeight
                    viewer: page.viewer
                    index: pictureSlot.index
                    visible: pictureSlot.state === "ready"
                }
                PinchArea {
                    anchors.fill: parent
                    property real startZoom: 1
                    onPinchStarted: startZoom = zoomView.zoom
                    onPinchUpdated: pinch => zoomView.zoomAbout(startZoom * pinch.scale, pinch.center.x - zoomView.contentX,
                                                                pinch.center.y - zoomView.contentY)
                    MouseArea {
                        anchors.fill: parent
                        onClicked: clickTimer.restart()
                        onDoubleClicked: mouse => {
                            clickTimer.stop();
                            if (zoomView.zoom > 1.01) {
                                zoomView.zoom = 1;
                                zoomView.contentX = 0;
                                zoomView.contentY = 0;
                            } else {
                                zoomView.zoomAbout(2.5, mouse.x - zoomView.contentX, mouse.y - zoomView.contentY);
                            }
                        }
                        onWheel: wheel => zoomView.zoomAbout(zoomView.zoom * (wheel.angleDelta.y > 0 ? 1.2 : 1 / 1.2),
                                                            wheel.x - zoomView.contentX, wheel.y - zoomView.contentY)
                    }
                }
            }
            // A single tap is told from a double one by waiting.
            Timer {
                id: clickTimer
                interval: 300
                onTriggered: page.chrome = !page.chrome
            }
            BusyIndicator {
                anchors.centerIn: parent
                running: pictureSlot.state === "loading"
                visible: running
            }
            Column {
                objectName: "pictureBroken" + pictureSlot.index
                anchors.centerIn: parent
                visible: pictureSlot.state === "failed"
                spacing: 8
                PlayerIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "broken_image"
                    size: 48
                    color: PlayerChromePalette.onScrimMuted
                }
                Label {
                    text: L10n.pick("Couldn't open this picture.", "Bu resim açılamadı.")
                    color: PlayerChromePalette.onScrimMuted
                }
            }
        }
    }

    Rectangle {
        objectName: "pictureTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 64
        opacity: page.chrome ? 1 : 0
        enabled: page.chrome
        Behavior on opacity { NumberAnimation { duration: 180 } }
        gradient: Gradient {
            GradientStop { position: 0.0; color: PlayerChromePalette.scrim }
            GradientStop { position: 1.0; color: "transparent" }
        }
        Row {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            PlayerToolButton {
                objectName: "pictureBack"
                iconName: "back"
                tip: L10n.pick("Back", "Geri")
                onClicked: {
                    const nav = page.StackView.view;
                    if (nav && nav.depth > 1)
                        nav.pop();
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 48 - counter.width - 24
                text: page.viewer.name
                color: PlayerChromePalette.onScrim
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                style: Text.Raised
                styleColor: PlayerChromePalette.scrim
            }
            Label {
                id: counter
                objectName: "imageIndex"
                anchors.verticalCenter: parent.verticalCenter
                text: page.viewer.counter
                color: PlayerChromePalette.onScrimMuted
                font.pixelSize: 13
            }
        }
    }
}
