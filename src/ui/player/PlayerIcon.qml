import QtQuick
import Zelvo.Player

// A player icon by name in the on-scrim colour, drawn from the system's
// symbol fonts; decorative (the buttons carry the names).
Text {
    id: icon
    textFormat: Text.PlainText

    property string name
    property real size: 30

    readonly property var _glyphs: ({
        "back": "\u2190", "guide": "\u2630", "list": "\u2261", "layers": "\u2750", "audio": "\u266A",
        "subtitles": "\u2263", "grid": "\u229E", "pip": "\u29C9", "crop": "\u25F3",
        "open_in_full": "\u2922", "aspect": "\u25AD", "fullscreen": "\u26F6", "fullscreen_exit": "\u2923",
        "more": "\u22EE", "previous": "\u23EE", "next": "\u23ED", "play": "\u25B6", "pause": "\u23F8",
        "replay": "\u21BA", "forward": "\u21BB", "volume_off": "\u2715", "volume_down": "\u25C1",
        "volume_up": "\u25C0", "fastRewind": "\u23EA", "fastForward": "\u23E9", "lock": "\u26BF",
        "speed": "\u23F2", "bedtime": "\u263E", "skip_next": "\u23ED", "broken_image": "\u2327",
        "portrait": "\u25AF", "landscape": "\u25AD"
    })

    text: icon._glyphs[icon.name] !== undefined ? icon._glyphs[icon.name] : ""
    color: PlayerChromePalette.onScrim
    font.pixelSize: Math.round(icon.size * 0.8)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: icon.size
    height: icon.size
    Accessible.ignored: true
}
