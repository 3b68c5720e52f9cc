import QtQuick
import QtQuick.Controls

// A section icon by its name. Until the application ships an icon font the
// names map to plain symbols.
Label {
    property string name

    readonly property var _glyphs: ({
        "home": "\u2302", "live_tv": "\u25A3", "movie": "\u25B6", "video_collection": "\u25A4",
        "folder_special": "\u2605", "settings": "\u2699", "lan": "\u21C4"
    })

    text: _glyphs[name] || ""
    font.pixelSize: 22
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
