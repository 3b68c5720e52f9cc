pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// An icon by name (Icons), decorative (hidden from accessibility).
Item {
    id: icon

    property string name
    property real size: 22
    property color color: AppPalette.text

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: Icons.glyph(icon.name)
        font.family: Icons.family
        font.pixelSize: icon.size
        color: icon.color
        Accessible.ignored: true
    }
}
