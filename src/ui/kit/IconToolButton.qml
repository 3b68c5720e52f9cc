import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// A tool button whose face is an icon of the icon font (Icons) by name,
// drawn by the control style with its press, check and focus marks. Give
// it an Accessible.name: the glyph says nothing.
ToolButton {
    property string iconName

    text: Icons.glyph(iconName)
    font.family: Icons.family
    font.pixelSize: 24
    font.weight: Font.Normal
}
