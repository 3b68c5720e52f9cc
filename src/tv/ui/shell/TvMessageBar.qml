import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// The root view's message bar: draws what TvMessenger shows, low in the
// middle of the screen. Until it exists a message is dropped.
Item {
    id: bar
    objectName: "tvMessageBar"

    readonly property real f: TvScale.factor

    Rectangle {
        id: box
        objectName: "tvMessageBarBox"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48 * bar.f
        width: Math.min(label.implicitWidth + 56 * bar.f, bar.width - 2 * 64 * bar.f)
        height: label.height + 32 * bar.f
        radius: 14 * bar.f
        color: AppPalette.surfaceHigh
        border.width: Math.max(1, bar.f)
        border.color: AppPalette.border
        opacity: TvMessenger.shown ? 1 : 0
        visible: opacity > 0

        Behavior on opacity {
            NumberAnimation { duration: 160; easing.type: Easing.OutCubic }
        }

        Text {
            id: label
            objectName: "tvMessageBarText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, bar.width - 2 * 64 * bar.f - 56 * bar.f)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppPalette.text
            font.pixelSize: 17 * bar.f
            text: TvMessenger.text
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    Component.onCompleted: TvMessenger.attached = true
    Component.onDestruction: TvMessenger.attached = false
}
