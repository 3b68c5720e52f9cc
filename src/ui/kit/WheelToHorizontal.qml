pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// Makes a horizontal row usable with a mouse. Put the row inside and name
// its Flickable (or ListView) as `row`. In a vertical page the wheel keeps
// scrolling the page and page buttons show while the mouse is over the
// row; standing alone (or in a horizontal view) the wheel scrolls the row,
// and passes on once the row is at its end.
Item {
    id: wheel
    objectName: "wheelToHorizontal"

    required property Flickable row
    default property alias content: holder.data

    property bool inVerticalPage: false
    readonly property bool hovered: hover.hovered
    readonly property real minimum: row ? row.originX : 0
    readonly property real maximum: row ? Math.max(minimum, row.originX + row.contentWidth - row.width) : 0
    readonly property bool showButtons: inVerticalPage && hovered && row !== null

    Component.onCompleted: wheel._look()
    onParentChanged: wheel._look()

    function _look() {
        wheel.inVerticalPage = ToolbarRules.enclosingScroll(wheel) === "vertical";
    }

    function page(direction: int) {
        paging.stop();
        paging.to = ToolbarRules.pageTarget(wheel.row.contentX, wheel.minimum, wheel.maximum, wheel.row.width,
                                            direction);
        paging.start();
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler {
        id: hover
        enabled: wheel.inVerticalPage
        acceptedDevices: PointerDevice.Mouse
    }

    // Standing alone the wheel is the row's; a gesture it cannot use goes on.
    MouseArea {
        anchors.fill: parent
        enabled: !wheel.inVerticalPage && wheel.row !== null
        acceptedButtons: Qt.NoButton
        onWheel: event => {
            const dy = -(event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y);
            const dx = -(event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x);
            const target = ToolbarRules.wheelTarget(wheel.row.contentX, wheel.minimum, wheel.maximum, dx, dy);
            if (target === undefined) {
                event.accepted = false;
                return;
            }
            paging.stop();
            wheel.row.contentX = target;
            event.accepted = true;
        }
    }

    NumberAnimation {
        id: paging
        target: wheel.row
        property: "contentX"
        duration: 300
        easing.type: Easing.OutCubic
    }

    component PageButton: ToolButton {
        id: pageButton
        required property int direction
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: width / 2
            color: AppPalette.surfaceHigh
            opacity: 0.9
        }
        contentItem: KitIcon {
            name: pageButton.direction < 0 ? "chevron_left" : "chevron_right"
            size: 20
            color: AppPalette.text
        }
        onClicked: wheel.page(pageButton.direction)
    }

    PageButton {
        objectName: "pagePrevious"
        direction: -1
        x: 4
        visible: wheel.showButtons && wheel.row.contentX > wheel.minimum + 0.5
    }
    PageButton {
        objectName: "pageNext"
        direction: 1
        x: wheel.width - width - 4
        visible: wheel.showButtons && wheel.row.contentX < wheel.maximum - 0.5
    }
}
