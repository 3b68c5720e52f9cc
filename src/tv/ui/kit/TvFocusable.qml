import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// The look of every focusable television control over TvFocusItem's
// behaviour: while focused a frame in the fill (focusFill, else the
// surface below, else the page), a ring and a glow around the content, and
// the whole control grown to focusScale; nothing of it while not focused,
// so the geometry never changes. The content sits 2 pixels inside the
// frame's 3-pixel ring and is clipped to its box. The content is one item
// that fills its place (anchors.fill: parent) and gives the control its
// implicit size.
TvFocusItem {
    id: root

    // The content's corner radius and the scale while focused: every use
    // states both.
    required property real radius
    required property real focusScale
    property color focusFill: "transparent"
    property color ringColor: "transparent"
    property string semanticLabel
    // Accessibility and looks only.
    property bool selected: false
    default property alias content: body.data

    readonly property real _gap: 2
    readonly property real _ring: 3
    readonly property real _outer: _gap + _ring
    readonly property color _fill: {
        if (root.focusFill.a > 0)
            return root.focusFill;
        const surface = root.TvSurface.color;
        return surface.valid ? surface : AppPalette.bg;
    }
    readonly property real _lit: root.focused ? 1 : 0

    implicitWidth: body.implicitWidth + 2 * _outer
    implicitHeight: body.implicitHeight + 2 * _outer
    scale: root.focused ? root.focusScale : 1
    Behavior on scale {
        NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
    }

    Accessible.role: root.selectable || root.longPressable ? Accessible.Button : Accessible.NoRole
    Accessible.name: root.semanticLabel
    Accessible.selectable: root.selected
    Accessible.selected: root.selected
    Accessible.focusable: true
    Accessible.focused: root.focused
    Accessible.onPressAction: root.activate()

    BorderImage {
        objectName: "tvFocusGlow"
        property real lit: root._lit
        anchors.fill: frame
        anchors.margins: -TvGlow.spread
        source: lit > 0 ? TvGlow.source(frame.radius, AppPalette.shadow) : ""
        border.left: TvGlow.border(frame.radius)
        border.right: TvGlow.border(frame.radius)
        border.top: TvGlow.border(frame.radius)
        border.bottom: TvGlow.border(frame.radius)
        opacity: lit * (AppPalette.dark ? 0.6 : 0.25)
        Behavior on lit {
            NumberAnimation { duration: 120 }
        }
        Accessible.ignored: true
    }

    Rectangle {
        id: frame
        objectName: "tvFocusFrame"
        anchors.fill: parent
        radius: root.radius + root._outer
        color: Qt.rgba(root._fill.r, root._fill.g, root._fill.b, root._fill.a * root._lit)
        border.width: root._ring
        border.color: {
            const ring = root.ringColor.a > 0 ? root.ringColor : AppPalette.focusRing;
            return Qt.rgba(ring.r, ring.g, ring.b, ring.a * root._lit);
        }
        Behavior on color {
            ColorAnimation { duration: 120 }
        }
        Behavior on border.color {
            ColorAnimation { duration: 120 }
        }
    }

    Item {
        id: body
        objectName: "tvFocusBody"
        x: root._outer
        y: root._outer
        width: root.width - 2 * root._outer
        height: root.height - 2 * root._outer
        implicitWidth: body.children.length > 0 ? body.children[0].implicitWidth : 0
        implicitHeight: body.children.length > 0 ? body.children[0].implicitHeight : 0
        clip: true
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: root.activate()
        onLongPressed: {
            if (root.longPressable)
                root.longPressed();
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: {
            if (root.longPressable)
                root.longPressed();
        }
    }
}
