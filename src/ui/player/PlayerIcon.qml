import QtQuick
import Zelvo.Kit
import Zelvo.Player

// A player icon by name (Icons) in the on-scrim colour; decorative (the
// buttons carry the names).
Text {
    id: icon
    textFormat: Text.PlainText

    property string name
    property real size: 30

    text: Icons.glyph(icon.name)
    font.family: Icons.family
    color: PlayerChromePalette.onScrim
    font.pixelSize: Math.round(icon.size)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: icon.size
    height: icon.size
    Accessible.ignored: true
}
