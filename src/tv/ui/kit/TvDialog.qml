import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Tv.Kit

// The root of every television dialog file: a modal popup over a 40 %
// scrim, centred or docked at an edge, its panel a TvSurface of
// panelColor. finish(result) closes it with a result; Back closes it
// without one (closedWith(undefined)), and so does a tap outside when
// dismissOnTap. The content is a route of its own, in which the OK that
// opened it does not act. Open it through TvDialogs.
Popup {
    id: dialog

    // The panel's width at most (design pixels), padding included.
    property real maxWidth: 560
    // "centre", "left", "right", "top" or "bottom".
    property string edge: "centre"
    property bool dismissOnTap: false
    property color panelColor: AppPalette.surface
    default property alias content: route.data
    readonly property alias route: route

    signal closedWith(var result)

    property var _result: undefined
    readonly property real _f: TvScale.factor
    readonly property bool _side: dialog.edge === "left" || dialog.edge === "right"
    readonly property bool _band: dialog.edge === "top" || dialog.edge === "bottom"
    readonly property real _room: parent ? parent.width : 0

    function finish(result) {
        dialog._result = result;
        dialog.close();
    }

    modal: true
    focus: true
    dim: true
    closePolicy: dialog.dismissOnTap ? Popup.CloseOnPressOutside : Popup.NoAutoClose
    padding: 28 * dialog._f
    width: dialog._band ? dialog._room : Math.min(dialog.maxWidth * dialog._f, dialog._room)
    height: dialog._side ? (parent ? parent.height : 0) : Math.min(implicitHeight, parent ? parent.height : 0)
    x: dialog.edge === "left" || dialog._band ? 0
       : dialog.edge === "right" ? dialog._room - dialog.width
       : (dialog._room - dialog.width) / 2
    y: dialog.edge === "top" || dialog._side ? 0
       : dialog.edge === "bottom" ? (parent ? parent.height : 0) - dialog.height
       : ((parent ? parent.height : 0) - dialog.height) / 2

    Overlay.modal: Rectangle {
        objectName: "tvDialogScrim"
        color: Qt.rgba(0, 0, 0, 0.4)
    }

    background: Rectangle {
        objectName: "tvDialogPanel"
        color: dialog.panelColor
        radius: dialog.edge === "centre" ? 16 * dialog._f : 0
    }

    contentItem: TvSwallowHeldOk {
        id: swallow
        implicitWidth: route.implicitWidth
        implicitHeight: route.implicitHeight
        TvSurface.color: dialog.panelColor

        TvRoute {
            id: route
            objectName: "tvDialogRoute"
            anchors.fill: parent
            focus: true
            implicitWidth: route.children.length > 0 ? route.children[0].implicitWidth : 0
            implicitHeight: route.children.length > 0 ? route.children[0].implicitHeight : 0
            Keys.onPressed: event => {
                if (TvKeys.isBack(event.key, DialogsHost.isEditable(route.Window.activeFocusItem))) {
                    event.accepted = true;
                    dialog.close();
                }
            }
        }
    }

    onClosed: dialog.closedWith(dialog._result)
}
