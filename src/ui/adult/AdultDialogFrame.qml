pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Adult

// The frame of the forgot-PIN and new-PIN dialogs: a modal popup with a
// title, a message, the caller's fields and a row of buttons. It opens
// itself once made; finish(value) closes it with value, and a dismissal
// answers undefined. On the gate page a back request closes it first.
Popup {
    id: frame

    property string title
    property string message
    default property alias fields: body.data
    property alias buttons: row.data
    property var _value: undefined

    signal answered(var value)

    function finish(value) {
        _value = value;
        close();
    }

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    padding: 24
    width: Overlay.overlay ? Math.min(420, Overlay.overlay.width - 32) : 420
    background: Rectangle {
        color: AppPalette.surface
        radius: 14
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            text: frame.title
            color: AppPalette.text
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }

        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            text: frame.message
            color: AppPalette.textMuted
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 12
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item { Layout.fillWidth: true }

            RowLayout {
                id: row
                spacing: 8
            }
        }
    }

    Component.onCompleted: {
        if (LaunchGate.raised)
            LaunchGate.holdDialog(frame);
        open();
    }
    onClosed: answered(_value)
}
