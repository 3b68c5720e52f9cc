import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// A section icon by its name (Icons).
Label {
    property string name

    text: Icons.glyph(name)
    font.family: Icons.family
    font.pixelSize: 22
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
