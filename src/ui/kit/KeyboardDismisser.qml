pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// Around every page: a tap that no control takes, or a drag that starts
// scrolling a list, takes the keyboard focus out of the text field being
// edited (and so puts an on-screen keyboard away). While a field is edited
// and an on-screen keyboard covers the bottom of the window, a round
// button above the keyboard's right end puts it away too.
Item {
    id: dismisser
    objectName: "keyboardDismisser"

    default property alias content: contentLayer.data
    // Whether the keyboard focus lies inside an editable text field.
    readonly property bool editing: DialogsHost.isEditable(Window.activeFocusItem)

    function hide() {
        watch.hide()
    }

    Item {
        id: contentLayer
        anchors.fill: parent
    }

    DialogsKeyboard {
        id: watch
        content: contentLayer
    }

    HideKeyboardButton {
        readonly property rect keyboard: Qt.inputMethod.keyboardRectangle
        visible: dismisser.editing && keyboard.height > 0
        x: dismisser.width - width - 4
        y: keyboard.y - height
        label: L10n.pick("Hide keyboard", "Klavyeyi kapat")
        onActivated: dismisser.hide()
    }

    // A small round button with a close cross; its touch area reaches a
    // little beyond the circle, and it keeps its taps from the content.
    component HideKeyboardButton: Item {
        id: button
        objectName: "hideKeyboard"

        property string label
        signal activated()

        width: 48
        height: 48
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: activated()

        MouseArea {
            anchors.fill: parent
            onClicked: button.activated()
        }

        Rectangle {
            anchors.centerIn: parent
            width: 36
            height: 36
            radius: 18
            color: AppPalette.surfaceHigh
            border.width: 1
            border.color: AppPalette.border

            Repeater {
                model: [45, -45]
                Rectangle {
                    required property int modelData
                    anchors.centerIn: parent
                    width: 14
                    height: 2
                    radius: 1
                    rotation: modelData
                    color: AppPalette.text
                }
            }
        }
    }
}
