pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.App

// Covers everything with the launch PIN page while the adult lock's launch
// gate is up; the pages below take neither focus nor pointer events then.
Item {
    id: layer
    objectName: "adultGateLayer"

    default property alias content: below.data

    Item {
        id: below
        anchors.fill: parent
        enabled: !LaunchGate.raised
    }

    // A hidden gate keeps its field's focus: hand it back to the pages.
    Connections {
        target: LaunchGate
        function onRaisedChanged() {
            if (!LaunchGate.raised)
                below.forceActiveFocus();
        }
    }

    AdultGate {
        anchors.fill: parent
        visible: LaunchGate.raised
    }
}
