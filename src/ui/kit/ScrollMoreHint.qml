pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// Tells that more lies below a vertical list: a fading band with a round
// chevron that bounces when it comes up; optionally one peek down and back
// once the list first shows at its top, and a cut of the last visible row
// through its middle. The band takes no input and is hidden from
// accessibility. Put the list in as `list`; the hint sizes to it, less the
// cut.
Item {
    id: hint

    required property Flickable list
    property bool peek: true
    property bool cutLastRow: true
    property color fadeColor: AppPalette.surface
    property real bandHeight: 40
    property real chevronSize: 20
    property real bottomInset: 0

    property bool shown: false
    property bool peekStarted: false
    property bool userScrolled: false
    property bool cutDone: false
    property real maxHeight: -1
    property size _lastSize: Qt.size(0, 0)

    readonly property real _maxExtent: list ? Math.max(0, list.contentHeight + list.topMargin + list.bottomMargin
                                                          - list.height) : 0
    readonly property real _position: list ? list.contentY - list.originY + list.topMargin : 0

    implicitWidth: list ? list.implicitWidth : 0
    implicitHeight: {
        const full = list ? list.implicitHeight : 0;
        return maxHeight >= 0 ? Math.min(full, maxHeight) : full;
    }

    function _update(measure: bool) {
        if (!list || list.height <= 0)
            return;
        const show = ScrollHintRules.shows(_maxExtent, _position, list.bottomMargin);
        if (show !== shown) {
            shown = show;
            if (show)
                bounce.restart();
        }
        if (!show || Math.abs(_position) > 0.5)
            return;
        if (cutLastRow && !cutDone)
            Qt.callLater(hint._cut);
        _startPeek();
    }

    function _startPeek() {
        if (!peek || peekStarted)
            return;
        peekStarted = true;
        Qt.callLater(hint._peek);
    }

    function _peek() {
        if (!list || userScrolled || Math.abs(_position) > 0.5)
            return;
        const target = ScrollHintRules.peekTarget(_maxExtent);
        if (target <= 0)
            return;
        down.to = list.contentY + target;
        back.to = list.contentY;
        peekRun.start();
    }

    // The rows are the list's delegates, in order of their place.
    function _cut() {
        if (cutDone || !list || Math.abs(_position) > 0.5)
            return;
        cutDone = true;
        const rows = [];
        const children = list.contentItem ? list.contentItem.children : [];
        for (let i = 0; i < children.length; ++i) {
            const row = children[i];
            if (!row.visible || row.height <= 0)
                continue;
            rows.push({ top: row.y - list.contentY, height: row.height });
        }
        rows.sort((a, b) => a.top - b.top);
        const shrink = ScrollHintRules.cutShrink(rows, list.height);
        if (shrink >= 1)
            hint.maxHeight = hint.height - shrink;
    }

    onWidthChanged: _resized()
    function _resized() {
        const size = Qt.size(Window.width, Window.height);
        if (_lastSize.width > 0 && (size.width !== _lastSize.width || size.height !== _lastSize.height)) {
            maxHeight = -1;
            cutDone = false;
        }
        _lastSize = size;
    }

    Connections {
        target: hint.list
        function onContentYChanged() { hint._update(false); }
        function onContentHeightChanged() { hint._update(true); }
        function onHeightChanged() { hint._update(true); }
        function onDraggingChanged() {
            if (hint.list.dragging) {
                hint.userScrolled = true;
                peekRun.stop();
            }
        }
        function onFlickStarted() { hint.userScrolled = true; }
    }
    Component.onCompleted: Qt.callLater(hint._update, true)

    SequentialAnimation {
        id: peekRun
        NumberAnimation {
            id: down
            target: hint.list
            property: "contentY"
            duration: 280
            easing.type: Easing.OutCubic
        }
        ScriptAction {
            script: {
                if (hint.userScrolled)
                    peekRun.stop();
            }
        }
        NumberAnimation {
            id: back
            target: hint.list
            property: "contentY"
            duration: 320
            easing.type: Easing.InOutCubic
        }
    }

    Item {
        id: band
        objectName: "scrollMoreHint"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: hint.bandHeight + hint.bottomInset
        opacity: hint.shown ? 1 : 0
        visible: opacity > 0
        enabled: false
        Accessible.ignored: true

        Behavior on opacity {
            NumberAnimation { duration: 180 }
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(hint.fadeColor.r, hint.fadeColor.g, hint.fadeColor.b, 0) }
                GradientStop { position: 0.6; color: Qt.rgba(hint.fadeColor.r, hint.fadeColor.g, hint.fadeColor.b, 0.85) }
                GradientStop { position: 1.0; color: hint.fadeColor }
            }
        }

        Rectangle {
            id: chevron
            objectName: "scrollMoreChevron"
            property real hop: 0
            width: hint.chevronSize * 1.24
            height: width
            radius: width / 2
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height - hint.bottomInset - 0.2 * hint.chevronSize - height
               + hint.chevronSize * 0.22 * Math.abs(Math.sin(2 * Math.PI * hop))
            color: AppPalette.surfaceHigh
            border.width: 1
            border.color: AppPalette.border

            KitIcon {
                anchors.centerIn: parent
                name: "expand_more"
                size: hint.chevronSize
                color: AppPalette.text
            }
        }

        NumberAnimation {
            id: bounce
            target: chevron
            property: "hop"
            from: 0
            to: 1
            duration: 1200
        }
    }
}
