pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// The letters of titles in the given fonts, then the given icons, drawn
// once, unseen, a font a frame after the window's first frame: the scene
// graph keeps a glyph cache per font whose texture grows, by a copy of the
// whole texture, as glyphs new to it come. A screen that first shows many
// new texts at once (Home's first search) would pay those copies in that
// frame.
FrameWarmup {
    id: warmup

    // Qt.font() values; each draws the letters.
    property var fonts: []
    // Icon names (Icons), drawn in the icon font.
    property var icons: []
    // What titles are mostly made of: Latin letters (Turkish among them),
    // digits and punctuation.
    property string letters: " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                             + "abcdefghijklmnopqrstuvwxyz{|}~ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜÝ"
                             + "ßàáâãäåæçèéêëìíîïñòóôõöøùúûüýÿĞğİıŞşŒœ–—‘’“”…"

    steps: warmup.fonts.length + (warmup.icons.length > 0 ? 1 : 0)

    Text {
        readonly property bool forFont: warmup.step >= 0 && warmup.step < warmup.fonts.length
        readonly property bool forIcons: warmup.step === warmup.fonts.length && warmup.icons.length > 0
        visible: forFont || forIcons
        textFormat: Text.PlainText
        text: forFont ? warmup.letters : forIcons ? warmup.icons.map(name => Icons.glyph(name)).join("") : ""
        font: forFont ? warmup.fonts[warmup.step] : Qt.font({ family: Icons.family, pixelSize: 20 })
        Accessible.ignored: true
    }
}
