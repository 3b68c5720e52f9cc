import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// Text whose arrow characters (◄ ► ▲ ▼) are drawn as icons. Without arrows
// it is plain TvText; with them one line of text pieces and arrow glyphs
// in the style's size and colour. Read out as the raw text.
Item {
    id: hint

    property string text
    property string tvStyle: "body"
    property int weight: TvType.weight(hint.tvStyle)
    property color color: TvType.muted(hint.tvStyle) ? AppPalette.textMuted : AppPalette.text
    property int maximumLineCount: 0
    property int horizontalAlignment: Text.AlignLeft
    property int wrapMode: Text.NoWrap

    readonly property bool hasArrows: TvHints.hasArrows(hint.text)
    property real fontSize: TvType.size(hint.tvStyle) * TvScale.factor

    implicitWidth: hint.hasArrows ? spans.implicitWidth : plain.implicitWidth
    implicitHeight: hint.hasArrows ? spans.implicitHeight : plain.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: hint.text

    TvText {
        id: plain
        objectName: "tvHintPlain"
        visible: !hint.hasArrows
        width: hint.width > 0 ? hint.width : implicitWidth
        text: hint.hasArrows ? "" : hint.text
        tvStyle: hint.tvStyle
        font.pixelSize: hint.fontSize
        weight: hint.weight
        color: hint.color
        maximumLineCount: hint.maximumLineCount > 0 ? hint.maximumLineCount : 1000000
        horizontalAlignment: hint.horizontalAlignment
        wrapMode: hint.wrapMode
        Accessible.ignored: true
    }

    Row {
        id: spans
        objectName: "tvHintSpans"
        visible: hint.hasArrows
        anchors.horizontalCenter: hint.horizontalAlignment === Text.AlignHCenter ? parent.horizontalCenter : undefined
        anchors.right: hint.horizontalAlignment === Text.AlignRight ? parent.right : undefined
        Accessible.ignored: true

        Repeater {
            model: hint.hasArrows ? TvHints.spans(hint.text) : []
            delegate: Loader {
                required property var modelData
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: modelData.icon !== "" ? arrow : piece

                Component {
                    id: piece
                    TvText {
                        objectName: "tvHintPiece"
                        text: modelData.text
                        tvStyle: hint.tvStyle
                        font.pixelSize: hint.fontSize
                        weight: hint.weight
                        color: hint.color
                        lineHeight: 1
                        Accessible.ignored: true
                    }
                }
                Component {
                    id: arrow
                    TvArrowGlyph {
                        objectName: "tvHintArrow"
                        icon: modelData.icon
                        size: hint.fontSize
                        color: hint.color
                    }
                }
            }
        }
    }
}
