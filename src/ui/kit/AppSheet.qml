pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The modal bottom sheet of AppDialogs.showAppSheet: up to the full height
// of the window, sliding in from the bottom, with its content in a
// SheetFrame. finished(value) reports the value it closed with.
Popup {
    id: sheet
    objectName: "appSheet"

    property Component sheetComponent
    property var sheetProperties: ({})
    readonly property Item content: frame.child
    property var value: undefined
    // The slide of the enter and exit transitions.
    property real shift: 0

    signal finished(var value)

    // Closing with a value; the content emits closeSheet(value) for this.
    function closeWith(result) {
        if (frame.closing)
            return
        frame.closing = true
        value = result
        close()
    }

    modal: true
    dim: true
    focus: true
    padding: 0
    width: Math.min(parent ? parent.width : 640, 640)
    height: Math.min(parent ? parent.height : 0, frame.implicitHeight > 0 ? frame.implicitHeight : Number.MAX_VALUE)
    x: Math.round(((parent ? parent.width : 0) - width) / 2)
    y: (parent ? parent.height : 0) - height + shift
    closePolicy: content && content.canPop === false ? Popup.NoAutoClose
                                                     : Popup.CloseOnEscape | Popup.CloseOnPressOutside

    enter: Transition {
        NumberAnimation { property: "shift"; from: sheet.height; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "shift"; from: 0; to: sheet.height; duration: 180; easing.type: Easing.InCubic }
    }

    background: Item {
        clip: true
        // Rounded at the top only.
        Rectangle {
            width: parent.width
            height: parent.height + radius
            // A content may ask for its own corner radius.
            radius: sheet.content && sheet.content.sheetRadius !== undefined ? sheet.content.sheetRadius : 28
            color: AppPalette.surface
        }
    }

    contentItem: SheetFrame {
        id: frame
        onCloseRequested: {
            sheet.value = undefined
            sheet.close()
        }
    }

    onClosed: finished(value)

    Component.onCompleted: {
        if (!sheetComponent)
            return
        const child = sheetComponent.createObject(frame, sheetProperties) as Item
        if (!child) {
            console.warn("AppSheet: the sheet's content did not load:", sheetComponent.errorString())
            return
        }
        frame.child = child
        if (child.closeSheet)
            child.closeSheet.connect(result => sheet.closeWith(result))
    }
}
