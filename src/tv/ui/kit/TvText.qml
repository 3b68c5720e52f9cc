import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// Text in one of the television's styles (TvType): size × the scale,
// weight, colour role and line height. Set `weight` to differ from the
// style's.
Text {
    id: text

    property string tvStyle: "body"
    property int weight: TvType.weight(text.tvStyle)

    textFormat: Text.PlainText
    font.pixelSize: TvType.size(text.tvStyle) * TvScale.factor
    font.weight: text.weight
    color: TvType.muted(text.tvStyle) ? AppPalette.textMuted : AppPalette.text
    lineHeightMode: Text.ProportionalHeight
    lineHeight: TvType.lineHeight(text.tvStyle)
    elide: text.maximumLineCount === 1 || text.wrapMode === Text.NoWrap ? Text.ElideRight : Text.ElideNone
}
