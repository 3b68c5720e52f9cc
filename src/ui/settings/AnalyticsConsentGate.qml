pragma ComponentBehavior: Bound
import QtQuick

// The usage-statistics consent gate around the shell, its content. Until
// the statistics screens exist it shows the content at once.
Item {
    id: gate
    objectName: "analyticsConsentGate"

    default property alias content: holder.data
    property Component welcomePage
    property int delayMs: 2000

    Item {
        id: holder
        anchors.fill: parent
    }
}
