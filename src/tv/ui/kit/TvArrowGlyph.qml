import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// One arrow of a hint text as an icon: a box `size` high and narrower than
// it, the icon drawn at 1.9 × size centred in it and overflowing it.
Item {
    id: glyph

    property string icon
    property real size: 14
    property color color: AppPalette.text

    implicitWidth: TvHints.arrowWidth(glyph.icon, glyph.size)
    implicitHeight: glyph.size
    Accessible.ignored: true

    KitIcon {
        anchors.centerIn: parent
        name: glyph.icon
        size: 1.9 * glyph.size
        color: glyph.color
    }
}
