import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// Gives every page of a StackView its own backdrop underneath and, unless
// told otherwise, the desktop page transitions: the entering page zooms in
// from 85 % and fades in quickly, the page it covers grows slightly; a
// popped page shrinks and fades out over the one below (all with a fast
// out, extra slow in curve). As each backdrop
// is part of its page, it moves and fades with the page, so a page never
// shows the one below through its backdrop.
//
//     BackdropPageTransitions { view: stack }
QtObject {
    id: root

    property StackView view: null
    // False leaves the view's own transitions in place (the backdrops are
    // still put under every page).
    property bool installTransitions: true
    readonly property int duration: 300

    readonly property Transition pushEnter: Transition {
        ParallelAnimation {
            SequentialAnimation {
                PropertyAction { property: "opacity"; value: 0 }
                PauseAnimation { duration: root.duration * 0.125 }
                NumberAnimation { property: "opacity"; to: 1; duration: root.duration * 0.125 }
            }
            NumberAnimation {
                property: "scale"; from: 0.85; to: 1; duration: root.duration
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.0, 0.0, 1.0, 1.0, 1.0]
            }
        }
    }
    readonly property Transition pushExit: Transition {
        ParallelAnimation {
            PropertyAction { property: "opacity"; value: 1 }
            NumberAnimation {
                property: "scale"; from: 1; to: 1.05; duration: root.duration
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.0, 0.0, 1.0, 1.0, 1.0]
            }
        }
    }
    readonly property Transition popEnter: Transition {
        ParallelAnimation {
            PropertyAction { property: "opacity"; value: 1 }
            NumberAnimation {
                property: "scale"; from: 1.05; to: 1; duration: root.duration
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.0, 0.0, 1.0, 1.0, 1.0]
            }
        }
    }
    readonly property Transition popExit: Transition {
        ParallelAnimation {
            SequentialAnimation {
                PauseAnimation { duration: root.duration * 0.2 }
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: root.duration * 0.2 }
            }
            NumberAnimation {
                property: "scale"; from: 1; to: 0.9; duration: root.duration
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.0, 0.0, 1.0, 1.0, 1.0]
            }
        }
    }

    readonly property Component _backdrop: Component {
        PageBackdrop {}
    }

    readonly property Connections _watch: Connections {
        target: root.view
        function onCurrentItemChanged(): void {
            root._attach(root.view.currentItem);
        }
    }

    function _attach(page: Item): void {
        if (!page)
            return;
        for (let i = 0; i < page.children.length; ++i) {
            if (page.children[i].objectName === "pageBackdrop")
                return;
        }
        root._backdrop.createObject(page);
    }

    function _install(): void {
        if (!root.view)
            return;
        if (root.installTransitions) {
            root.view.pushEnter = root.pushEnter;
            root.view.pushExit = root.pushExit;
            root.view.popEnter = root.popEnter;
            root.view.popExit = root.popExit;
            root.view.replaceEnter = root.pushEnter;
            root.view.replaceExit = root.pushExit;
        }
        root._attach(root.view.currentItem);
    }

    onViewChanged: _install()
    Component.onCompleted: _install()
}
