pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult

// The launch gate's page: the PIN dialog laid out in place, centred and
// scrolling when the window is short, on the theme's page background.
FocusScope {
    id: gate
    objectName: "adultGate"

    Component.onCompleted: forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: AppPalette.bg
    }

    // Nothing under the gate is reachable by the pointer.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, dialog.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        AdultPinPanel {
            id: dialog
            focus: true
            width: Math.min(implicitWidth, scroller.width - 32)
            x: (scroller.width - width) / 2
            y: (scroller.contentHeight - implicitHeight) / 2
            prompt: L10n.pick("Enter the PIN to open Zelvo Player.", "Zelvo Player'ı açmak için PIN'i girin.")
            unlock: true
            asGate: true
        }
    }
}
