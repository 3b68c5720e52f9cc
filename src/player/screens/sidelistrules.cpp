/*
 * Answers what the player's side list shows and what a picked row plays, working only from the
 * catalog, the user store and the adult lock. Categories, items and the opening category are
 * computed afresh on each call, with "__all" and "__fav" as ids that exist only here and not in
 * the catalog. Picks take their start position from resumeStart, which reads the progress stored
 * under the item's key or under "ep:" and the episode id. For a whole series, resolveSeriesPick
 * loads the episodes, lets seriesResume choose one and wraps it through episodePick. Most
 * functions accept a null store and then behave as if nothing were saved.
 */
#include "player/screens/sidelistrules.h"

#include "core/textfold.h"
#include "data/sources/episodelist.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizationsdelegate.h"
#include "player/playqueue.h"
#include "state/appstate.h"

#include <QJsonObject>

#include <stdexcept>

namespace zelvo {

namespace {

QString sectionPrefix(Section section)
{
    switch (section) {
    case Section::live:
        return QStringLiteral("live:");
    case Section::movies:
        return QStringLiteral("movie:");
    case Section::series:
        return QStringLiteral("series:");
    }
    // Reached only by a value outside the three cases. An empty prefix would match every key in
    // startsWith, so a new section needs its own case above.
    return {};
}

} // namespace

QList<SideCategory> sideCategories(const Catalog &catalog, Section section, const UserStore *store)
{
    const L10nPtr l = AppLocalizationsDelegate::active();
    QList<SideCategory> categories{{QStringLiteral("__all"), l->pick(QStringLiteral("All"), QStringLiteral("Tümü"))}};
    if (store) {
        const AdultLock &lock = AdultLock::instance();
        // One favorite of this section that is still in the catalog and shown by the lock is
        // enough, hence the break: the category is added once, and not at all when it would open
        // empty.
        for (const QString &key : store->favorites()) {
            if (!key.startsWith(sectionPrefix(section)))
                continue;
            const ItemPtr item = catalog.item(key);
            if (item && lock.shows(*item)) {
                categories.append({QStringLiteral("__fav"),
                                   l->pick(QStringLiteral("Favorites"), QStringLiteral("Favoriler"))});
                break;
            }
        }
    }
    for (const Category &category : catalog.categories(section))
        categories.append({category.id, category.name});
    return categories;
}

ItemList sideItems(const Catalog &catalog, Section section, const QString &categoryId, const UserStore *store,
                   const QString &query, SortMode sort)
{
    const QString folded = normalizeForSearch(query.trimmed());
    const bool adultCategory = catalog.adultCategoryIds(section).contains(categoryId);
    // Guarded items are left out except while an adult category is browsed without a search. A
    // query typed inside that category filters them again, because a search runs over the whole
    // section.
    const bool filterAdult = !(folded.isEmpty() && adultCategory);
    const AdultLock &lock = AdultLock::instance();
    ItemList kept;
    const ItemList ordered = catalog.orderedItems(section, sort); // const: the loop must not detach it
    for (const ItemPtr &item : ordered) {
        if (filterAdult && lock.guards(*item))
            continue;
        bool in = false;
        // A search ignores categoryId. The needle is folded by normalizeForSearch above, and a
        // query of blanks alone is trimmed to nothing and so counts as no search.
        if (!folded.isEmpty())
            in = item->searchName.contains(folded);
        else if (categoryId == QLatin1String("__all"))
            in = true;
        else if (categoryId == QLatin1String("__fav"))
            in = store && store->isFavorite(item->key);
        else
            in = item->categoryIds.contains(categoryId);
        if (in)
            kept.append(item);
    }
    return kept;
}

QString sideDefaultCategory(const Catalog &catalog, Section section, const ItemPtr &current, const UserStore *store)
{
    const auto known = [&catalog, section](const QString &id) {
        for (const Category &category : catalog.categories(section)) {
            if (category.id == id)
                return true;
        }
        return false;
    };
    // The playing item decides first: the list opens on the first of its categories that the
    // catalog still has, or on "__all" when none is left. The remembered Live category is not
    // consulted in that case.
    if (current && current->section == section) {
        for (const QString &id : current->categoryIds) {
            if (known(id))
                return id;
        }
        return QStringLiteral("__all");
    }
    // The Live tab opens where the Live browse screen was left, unless that
    // category went away or is behind the adult lock.
    if (section == Section::live && store) {
        const std::optional<QString> last = store->lastCategory(QStringLiteral("live"));
        if (last && known(*last) && !AdultLock::instance().guardsCategory(section, *last))
            return *last;
    }
    return QStringLiteral("__all");
}

std::chrono::milliseconds resumeStart(const UserStore *store, const QString &progressKey)
{
    if (!store)
        return std::chrono::milliseconds(0);
    const std::optional<Progress> progress = store->progress(progressKey);
    if (!progress || !progress->resumable())
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(progress->positionMs);
}

PlayerPick moviePick(const std::shared_ptr<const Movie> &movie, const UserStore *store, const ItemList &rows)
{
    PlayerPick pick;
    pick.item = movie;
    pick.start = resumeStart(store, movie->key);
    // The queue gets only rows the lock does not guard, so going on to the next movie cannot reach
    // a guarded one.
    pick.queue = movieQueue(AdultLock::instance().unguarded(rows), *movie);
    return pick;
}

PlayerPick episodePick(const ItemPtr &series, const Episode &episode, const QList<Episode> &episodes,
                       const UserStore *store)
{
    PlayerPick pick;
    pick.item = series;
    pick.episode = episode;
    pick.episodes = episodes;
    pick.start = resumeStart(store, QStringLiteral("ep:") + episode.id);
    return pick;
}

// The series is taken by value so that it outlives the suspension at the co_await. The user store
// is fetched only after the episodes arrived, so it is the one in place at that moment.
QCoro::Task<std::optional<PlayerPick>> resolveSeriesPick(std::shared_ptr<const Series> series)
{
    IptvSource *source = AppState::instance().source();
    if (!source)
        throw std::runtime_error("no account");
    const QJsonObject info = co_await source->seriesInfo(series->seriesId);
    const QList<Episode> episodes = parseEpisodes(info.value(QStringLiteral("episodes")));
    UserStore *store = AppState::instance().userStore();
    QStringList ids;
    for (const Episode &episode : episodes)
        ids.append(episode.id);
    // Also when none are listed now: the watched counts go by this list.
    if (store)
        store->rememberSeriesEpisodes(series->seriesId, ids);
    const std::optional<EpisodeStart> chosen = seriesResume(episodes, store, series->seriesId);
    if (!chosen)
        co_return std::nullopt;
    PlayerPick pick = episodePick(series, chosen->episode, episodes, store);
    // Replaces the start episodePick looked up. The two can differ: when seriesResume falls back
    // to the first episode it asks for 0, even if a position is stored for that episode.
    pick.start = chosen->start;
    co_return pick;
}

std::optional<EpisodeStart> seriesResumeTarget(const QList<Episode> &episodes, const UserStore *store,
                                               qint64 seriesId)
{
    if (episodes.isEmpty() || !store)
        return std::nullopt;
    const auto watched = [store](const Episode &episode) {
        return store->isWatched(QStringLiteral("ep:") + episode.id);
    };
    // Stays -1 both without a pointer and when the pointer's episode is no longer listed; either
    // way the search for the first unwatched episode below decides.
    int at = -1;
    if (const std::optional<SeriesPointer> pointer = store->seriesPointer(seriesId)) {
        for (int i = 0; i < episodes.size(); ++i) {
            if (episodes.at(i).id == pointer->episodeId) {
                at = i;
                break;
            }
        }
    }
    if (at >= 0) {
        const Episode &current = episodes.at(at);
        const std::chrono::milliseconds resume = resumeStart(store, QStringLiteral("ep:") + current.id);
        // A stored resume position wins over the watched mark, so an episode being seen again is
        // resumed in its middle.
        if (resume.count() > 0)
            return EpisodeStart{current, resume};
        if (!watched(current))
            return EpisodeStart{current, {}};
        for (int i = at + 1; i < episodes.size(); ++i) {
            if (!watched(episodes.at(i)))
                return EpisodeStart{episodes.at(i), {}};
        }
        // Everything after the pointer is watched, so the next episode is offered anyway, held to
        // the last index. With 5 episodes and the pointer at index 2 this gives index 3; at index
        // 4 it gives min(5, 4) = 4, the last one again.
        return EpisodeStart{episodes.at(std::min<int>(at + 1, episodes.size() - 1)), {}};
    }
    for (int i = 0; i < episodes.size(); ++i) {
        // An unwatched first episode means there is nothing to continue, so none is answered. If
        // indexes 0 and 1 are watched, index 2 is the target.
        if (!watched(episodes.at(i)))
            return i == 0 ? std::nullopt : std::optional<EpisodeStart>(EpisodeStart{episodes.at(i), {}});
    }
    return std::nullopt;
}

std::optional<EpisodeStart> seriesResume(const QList<Episode> &episodes, const UserStore *store, qint64 seriesId)
{
    if (episodes.isEmpty())
        return std::nullopt;
    if (std::optional<EpisodeStart> target = seriesResumeTarget(episodes, store, seriesId))
        return target;
    return EpisodeStart{episodes.first(), {}};
}

} // namespace zelvo
