import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The background of the toolbar buttons: the accent container when
// active, a 3 px focus ring with the keyboard focus, else a 1.5 px accent
// outline when active, and the press and hover tints.
Rectangle {
    id: face
    objectName: "toolFace"

    required property AbstractButton control
    property bool active: false

    radius: height / 2
    color: active ? AppPalette.accentContainer : "transparent"
    border.width: control.visualFocus ? 3 : active ? 1.5 : 0
    border.color: control.visualFocus ? AppPalette.focusRing : AppPalette.accent

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: AppPalette.text
        opacity: face.control.pressed ? 0.12 : face.control.hovered ? 0.08 : 0
    }
}
