/*
 * Builds the rows of the watched sheets, carries out the chosen row and runs the episode
 * selection. A menu method remembers the open store through _openSheet; the matching run method
 * compares it with the store open by then and does nothing if they differ, so a menu has to come
 * before its run. The "pick" rows lead from a sheet into selection mode, whose state is _picked:
 * no value means the mode is off, while an empty set means it is on with nothing chosen. Episodes
 * come from the page, and marks are read from the store afresh on every call.
 */
#include "ui/titles/seriesmarks.h"

#include "data/userstore/userstore.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/kit/cards/watchmarkrules.h"
#include "ui/titles/seriespage.h"

namespace zelvo {

namespace {

// The store knows an episode by this prefixed key, whereas _picked and markSeriesUnwatched take
// the bare id.
QString epKey(const Episode &episode)
{
    return QStringLiteral("ep:") + episode.id;
}

// True for an empty list, which keeps the "mark as watched" row away when there is nothing to
// mark.
bool allWatched(const UserStore &store, const QList<Episode> &episodes)
{
    for (const Episode &episode : episodes) {
        if (!store.isWatched(epKey(episode)))
            return false;
    }
    return true;
}

// False for an empty list, so with allWatched neither kind of mark is offered for one.
bool anyWatched(const UserStore &store, const QList<Episode> &episodes)
{
    for (const Episode &episode : episodes) {
        if (store.isWatched(epKey(episode)))
            return true;
    }
    return false;
}

// The key defaults to the value's text. Rows with a bool value pass their own, as theirs would
// otherwise be just "true" or "false".
QVariantMap row(const QVariant &value, const QString &label, const QString &icon, const QString &key = {})
{
    return {{QStringLiteral("value"), value},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("key"), key.isEmpty() ? value.toString() : key}};
}

// The flag is the state the row would set, not the current one.
QString seasonRow(const AppLocalizations &l, int season, bool watched)
{
    if (watched)
        return l.pick(QStringLiteral("Mark season %1 as watched"), QStringLiteral("%1. sezonu izlendi olarak işaretle"))
            .arg(season);
    return l.pick(QStringLiteral("Mark season %1 as unwatched"), QStringLiteral("%1. sezonu izlenmedi olarak işaretle"))
        .arg(season);
}

// The result points into the list passed in, so the caller must keep that list alive and unchanged
// while using it.
const Episode *findEpisode(const QList<Episode> &episodes, const QString &id)
{
    for (const Episode &episode : episodes) {
        if (episode.id == id)
            return &episode;
    }
    return nullptr;
}

bool sameEpisode(const Episode &a, const Episode &b)
{
    return a.id == b.id;
}

} // namespace

SeriesMarks::SeriesMarks(QObject *parent) : QObject(parent) {}

// The page is held by a QPointer and not owned; once it is destroyed the pointer reads null, which
// is why the methods here test _page before use.
void SeriesMarks::setPage(SeriesPage *page)
{
    if (_page == page)
        return;
    _page = page;
    Q_EMIT pageChanged();
}

// Overwrites the remembered store even when the sheet then turns out not to open. A null store is
// remembered too, but the run methods reject that before comparing.
UserStore *SeriesMarks::_openSheet()
{
    _sheetStore = AppState::instance().userStore();
    return _sheetStore;
}

// The episodes of the season the page is showing, as a copy. Empty without a page, for a negative
// season number, or when the series lacks that season.
QList<Episode> SeriesMarks::_listed() const
{
    if (!_page || _page->season() < 0)
        return {};
    const QList<Episode> *season = _page->episodes().season(_page->season());
    return season ? *season : QList<Episode>{};
}

QString SeriesMarks::_marked(bool watched) const
{
    const L10nPtr l = L10n::active();
    return watched ? l->pick(QStringLiteral("Marked as watched"), QStringLiteral("İzlendi olarak işaretlendi"))
                   : l->pick(QStringLiteral("Marked as unwatched"), QStringLiteral("İzlenmedi olarak işaretlendi"));
}

// Offers just the rows that would change something, plus "Select". A season with 4 of 10 episodes
// watched gets both its "on" and its "off" row.
QVariantMap SeriesMarks::watchedMenu()
{
    UserStore *store = _openSheet();
    const SeriesPtr series = _page ? _page->seriesItem() : nullptr;
    if (!store || !series)
        return {};
    const L10nPtr l = L10n::active();
    const QList<Episode> &all = _page->episodes().episodes;
    const QList<Episode> listed = _listed();
    QVariantList rows;
    // With a single season these rows would do the same as the "all" rows below, so they need at
    // least two.
    if (_page->episodes().seasons.size() >= 2 && _page->season() >= 0) {
        if (!allWatched(*store, listed))
            rows.append(row(QStringLiteral("seasonOn"), seasonRow(*l, _page->season(), true), QStringLiteral("check_circle")));
        if (anyWatched(*store, listed))
            rows.append(row(QStringLiteral("seasonOff"), seasonRow(*l, _page->season(), false), QStringLiteral("remove_done")));
    }
    if (!allWatched(*store, all))
        rows.append(row(QStringLiteral("allOn"),
                        l->pick(QStringLiteral("Mark all as watched"), QStringLiteral("Tümünü izlendi olarak işaretle")),
                        QStringLiteral("verified")));
    // The store's own count for the series is asked as well, so the row can appear even if none of
    // the loaded episodes is marked.
    if (anyWatched(*store, all) || store->watchedEpisodeCount(series->key) > 0)
        rows.append(row(QStringLiteral("allOff"),
                        l->pick(QStringLiteral("Mark all as unwatched"), QStringLiteral("Tümünü izlenmedi olarak işaretle")),
                        QStringLiteral("remove_done")));
    rows.append(row(QStringLiteral("pick"), l->pick(QStringLiteral("Select"), QStringLiteral("Seç")),
                    QStringLiteral("check"), QStringLiteral("pickEpisodes")));
    return {{QStringLiteral("title"), series->title}, {QStringLiteral("rows"), rows}};
}

// Season choices act on the season listed now, not on the one listed when the sheet opened. An
// unknown code writes nothing and gives no toast.
QString SeriesMarks::runWatched(const QVariant &code)
{
    UserStore *store = AppState::instance().userStore();
    const SeriesPtr series = _page ? _page->seriesItem() : nullptr;
    const QString choice = code.isValid() && !code.isNull() ? code.toString() : QString();
    if (choice.isEmpty() || !store || store != _sheetStore || !series)
        return {};
    const QList<Episode> &all = _page->episodes().episodes;
    if (choice == QLatin1String("pick")) {
        // An empty set, not a reset: this switches selection mode on with nothing picked and
        // discards an earlier selection.
        _picked = QSet<QString>();
        Q_EMIT pickedChanged();
        return {};
    }
    if (choice == QLatin1String("seasonOn"))
        markEpisodesWatched(*store, *series, _listed());
    else if (choice == QLatin1String("seasonOff"))
        markEpisodesUnwatched(*store, _listed());
    else if (choice == QLatin1String("allOn"))
        markEpisodesWatched(*store, *series, all);
    else if (choice == QLatin1String("allOff")) {
        // Undoing the whole series goes by the series key together with the loaded ids, unlike the
        // season case, which passes episodes.
        QStringList ids;
        for (const Episode &episode : all)
            ids.append(episode.id);
        store->markSeriesUnwatched(series->key, ids);
    } else {
        return {};
    }
    // The toast is chosen by the code's ending, so a new marking code must end in "On" exactly
    // when it marks as watched.
    return _marked(choice.endsWith(QLatin1String("On")));
}

// Works on the season passed in, which need not be the one the page lists. The row values are
// bools, as runSeason expects.
QVariantMap SeriesMarks::seasonMenu(int season)
{
    UserStore *store = _openSheet();
    const SeriesPtr series = _page ? _page->seriesItem() : nullptr;
    const QList<Episode> *episodes = _page ? _page->episodes().season(season) : nullptr;
    if (!store || !series || !episodes || episodes->isEmpty())
        return {};
    const L10nPtr l = L10n::active();
    QVariantList rows;
    if (!allWatched(*store, *episodes))
        rows.append(row(true, seasonRow(*l, season, true), QStringLiteral("check_circle"), QStringLiteral("seasonOn")));
    if (anyWatched(*store, *episodes))
        rows.append(row(false, seasonRow(*l, season, false), QStringLiteral("remove_done"), QStringLiteral("seasonOff")));
    const QString title = series->title + QStringLiteral(" · ")
                          + l->pick(QStringLiteral("Season %1"), QStringLiteral("Sezon %1")).arg(season);
    return {{QStringLiteral("title"), title}, {QStringLiteral("rows"), rows}};
}

QString SeriesMarks::runSeason(int season, const QVariant &watched)
{
    UserStore *store = AppState::instance().userStore();
    const SeriesPtr series = _page ? _page->seriesItem() : nullptr;
    const QList<Episode> *episodes = _page ? _page->episodes().season(season) : nullptr;
    // The null checks matter here: toBool() would read a dismissed sheet as false and mark the
    // season as unwatched.
    if (!watched.isValid() || watched.isNull() || !store || store != _sheetStore || !series || !episodes)
        return {};
    if (watched.toBool())
        markEpisodesWatched(*store, *series, *episodes);
    else
        markEpisodesUnwatched(*store, *episodes);
    return _marked(watched.toBool());
}

QVariantMap SeriesMarks::episodeMenu(const QString &episodeId)
{
    UserStore *store = _openSheet();
    // A local copy that has to outlive the pointer findEpisode returns into it.
    const QList<Episode> all = _page ? _page->episodes().episodes : QList<Episode>{};
    const Episode *episode = findEpisode(all, episodeId);
    if (!store || !episode)
        return {};
    const L10nPtr l = L10n::active();
    const QString name = episode->title.isEmpty()
                             ? l->pick(QStringLiteral("Episode %1"), QStringLiteral("Bölüm %1")).arg(episode->number)
                             : episode->title;
    // The name is filled in last, so a title that itself contains something like "%1" is not taken
    // for a placeholder.
    const QString title = l->pick(QStringLiteral("S%1 E%2 · %3"), QStringLiteral("S%1 B%2 · %3"))
                              .arg(episode->season).arg(episode->number).arg(name);
    QVariantList rows;
    // Both variants send the code "one"; runEpisode looks up the mark again and flips it.
    if (store->isWatched(epKey(*episode)))
        rows.append(row(QStringLiteral("one"), l->pick(QStringLiteral("Mark as unwatched"), QStringLiteral("İzlenmedi olarak işaretle")),
                        QStringLiteral("remove_done")));
    else
        rows.append(row(QStringLiteral("one"), l->pick(QStringLiteral("Mark as watched"), QStringLiteral("İzlendi olarak işaretle")),
                        QStringLiteral("check_circle")));
    rows.append(row(QStringLiteral("upTo"),
                    l->pick(QStringLiteral("Mark watched up to here"), QStringLiteral("Buraya kadar izlendi olarak işaretle")),
                    QStringLiteral("playlist_add_check"), QStringLiteral("markUpTo")));
    rows.append(row(QStringLiteral("pick"), l->pick(QStringLiteral("Select"), QStringLiteral("Seç")),
                    QStringLiteral("check"), QStringLiteral("pickEpisodes")));
    return {{QStringLiteral("title"), title}, {QStringLiteral("rows"), rows}};
}

QString SeriesMarks::runEpisode(const QString &episodeId, const QVariant &code)
{
    UserStore *store = AppState::instance().userStore();
    const SeriesPtr series = _page ? _page->seriesItem() : nullptr;
    const QList<Episode> all = _page ? _page->episodes().episodes : QList<Episode>{};
    const Episode *episode = findEpisode(all, episodeId);
    const QString choice = code.isValid() && !code.isNull() ? code.toString() : QString();
    if (choice.isEmpty() || !store || store != _sheetStore || !series || !episode)
        return {};
    if (choice == QLatin1String("pick")) {
        // Selection starts with this episode already picked, replacing any earlier selection.
        _picked = QSet<QString>{episode->id};
        Q_EMIT pickedChanged();
        return {};
    }
    if (choice == QLatin1String("one")) {
        // Read before the write, since the toast names the new state, the opposite of this one.
        const bool watched = store->isWatched(epKey(*episode));
        if (watched)
            markEpisodesUnwatched(*store, {*episode});
        else
            markEpisodesWatched(*store, *series, {*episode});
        return _marked(!watched);
    }
    if (choice == QLatin1String("upTo")) {
        // Every episode of the series in play order, up to this one.
        QList<Episode> upTo;
        // The episode itself is included, as the test follows the append. With S1E1, S1E2, S2E1
        // and S2E2 loaded, choosing S2E1 marks the first three.
        for (const Episode &each : all) {
            upTo.append(each);
            if (sameEpisode(each, *episode))
                break;
        }
        markEpisodesWatched(*store, *series, upTo);
        return _marked(true);
    }
    return {};
}

// Three answers: undefined outside selection mode, else true or false.
QVariant SeriesMarks::pickState(const QString &episodeId) const
{
    if (!_picked)
        return {};
    return _picked->contains(episodeId);
}

void SeriesMarks::togglePicked(const QString &episodeId)
{
    if (!_picked)
        return;
    // remove() returns false when the id wasn't in the set, and that is the case in which it has
    // to be added.
    if (!_picked->remove(episodeId))
        _picked->insert(episodeId);
    Q_EMIT pickedChanged();
}

// Does nothing, and sends no signal, when the mode is already off.
void SeriesMarks::endPicking()
{
    if (!_picked)
        return;
    _picked.reset();
    Q_EMIT pickedChanged();
}

// An empty season counts as not picked, though the loop alone would answer true.
bool SeriesMarks::seasonAllPicked() const
{
    const QList<Episode> listed = _listed();
    if (!_picked || listed.isEmpty())
        return false;
    for (const Episode &episode : listed) {
        if (!_picked->contains(episode.id))
            return false;
    }
    return true;
}

void SeriesMarks::pickAll()
{
    const QList<Episode> listed = _listed();
    if (!_picked || listed.isEmpty())
        return;
    // Decided once before the loop, because the loop changes the set it depends on. With 4 of 10
    // picked the first call picks all 10 and the next takes them out; picks from other seasons
    // stay.
    const bool remove = seasonAllPicked();
    for (const Episode &episode : listed) {
        if (remove)
            _picked->remove(episode.id);
        else
            _picked->insert(episode.id);
    }
    Q_EMIT pickedChanged();
}

// With nothing picked it returns early and selection mode stays on. After a write the mode ends.
QString SeriesMarks::markPicked(bool watched)
{
    UserStore *store = AppState::instance().userStore();
    const SeriesPtr series = _page ? _page->seriesItem() : nullptr;
    if (!store || !series || !_picked || _picked->isEmpty())
        return {};
    // Collected by walking the page's episodes, because a QSet has no useful order. Picks from
    // every season are included, while ids the page no longer has drop out.
    QList<Episode> chosen;
    for (const Episode &episode : _page->episodes().episodes) {
        if (_picked->contains(episode.id))
            chosen.append(episode);
    }
    if (watched)
        markEpisodesWatched(*store, *series, chosen);
    else
        markEpisodesUnwatched(*store, chosen);
    endPicking();
    return _marked(watched);
}

bool SeriesMarks::back()
{
    if (!_picked)
        return false;
    endPicking();
    return true;
}

} // namespace zelvo
