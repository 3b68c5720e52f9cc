import QtQuick

// The switch for the system's notifications about new devices. The
// desktop has no notification permission to manage, so the row is empty.
Item {
    property string glyph

    objectName: "deviceAlertNotifySwitch"
    implicitHeight: 0
    visible: false
}
