import QtQuick
import Zelvo.Kit

// What both cards are wrapped in: the surface with rounded corners, its
// colour changes animated, announced as a button with its selected state;
// a tap runs tapped, a long press or a secondary click longPressed.
Rectangle {
    id: frame

    property string label
    property bool selected: false

    signal tapped()
    signal longPressed()

    radius: 10
    color: AppPalette.surface
    clip: true
    Behavior on color {
        ColorAnimation { duration: 200 }
    }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: frame.tapped()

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
}
