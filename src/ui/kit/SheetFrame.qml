pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The frame of every bottom sheet: the content under a handle, a close
// button in the top right corner and pull-down-to-close on the content's
// list. Asking to close goes out as closeRequested(), once.
Item {
    id: frame
    objectName: "sheetFrame"

    // The sheet's content; it fills the frame below the handle.
    property Item child: null
    readonly property real pullDistance: pull.distance
    // Set by the first close request, so that a double tap or a pull
    // during the closing animation closes only once.
    property bool closing: false
    readonly property real _top: 24

    signal closeRequested()

    implicitWidth: child ? child.implicitWidth : 0
    // A content without a height of its own takes the whole sheet.
    implicitHeight: child && child.implicitHeight > 0 ? child.implicitHeight + _top : 0

    function _close() {
        if (closing)
            return
        // A content that declines to close keeps the sheet; the next
        // request asks again.
        if (child && child.canPop === false)
            return
        closing = true
        closeRequested()
    }

    onChildChanged: {
        if (!child)
            return
        child.parent = body
        child.anchors.fill = body
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: frame._top
    }

    // A content with an `expanded` flag opens below its full height: an
    // upward drag raises it, and a pull lowers it before one closes it.
    SheetPull {
        id: pull
        content: body
        onPulled: {
            if (frame.child && frame.child.expanded === true)
                frame.child.expanded = false
            else
                frame._close()
        }
        onRaised: {
            if (frame.child && frame.child.expanded === false)
                frame.child.expanded = true
        }
    }

    Rectangle {
        objectName: "sheetHandle"
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: 32
        height: 4
        radius: 2
        color: AppPalette.textFaint
        Accessible.ignored: true
    }

    ToolButton {
        id: closeButton
        objectName: "sheetClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 4
        Accessible.name: L10n.pick("Close", "Kapat")
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: L10n.pick("Close", "Kapat")
        onClicked: frame._close()

        // A close cross.
        contentItem: Item {
            implicitWidth: 24
            implicitHeight: 24
            Repeater {
                model: [45, -45]
                Rectangle {
                    required property int modelData
                    anchors.centerIn: parent
                    width: 16
                    height: 2
                    radius: 1
                    rotation: modelData
                    color: closeButton.enabled ? AppPalette.textMuted : AppTheme.disabledText
                }
            }
        }
    }
}
