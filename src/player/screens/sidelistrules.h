#pragma once

#include "data/catalog/catalog.h"
#include "player/screens/vodtarget.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

class UserStore;

// What the player's side list lists: the categories of a section, the
// items of a category or a search, the category a list opens on, and the
// picks its rows hand to the player screen.
struct SideCategory {
    QString id;
    QString label;
};

QList<SideCategory> sideCategories(const Catalog &catalog, Section section, const UserStore *store);
ItemList sideItems(const Catalog &catalog, Section section, const QString &categoryId, const UserStore *store,
                   const QString &query = {}, SortMode sort = SortMode::provider);
QString sideDefaultCategory(const Catalog &catalog, Section section, const ItemPtr &current,
                            const UserStore *store);

// Start at the stored position when past 15 s and not finished, else 0.
std::chrono::milliseconds resumeStart(const UserStore *store, const QString &progressKey);
PlayerPick moviePick(const std::shared_ptr<const Movie> &movie, const UserStore *store, const ItemList &rows);
PlayerPick episodePick(const ItemPtr &series, const Episode &episode, const QList<Episode> &episodes,
                       const UserStore *store);
// A series' episode to resume or to play next, with where it starts (episodes
// in play order): the episode of the series pointer while it is in its
// middle, else the first unwatched one after it; without a pointer the
// first unwatched one unless that is the very first. None when nothing
// fits (or no store).
struct EpisodeStart {
    Episode episode;
    std::chrono::milliseconds start{0};
};
std::optional<EpisodeStart> seriesResumeTarget(const QList<Episode> &episodes, const UserStore *store,
                                               qint64 seriesId);
// seriesResumeTarget, else the first episode from the start; none for no episodes.
std::optional<EpisodeStart> seriesResume(const QList<Episode> &episodes, const UserStore *store, qint64 seriesId);
// Loads the series' episodes from the open account; none without episodes.
// Throws std::runtime_error("no account") without an open source.
QCoro::Task<std::optional<PlayerPick>> resolveSeriesPick(std::shared_ptr<const Series> series);

} // namespace zelvo
