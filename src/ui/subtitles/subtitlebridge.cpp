/*
 * Plugs the internet subtitle pages into the player's and the settings' hooks, so neither has to
 * include them.
 */
#include "ui/subtitles/subtitlebridge.h"

#include "ui/player/screen/playerscreen.h"
#include "ui/settings/settingshooks.h"
#include "ui/subtitles/onlinesubtitlespage.h"
#include "ui/subtitles/subtitleservicespage.h"

namespace zelvo {

namespace {

// Calls done with an empty value once the page has closed, and also when open() ends early because
// the anchor is gone or no view came.
QCoro::Task<void> openServices(QPointer<QQuickItem> anchor, std::function<void(const QVariant &)> done)
{
    auto opening = SubtitleServicesPage::open(anchor);
    co_await opening;
    if (done)
        done(QVariant());
}

} // namespace

void installSubtitlePages()
{
    PlayerScreen::onlineSubtitlesScreen = &OnlineSubtitlesPage::open;
    SettingsHooks::instance().openSubtitleServices = [](QQuickItem *anchor, const QVariant &,
                                                        std::function<void(const QVariant &)> done) {
        openServices(anchor, std::move(done));
    };
}

} // namespace zelvo
