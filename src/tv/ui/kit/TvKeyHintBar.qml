import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// One line of remote-key hints ({key, label} each): the key extra-bold
// (arrows drawn as icons), a blank, the label; a thin rule between hints,
// s × 1.1 high and s / 10 wide (1 to 3), s the font size. Read out as the
// hints joined by ", ".
Item {
    id: bar

    property var hints: []
    property string tvStyle: "caption"
    property real fontSize: TvType.size(bar.tvStyle) * TvScale.factor
    property color color: TvType.muted(bar.tvStyle) ? AppPalette.textMuted : AppPalette.text
    property int horizontalAlignment: Text.AlignLeft

    readonly property real ruleWidth: Math.max(1, Math.min(3, bar.fontSize / 10))

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    clip: row.implicitWidth > bar.width
    Accessible.role: Accessible.StaticText
    Accessible.name: (bar.hints || []).map(h => h.key + " " + h.label).join(", ")

    Row {
        id: row
        x: bar.horizontalAlignment === Text.AlignHCenter ? (bar.width - width) / 2
           : bar.horizontalAlignment === Text.AlignRight ? bar.width - width : 0
        Accessible.ignored: true

        Repeater {
            model: bar.hints
            delegate: Row {
                id: entry
                required property var modelData
                required property int index
                anchors.verticalCenter: parent.verticalCenter

                Item {
                    visible: entry.index > 0
                    width: rule.width + 2 * 0.9 * bar.fontSize
                    height: rule.height
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        id: rule
                        objectName: "tvKeyHintRule"
                        anchors.centerIn: parent
                        width: bar.ruleWidth
                        height: bar.fontSize * 1.1
                        color: Qt.rgba(bar.color.r, bar.color.g, bar.color.b, bar.color.a * 0.55)
                    }
                }
                TvHintText {
                    objectName: "tvKeyHintKey"
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.key
                    tvStyle: bar.tvStyle
                    fontSize: bar.fontSize
                    weight: Font.ExtraBold
                    color: bar.color
                }
                TvText {
                    objectName: "tvKeyHintLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: " " + entry.modelData.label
                    tvStyle: bar.tvStyle
                    font.pixelSize: bar.fontSize
                    color: bar.color
                    lineHeight: 1
                }
            }
        }
    }
}
