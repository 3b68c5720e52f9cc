pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.Titles

// A wrapping line of metadata texts: blank items are left out, `spacing`
// between items and 2 px between lines; read as one accessible node.
Flow {
    id: wrap

    property var items: []
    property real fontSize: 12
    property int fontWeight: Font.Normal
    property color color: AppPalette.textMuted
    property real itemSpacing: 10

    readonly property var texts: TitleLook.metaTexts(wrap.items)

    // The flow's spacing is the line gap; each text but the last carries the
    // rest of the gap to its neighbour.
    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: wrap.texts.join(" ")

    Repeater {
        model: wrap.texts
        delegate: Text {
            textFormat: Text.PlainText
            required property string modelData
            required property int index
            text: modelData
            rightPadding: index < wrap.texts.length - 1 ? Math.max(0, wrap.itemSpacing - wrap.spacing) : 0
            color: wrap.color
            font.pixelSize: wrap.fontSize
            font.weight: wrap.fontWeight
            Accessible.ignored: true
        }
    }
}
