pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.App
import QtQuick.Controls.Basic

// The full-screen launch PIN page.
FocusScope {
    id: gate
    objectName: "adultGate"

    function restart() {
        pin.clear();
        pin.forceActiveFocus();
    }

    Component.onCompleted: if (visible) restart()
    onVisibleChanged: if (visible) restart()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    // Nothing under the gate is reachable by the pointer.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Column {
        anchors.centerIn: parent
        width: 280
        spacing: 16

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: LaunchGate.title
            color: AppTheme.text
            font.pixelSize: 22
        }

        TextField {
            id: pin
            objectName: "adultGatePin"
            width: parent.width
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 5
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            onAccepted: LaunchGate.submit(text)
        }

        Button {
            objectName: "adultGateConfirm"
            width: parent.width
            text: LaunchGate.confirmText
            enabled: !LaunchGate.busy
            onClicked: LaunchGate.submit(pin.text)
        }

        Label {
            objectName: "adultGateMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: LaunchGate.message
            color: AppTheme.error
            visible: text.length > 0
        }
    }

    Connections {
        target: LaunchGate
        function onRejected() { gate.restart() }
    }
}
