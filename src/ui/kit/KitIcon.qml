pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// An icon by name, decorative (hidden from accessibility). Until the
// application ships an icon font the names map to symbols of the system's
// fonts; the circled marks draw their circle themselves.
Item {
    id: icon

    property string name
    property real size: 22
    property color color: AppPalette.text
    // The mark cut into a filled circle ("check_circle").
    property color cutColor: AppPalette.scrim

    readonly property var _glyphs: ({
        "search": "\u2315", "close": "\u2715", "refresh": "\u21BB", "cloud_off": "\u2601",
        "inbox": "\u2610", "live_tv": "\u25A3", "add": "+", "lan": "\u21C4",
        "manage_accounts": "\u2699", "event_busy": "\u2612", "person_off": "\u2298",
        "swap_vert": "\u21C5", "filter_off": "\u2261", "verified": "\u2714",
        "verified_outline": "\u2713", "layers": "\u2750", "favorite": "\u2665",
        "chevron_left": "\u276E", "chevron_right": "\u276F", "check": "\u2713", "remove": "\u2212",
        "check_circle": "\u2713", "check_circle_outline": "\u2713", "radio_unchecked": "",
        "timelapse": "\u25F7",
        "wallpaper": "\u25A8", "crop": "\u25F3", "photo_library": "\u25A4", "add_photo": "\u229E",
        "brightness": "\u263C",
        "menu": "\u2630", "expand_more": "\u2304", "folder": "\u25AD", "create_new_folder": "\u229E",
        "drive_file_move": "\u21AA", "favorite_border": "\u2661", "history_toggle_off": "\u231B",
        "playlist_add_check": "\u2611", "remove_circle_outline": "\u2296", "remove_done": "\u2610",
        "grid_view": "\u229E", "download": "\u2913", "settings": "\u2699", "more_vert": "\u22EE",
        "movie": "\u25B6", "tv": "\u25A4", "search_off": "\u2298", "switch_account": "\u21C6",
        "video_library": "\u25A4", "notifications": "\u237E", "notifications_none": "\u237E",
        "notifications_off": "\u2298", "edit": "\u270E", "arrow_upward": "\u2191",
        "arrow_downward": "\u2193", "delete": "\u2716", "drag_handle": "\u2261", "folder_open": "\u25AD"
    })
    readonly property bool _filled: name === "check_circle"
    readonly property bool _ring: name === "check_circle_outline" || name === "radio_unchecked"

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: icon.size * 0.08
        visible: icon._filled || icon._ring
        radius: width / 2
        color: icon._filled ? icon.color : "transparent"
        border.width: icon._ring ? Math.max(1.5, icon.size * 0.09) : 0
        border.color: icon.color
    }

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: icon._glyphs[icon.name] ?? ""
        font.pixelSize: icon._filled || icon._ring ? icon.size * 0.6 : icon.size * 0.9
        font.bold: icon._filled
        color: icon._filled ? icon.cutColor : icon.color
        Accessible.ignored: true
    }
}
