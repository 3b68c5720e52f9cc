import QtQuick
import Zelvo.Kit

// A small turning arc in the accent colour. With stepMs it turns a twelfth
// of a circle at a time: the window is drawn again only on each step, not
// at every frame, which matters while a long load competes for the CPU
// with a software renderer.
Item {
    id: spinner
    property real stroke: 2
    property color color: AppPalette.accent
    property int stepMs: 0
    implicitWidth: 22
    implicitHeight: 22
    Accessible.ignored: true

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = spinner.stroke
            ctx.strokeStyle = spinner.color
            ctx.lineCap = "round"
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, (Math.min(width, height) - spinner.stroke) / 2, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible && spinner.stepMs <= 0
        }
        Timer {
            interval: Math.max(1, spinner.stepMs)
            repeat: true
            running: spinner.visible && spinner.stepMs > 0
            onTriggered: arc.rotation = (arc.rotation + 30) % 360
        }
    }
}
