/*
 * Walks a fixed table of page and module names and hands each pair to PageRegistry::add(), after
 * which these pages can be looked up by name.
 */
#include "ui/shell/pagetable.h"

#include "ui/shell/pageregistry.h"

namespace zelvo {

// A repeated call enters the same pairs again, and add() replaces by name, so the table does not
// grow.
void registerPages()
{
    struct Page {
        const char *name;
        const char *module;
    };
    // No file name is passed on, so a page's QML file has to be called exactly like its entry:
    // "HomeScreen" stands for HomeScreen.qml. The names have to stay unique, because a later
    // duplicate would replace the earlier page without notice.
    static const Page pages[] = {
        {"HomeScreen", "Zelvo.Browse"},
        {"BrowseScreen", "Zelvo.Browse"},
        {"MyListScreen", "Zelvo.Browse"},
        {"HistoryScreen", "Zelvo.Browse"},
        {"FollowsScreen", "Zelvo.Browse"},
        {"DownloadsScreen", "Zelvo.Downloads"},
        {"ServerScreen", "Zelvo.HomeMedia"},
        {"MovieDetailScreen", "Zelvo.Titles"},
        {"SeriesDetailScreen", "Zelvo.Titles"},
        {"ProfilesScreen", "Zelvo.Accounts"},
        {"ProfileEditScreen", "Zelvo.Accounts"},
        {"SettingsPage", "Zelvo.Settings"},
        {"ShortcutsSettingsScreen", "Zelvo.Settings"},
        {"DevicesScreen", "Zelvo.Devices"},
        {"SendToTvScreen", "Zelvo.Devices"},
        {"ReceiveFromPhoneScreen", "Zelvo.Devices"},
        {"BackdropAdjustScreen", "Zelvo.Settings"},
        {"PlayerScreen", "Zelvo.Player"},
        {"PictureViewer", "Zelvo.Player"},
        {"MultiviewScreen", "Zelvo.Multiview"},
        {"ServerBrowserScreen", "Zelvo.HomeMedia"},
        {"MoveTargetScreen", "Zelvo.HomeMedia"},
        {"NetworkSubtitlePicker", "Zelvo.HomeMedia"},
        {"OnlineSubtitlesScreen", "Zelvo.Subtitles"},
        {"SubtitleServicesScreen", "Zelvo.Subtitles"},
        {"NetworkPlayerScreen", "Zelvo.HomeMedia"},
    };
    for (const Page &page : pages)
        PageRegistry::add(QString::fromLatin1(page.name), QString::fromLatin1(page.module));
}

} // namespace zelvo
