import QtQuick
import Zelvo.Kit

// The drawing of a layout: one outlined box per tile rectangle of the unit square.
Item {
    id: glyph

    property var rects: []
    property bool selected: false
    property bool numbered: false
    property color color: "transparent"
    property real aspect: 0.5625
    readonly property bool small: width <= 60
    readonly property real inset: small ? 1 : 3
    readonly property bool hasColor: color.a > 0

    implicitWidth: 30
    implicitHeight: width * aspect
    height: width * aspect

    Repeater {
        model: glyph.rects
        Rectangle {
            id: box
            required property var modelData
            required property int index
            x: modelData.x * glyph.width + glyph.inset
            y: modelData.y * glyph.height + glyph.inset
            width: modelData.width * glyph.width - 2 * glyph.inset
            height: modelData.height * glyph.height - 2 * glyph.inset
            radius: glyph.small ? 2 : 4
            border.width: glyph.small ? 1.5 : 2
            border.color: glyph.hasColor ? glyph.color : glyph.selected ? AppPalette.accent : AppPalette.textMuted
            color: glyph.selected && glyph.numbered ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g,
                                                               AppPalette.accent.b, 0.12) : "transparent"
            Text {
                textFormat: Text.PlainText
                visible: glyph.numbered
                anchors.centerIn: parent
                text: String(box.index + 1)
                font.pixelSize: 13
                font.bold: true
                color: glyph.hasColor ? glyph.color : glyph.selected ? AppPalette.text : AppPalette.textMuted
            }
        }
    }
}
