import QtQuick
import Zelvo.Kit

// A progress ring: the value as an arc, or a spinning quarter at 0.
Item {
    id: ring

    property real value: 0
    property real stroke: 2.2
    property color color: AppPalette.accent

    implicitWidth: 18
    implicitHeight: 18
    Accessible.ignored: true

    Canvas {
        id: canvas
        anchors.fill: parent
        rotation: ring.value > 0 ? 0 : spin.angle
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(width, height) / 2 - ring.stroke / 2
            ctx.lineWidth = ring.stroke
            ctx.strokeStyle = Qt.rgba(ring.color.r, ring.color.g, ring.color.b, 0.25)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = ring.color
            ctx.beginPath()
            const sweep = ring.value > 0 ? Math.min(1, ring.value) * 2 * Math.PI : Math.PI / 2
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + sweep)
            ctx.stroke()
        }
    }
    QtObject {
        id: spin
        property real angle: 0
    }
    NumberAnimation {
        target: spin
        property: "angle"
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: ring.visible && ring.value <= 0
    }
    onValueChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()
}
