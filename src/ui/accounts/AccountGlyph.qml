import QtQuick
import Zelvo.Kit

// The account pages' icons that the kit's icon set lacks, by name, as
// symbols of the system's fonts; decorative.
Text {
    id: glyph
    textFormat: Text.PlainText

    property string name
    property real size: 22

    readonly property var _glyphs: ({
        "edit": "\u270E", "delete_outline": "\u2716", "visibility": "\u25C9",
        "visibility_off": "\u25CE", "error": "\u26A0", "qr_code": "\u25A6"
    })

    text: _glyphs[name] ?? ""
    font.pixelSize: size * 0.85
    color: AppPalette.text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
    Accessible.ignored: true
}
