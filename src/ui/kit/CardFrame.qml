import QtQuick
import Zelvo.Kit

// What both cards are wrapped in: the surface with rounded corners, its
// colour changes animated, announced as a button with its selected state;
// a tap runs tapped, a long press or a secondary click longPressed. A
// stop of the keyboard's focus: Enter, Space or Select runs tapped, and the
// focus ring shows while it has the focus (only the keyboard gives it).
Item {
    id: frame

    property string label
    property bool selected: false
    // An opaque box of the card covers the whole of it (a poster's
    // placeholder): the surface would never show, and is not drawn.
    property bool covered: false
    readonly property real radius: 10

    signal tapped()
    signal longPressed()

    clip: true

    Rectangle {
        objectName: "cardSurface"
        anchors.fill: parent
        visible: !frame.covered
        radius: frame.radius
        color: AppPalette.surface
        Behavior on color {
            ColorAnimation { duration: 200 }
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: frame.tapped()

    activeFocusOnTab: true
    Keys.onPressed: event => {
        const activate = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                         || event.key === Qt.Key_Space || event.key === Qt.Key_Select;
        if (!activate || (event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier)
            return;
        event.accepted = true;
        if (!event.isAutoRepeat)
            frame.tapped();
    }

    MouseArea {
        objectName: "cardInk"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                frame.longPressed();
            else
                frame.tapped();
        }
        onPressAndHold: mouse => {
            if (mouse.button === Qt.LeftButton)
                frame.longPressed();
        }
    }

    // Above the card's own layers.
    Rectangle {
        objectName: "cardFocusRing"
        anchors.fill: parent
        z: 100
        visible: frame.activeFocus
        radius: frame.radius
        color: "transparent"
        border.width: 3
        border.color: AppPalette.focusRing
    }
}
