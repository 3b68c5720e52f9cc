#include "ui/kit/theme/kiticons.h"

#include <QFontDatabase>
#include <QHash>

namespace zelvo {

namespace {

// Embedded at build time from the system's copy of the font.
const QString kFontResource = QStringLiteral(":/zelvo/fonts/MaterialIcons-Regular.ttf");
const QString kFallbackFamily = QStringLiteral("Material Icons");

// The views' icon names and their code points in the icon font. Most are
// the font's own names; the others name the font's icon in a comment.
const QHash<QString, char32_t> &table()
{
    static const QHash<QString, char32_t> icons{
        {QStringLiteral("add"), 0xE145},
        {QStringLiteral("add_photo"), 0xE43E}, // add_photo_alternate
        {QStringLiteral("arrow_downward"), 0xE5DB},
        {QStringLiteral("arrow_drop_down"), 0xE5C5},
        {QStringLiteral("arrow_upward"), 0xE5D8},
        {QStringLiteral("aspect"), 0xE85B}, // aspect_ratio
        {QStringLiteral("audio"), 0xE3A1}, // audiotrack
        {QStringLiteral("auto_awesome"), 0xE65F},
        {QStringLiteral("back"), 0xE5C4}, // arrow_back
        {QStringLiteral("backspace"), 0xE14A},
        {QStringLiteral("bedtime"), 0xEF44},
        {QStringLiteral("block"), 0xE14B},
        {QStringLiteral("brightness"), 0xE3AB}, // brightness_6
        {QStringLiteral("broken_image"), 0xE3AD},
        {QStringLiteral("cast"), 0xE307},
        {QStringLiteral("check"), 0xE5CA},
        {QStringLiteral("check_circle"), 0xE86C},
        {QStringLiteral("check_circle_outline"), 0xE92D},
        {QStringLiteral("checklist"), 0xE6B1},
        {QStringLiteral("chevron_left"), 0xE5CB},
        {QStringLiteral("chevron_right"), 0xE5CC},
        {QStringLiteral("close"), 0xE5CD},
        {QStringLiteral("cloud"), 0xE2BD},
        {QStringLiteral("cloud_off"), 0xE2C1},
        {QStringLiteral("cloud_upload"), 0xE2C3},
        {QStringLiteral("computer"), 0xE30A},
        {QStringLiteral("create_new_folder"), 0xE2CC},
        {QStringLiteral("crop"), 0xE3BE},
        {QStringLiteral("delete"), 0xE872},
        {QStringLiteral("delete_outline"), 0xE92E},
        {QStringLiteral("dns"), 0xE875},
        {QStringLiteral("devices_other"), 0xE337},
        {QStringLiteral("done_all"), 0xE877},
        {QStringLiteral("download"), 0xF090},
        {QStringLiteral("download_done"), 0xF091},
        {QStringLiteral("download_for_offline"), 0xF000},
        {QStringLiteral("downloading"), 0xF001},
        {QStringLiteral("drag_handle"), 0xE25D},
        {QStringLiteral("drive_file_move"), 0xE675},
        {QStringLiteral("edit"), 0xE3C9},
        {QStringLiteral("emoji_events"), 0xEA23},
        {QStringLiteral("error"), 0xE001}, // error_outline
        {QStringLiteral("error_outline"), 0xE001},
        {QStringLiteral("event_busy"), 0xE615},
        {QStringLiteral("expand_less"), 0xE5CE},
        {QStringLiteral("expand_more"), 0xE5CF},
        {QStringLiteral("explore"), 0xE87A},
        {QStringLiteral("fastForward"), 0xE01F}, // fast_forward
        {QStringLiteral("fastRewind"), 0xE020}, // fast_rewind
        {QStringLiteral("favorite"), 0xE87D},
        {QStringLiteral("favorite_border"), 0xE87E},
        {QStringLiteral("fiber_new"), 0xE05E},
        {QStringLiteral("filter_alt_off"), 0xEB32},
        {QStringLiteral("filter_off"), 0xEB32}, // filter_alt_off
        {QStringLiteral("folder"), 0xE2C7},
        {QStringLiteral("folder_open"), 0xE2C8},
        {QStringLiteral("folder_shared"), 0xE2C9},
        {QStringLiteral("folder_special"), 0xE617},
        {QStringLiteral("fullscreen"), 0xE5D0},
        {QStringLiteral("fullscreen_exit"), 0xE5D1},
        {QStringLiteral("globe"), 0xE80B}, // public
        {QStringLiteral("grid"), 0xE9B0}, // grid_view
        {QStringLiteral("grid_view"), 0xE9B0},
        {QStringLiteral("guide"), 0xE8EF}, // view_list
        {QStringLiteral("help"), 0xE887},
        {QStringLiteral("hide_image"), 0xF022},
        {QStringLiteral("history"), 0xE889},
        {QStringLiteral("history_toggle_off"), 0xF17D},
        {QStringLiteral("home"), 0xE88A},
        {QStringLiteral("hourglass_empty"), 0xE88B},
        {QStringLiteral("image"), 0xE3F4},
        {QStringLiteral("image_search"), 0xE43F},
        {QStringLiteral("inbox"), 0xE156},
        {QStringLiteral("info"), 0xE88E},
        {QStringLiteral("insert_drive_file"), 0xE24D},
        {QStringLiteral("key"), 0xE0DA}, // vpn_key
        {QStringLiteral("lan"), 0xEB2F},
        {QStringLiteral("landscape"), 0xE3C3}, // crop_landscape
        {QStringLiteral("layers"), 0xE53B},
        {QStringLiteral("list"), 0xE241}, // format_list_bulleted
        {QStringLiteral("live_tv"), 0xE639},
        {QStringLiteral("lock"), 0xE897},
        {QStringLiteral("lock_open"), 0xE898},
        {QStringLiteral("manage_accounts"), 0xF02E},
        {QStringLiteral("menu"), 0xE5D2},
        {QStringLiteral("more"), 0xE5D4}, // more_vert
        {QStringLiteral("more_vert"), 0xE5D4},
        {QStringLiteral("movie"), 0xE02C},
        {QStringLiteral("movie_filter"), 0xE43A},
        {QStringLiteral("music_note"), 0xE405},
        {QStringLiteral("network_check"), 0xE640},
        {QStringLiteral("next"), 0xE044}, // skip_next
        {QStringLiteral("notifications"), 0xE7F4},
        {QStringLiteral("notifications_active"), 0xE7F7},
        {QStringLiteral("notifications_none"), 0xE7F5},
        {QStringLiteral("notifications_off"), 0xE7F6},
        {QStringLiteral("open_in_full"), 0xF1CE},
        {QStringLiteral("open_in_new"), 0xE89E},
        {QStringLiteral("pause"), 0xE034},
        {QStringLiteral("pause_circle_outline"), 0xE036},
        {QStringLiteral("person_add"), 0xE7FE},
        {QStringLiteral("person_off"), 0xE510},
        {QStringLiteral("photo_library"), 0xE413},
        {QStringLiteral("pin"), 0xF045},
        {QStringLiteral("pip"), 0xE911}, // picture_in_picture_alt
        {QStringLiteral("phone_share"), 0xE0E7}, // mobile_screen_share
        {QStringLiteral("play"), 0xE037}, // play_arrow
        {QStringLiteral("playlist_add_check"), 0xE065},
        {QStringLiteral("portrait"), 0xE3C5}, // crop_portrait
        {QStringLiteral("previous"), 0xE045}, // skip_previous
        {QStringLiteral("public"), 0xE80B},
        {QStringLiteral("qr_code"), 0xEF6B},
        {QStringLiteral("radio_checked"), 0xE837}, // radio_button_checked
        {QStringLiteral("radio_unchecked"), 0xE836}, // radio_button_unchecked
        {QStringLiteral("refresh"), 0xE5D5},
        {QStringLiteral("remove"), 0xE15B},
        {QStringLiteral("remove_circle_outline"), 0xE15D},
        {QStringLiteral("remove_done"), 0xE9D3},
        {QStringLiteral("search"), 0xE8B6},
        {QStringLiteral("search_off"), 0xEA76},
        {QStringLiteral("send"), 0xE163},
        {QStringLiteral("settings"), 0xE8B8},
        {QStringLiteral("sign_in"), 0xE890}, // input
        {QStringLiteral("skip_back"), 0xE419}, // rotate_left
        {QStringLiteral("skip_forward"), 0xE41A}, // rotate_right
        {QStringLiteral("smartphone"), 0xE32C},
        {QStringLiteral("speed"), 0xE9E4},
        {QStringLiteral("storage"), 0xE1DB},
        {QStringLiteral("subtitles"), 0xE048},
        {QStringLiteral("subtitles_off"), 0xE92A}, // speaker_notes_off: the font predates subtitles_off
        {QStringLiteral("swap_horiz"), 0xE8D4},
        {QStringLiteral("swap_vert"), 0xE8D5},
        {QStringLiteral("switch_account"), 0xE9ED},
        {QStringLiteral("timelapse"), 0xE422},
        {QStringLiteral("timer_off"), 0xE426},
        {QStringLiteral("translate"), 0xE8E2},
        {QStringLiteral("travel_explore"), 0xE2DB},
        {QStringLiteral("tv"), 0xE333},
        {QStringLiteral("verified"), 0xEF76},
        {QStringLiteral("verified_outline"), 0xE2E6}, // task_alt
        {QStringLiteral("video_collection"), 0xE04A}, // video_library
        {QStringLiteral("video_library"), 0xE04A},
        {QStringLiteral("visibility"), 0xE8F4},
        {QStringLiteral("visibility_off"), 0xE8F5},
        {QStringLiteral("volume_down"), 0xE04D},
        {QStringLiteral("volume_off"), 0xE04F},
        {QStringLiteral("volume_up"), 0xE050},
        {QStringLiteral("wallpaper"), 0xE1BC},
        {QStringLiteral("warning"), 0xE002},
    };
    return icons;
}

} // namespace

Icons::Icons(QObject *parent)
    : QObject(parent)
{
}

QString Icons::fontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(kFontResource);
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty()) {
            qWarning("The icon font could not be loaded from %s", qPrintable(kFontResource));
            return kFallbackFamily;
        }
        return families.constFirst();
    }();
    return family;
}

char32_t Icons::codePoint(const QString &name)
{
    return table().value(name, 0);
}

QStringList Icons::names()
{
    QStringList out = table().keys();
    out.sort();
    return out;
}

QString Icons::glyph(const QString &name) const
{
    const char32_t code = codePoint(name);
    if (code == 0) {
        if (!name.isEmpty())
            qWarning("No icon is named \"%s\"", qPrintable(name));
        return {};
    }
    return QString::fromUcs4(&code, 1);
}

} // namespace zelvo
