pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// The message bar of AppDialogs.toast: floats at the bottom of the window
// for durationMs, then fades and goes. Created into the window's root
// item, under the popup overlay, so open dialogs stay above it.
Rectangle {
    id: bar
    objectName: "appToast"

    property string text
    property bool error: false
    property int durationMs: 3000
    // True from the start until its time is up.
    readonly property bool showing: life.running

    // The theme's error container; the scheme always has one.
    readonly property color _errorFill: DialogsHost.schemeColour(AppPalette.variant, "errorContainer")

    z: 1000000
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 16
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: Math.min(label.implicitWidth + 32, 600, (parent ? parent.width : 600) - 32)
    height: label.implicitHeight + 28
    radius: 4
    color: error ? _errorFill : AppPalette.surfaceHigh
    opacity: 0

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        text: bar.text
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: AppPalette.text
        Accessible.ignored: true
    }

    Timer {
        id: life
        interval: bar.durationMs
        running: true
        onTriggered: fadeOut.start()
    }

    NumberAnimation on opacity {
        running: true
        to: 1
        duration: 150
    }

    SequentialAnimation {
        id: fadeOut
        NumberAnimation { target: bar; property: "opacity"; to: 0; duration: 150 }
        ScriptAction { script: bar.destroy() }
    }
}
