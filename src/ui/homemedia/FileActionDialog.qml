pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// The progress dialog of a file action: nothing but the work that runs
// closes it, neither a press outside nor Escape or Back.
Dialog {
    id: dialog
    objectName: "fileActionDialog"

    property string label

    modal: true
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    closePolicy: Popup.NoAutoClose

    Row {
        width: dialog.availableWidth
        spacing: 16

        Canvas {
            id: spinner
            objectName: "fileActionSpinner"
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            readonly property color tone: AppPalette.accent
            onToneChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 2.5
                ctx.lineCap = "round"
                ctx.strokeStyle = tone
                ctx.beginPath()
                ctx.arc(12, 12, 12 - 1.25, 0, Math.PI * 1.5)
                ctx.stroke()
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: dialog.visible
            }
        }
        Label {
            objectName: "fileActionLabel"
            width: parent.width - spinner.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.label
            wrapMode: Text.Wrap
        }
    }
}
