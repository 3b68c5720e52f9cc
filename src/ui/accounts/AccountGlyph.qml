import QtQuick
import Zelvo.Kit

// An icon of the account pages by name (Icons); decorative.
Text {
    id: glyph
    textFormat: Text.PlainText

    property string name
    property real size: 22

    text: Icons.glyph(name)
    font.family: Icons.family
    font.pixelSize: size
    color: AppPalette.text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
    Accessible.ignored: true
}
