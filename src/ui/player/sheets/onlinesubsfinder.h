#pragma once

#include "data/langinfo.h"
#include "features/subtitles/subtitletypes.h"
#include "player/subtitles/subtitlematch.h"
#include "player/screens/vodtarget.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

// The player screen's automatic internet subtitles: when an on-demand
// title starts and neither its audio nor its embedded subtitles are in a
// wanted language, one search per stream URL, and the hit loaded into the
// player. The screen supplies what only it knows through the host hooks.
class OnlineSubsFinder : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<bool()> shown;             // the screen is still shown
        std::function<bool()> hasActivePlayer;
        std::function<bool()> externalLoaded;    // an external subtitle is in use
        std::function<void(const FetchedSubtitle &)> load; // as UTF-8, into the active player
        std::function<void(const QString &)> toast;
        // Wanted subtitle languages; the settings' and the interface
        // language's when not set.
        std::function<QStringList()> wanted;
    };

    // How long the title's details may take before the query goes without them.
    static constexpr std::chrono::milliseconds detailsLimit{8000};

    explicit OnlineSubsFinder(Host host, QObject *parent = nullptr);

    // The on-demand target and its stream URL; none on a live screen.
    void setTarget(std::optional<VodTarget> vod, std::optional<QString> vodUrl);
    const std::optional<QString> &vodUrl() const { return _vodUrl; }

    // The track lists changed (real tracks only, "auto" and "no" left out).
    // Decides once per URL whether to search.
    void maybeFindOnline(const PlayerTracks &tracks);

    // The query for the current URL, built once per URL; none without an
    // on-demand target. Also seeds the manual internet search.
    static QCoro::Task<std::optional<SubtitleQuery>> subtitleQuery(QPointer<OnlineSubsFinder> self);

Q_SIGNALS:
    // A subtitle was found and handed to the host.
    void loaded(const QString &fileName);

private:
    static QCoro::Task<void> _findOnline(QPointer<OnlineSubsFinder> self, QString url);
    QStringList _wanted() const;

    Host _host;
    std::optional<VodTarget> _vod;
    std::optional<QString> _vodUrl;
    std::optional<QString> _autoSubsUrl;
    std::optional<std::pair<QString, SubtitleQuery>> _queryCache;
};

// The languages a title is heard in: its audio tracks' (normalised), its
// hint's audio languages, and Turkish for a Turkish production.
QStringList heardLanguages(const PlayerTracks &tracks, const std::optional<LangInfo> &hint);

} // namespace zelvo
