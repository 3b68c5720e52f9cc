/*
 * Turns watched marks and filter values into display text and writes marks into a user store.
 * hiddenFromWatched asks the adult lock first and the setting after it. setItemWatched joins the
 * pieces as a coroutine: most changes go to the store at once, but a series marked watched first
 * runs through loadEpisodes and then markEpisodesWatched. Control leaves the function in between,
 * so the store is held weakly and checked again on return.
 */
#include "ui/kit/cards/watchmarkrules.h"

#include "data/settings/settingsstore.h"
#include "data/sources/episodelist.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizations.h"
#include "state/appstate.h"

#include <QJsonObject>
#include <QPair>
#include <QPointer>
#include <utility>

namespace zelvo {

QString watchMarkLabel(const WatchMark &mark, const AppLocalizations &l)
{
    // The watched flag wins over the counts: a watched mark with episodes 10/10 reads "Watched",
    // not "10/10 watched".
    if (mark.watched)
        return l.pick(QStringLiteral("Watched"), QStringLiteral("İzlendi"));
    if (mark.episodes) {
        const QString count = QString::number(mark.episodes->first) + QLatin1Char('/')
            + QString::number(mark.episodes->second);
        return count + l.pick(QStringLiteral(" watched"), QStringLiteral(" izlendi"));
    }
    return {};
}

QString watchFilterLabel(const AppLocalizations &l, WatchFilter filter)
{
    switch (filter) {
    case WatchFilter::all:
        return l.pick(QStringLiteral("All"), QStringLiteral("Tümü"));
    case WatchFilter::unwatched:
        return l.pick(QStringLiteral("Unwatched"), QStringLiteral("İzlenmeyenler"));
    case WatchFilter::watched:
        return l.pick(QStringLiteral("Watched"), QStringLiteral("İzlenenler"));
    }
    // A value outside the three cases, such as one cast from an integer, gets an empty label.
    return {};
}

bool hiddenFromWatched(const CatalogItem &item)
{
    if (AdultLock::instance().guards(item))
        return true;
    const AppState &state = AppState::instance();
    // settings() is read only after hasSettings() confirms there are some; without them the lock
    // alone decides.
    if (state.hasSettings() && state.settings().hideAdultWatched())
        return state.catalog()->isAdult(item);
    return false;
}

int markEpisodesWatched(UserStore &store, const Series &series, const QList<Episode> &episodes)
{
    QList<QPair<QString, qint64>> marks;
    marks.reserve(episodes.size());
    // Seconds become milliseconds, widened first so that the product is 64-bit: 1500 s is stored
    // as 1500000.
    for (const Episode &episode : episodes)
        marks.append({episode.id, qint64(episode.durationSecs) * 1000});
    return store.markEpisodesWatched(QStringLiteral("series:") + QString::number(series.seriesId), marks);
}

int markEpisodesUnwatched(UserStore &store, const QList<Episode> &episodes)
{
    QStringList keys;
    keys.reserve(episodes.size());
    // The keys carry the "ep:" prefix here, while markEpisodesWatched passes the bare episode ids.
    for (const Episode &episode : episodes)
        keys.append(QStringLiteral("ep:") + episode.id);
    return store.markUnwatched(keys);
}

namespace {

// The series' episodes from the open source; throws what the source threw.
QCoro::Task<QList<Episode>> loadEpisodes(IptvSource *source, qint64 seriesId)
{
    QCoro::Task<QJsonObject> asking = source->seriesInfo(seriesId);
    QJsonObject info = co_await asking;
    // info is left as an empty object, so this frame does not hold on to the answer while it is
    // parsed.
    QCoro::Task<QList<Episode>> parsing = parseEpisodesOf(std::exchange(info, {}));
    QList<Episode> episodes = co_await parsing;
    co_return episodes;
}

} // namespace

QCoro::Task<bool> setItemWatched(ItemPtr item, bool watched)
{
    QPointer<UserStore> store = AppState::instance().userStore();
    if (!store || !item || item->section == Section::live)
        co_return false;
    if (item->section != Section::series) {
        if (watched)
            store->markWatched(item->key);
        else
            store->markUnwatched({item->key});
        co_return true;
    }
    const auto *series = dynamic_cast<const Series *>(item.get());
    if (!series)
        co_return false;
    // Unmarking needs no episode list, so it works with no source open.
    if (!watched) {
        store->markSeriesUnwatched(item->key, {});
        co_return true;
    }
    IptvSource *source = AppState::instance().source();
    if (!source)
        co_return false;
    QList<Episode> episodes;
    try {
        QCoro::Task<QList<Episode>> loading = loadEpisodes(source, series->seriesId);
        episodes = co_await loading;
    } catch (...) {
        co_return false;
    }
    // Another account opened meanwhile: its store is not the one asked for.
    if (!store || AppState::instance().userStore() != store.data())
        co_return false;
    QStringList ids;
    ids.reserve(episodes.size());
    for (const Episode &episode : episodes)
        ids.append(episode.id);
    // An empty list is handed over too; only after that does the function answer false, as there
    // is nothing to mark.
    store->rememberSeriesEpisodes(series->seriesId, ids);
    if (episodes.isEmpty())
        co_return false;
    // The number of changed records is dropped: the answer is true even when every episode was
    // already marked.
    markEpisodesWatched(*store, *series, episodes);
    co_return true;
}

} // namespace zelvo
