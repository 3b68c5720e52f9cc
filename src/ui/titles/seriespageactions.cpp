// The series page's actions: the information panel's texts, the play and
// resume choices, the season download, the watch history, the favourite
// and the follow bell.
#include "ui/titles/seriespage.h"

#include "core/log.h"
#include "data/formatting.h"
#include "data/settings/settingsstore.h"
#include "features/follow/followservice.h"
#include "data/userstore/userstore.h"
#include "features/ratings/titlehelpers.h"
#include "state/appstate.h"
#include "features/downloads/downloadservice.h"
#include "ui/downloads/offlinerequest.h"
#include "ui/kit/l10n.h"
#include "ui/titles/titlefields.h"

#include <QJsonArray>

namespace zelvo {

namespace {

// The season and the number are filled in by position: season 2, number 5 reads "S2 E5", or "S2
// B5" in Turkish.
QString episodeLabel(const AppLocalizations &l, const Episode &episode)
{
    return l.pick(QStringLiteral("S%1 E%2"), QStringLiteral("S%1 B%2")).arg(episode.season).arg(episode.number);
}

// The store keeps an episode's state under "ep:" plus its id. resumeTarget() and resumeOffer()
// read progress with the same prefix, so a change to the key here has to be made there too.
bool watched(const UserStore &store, const Episode &episode)
{
    return store.isWatched(QStringLiteral("ep:") + episode.id);
}

// One episode as a plain map for playArgs(). A missing image or plot becomes an empty text, so the
// reader finds the same keys for every episode.
QVariantMap episodeMap(const Episode &episode)
{
    return {{QStringLiteral("id"), episode.id},
            {QStringLiteral("season"), episode.season},
            {QStringLiteral("number"), episode.number},
            {QStringLiteral("title"), episode.title},
            {QStringLiteral("extension"), episode.extension},
            {QStringLiteral("image"), episode.image.value_or(QString())},
            {QStringLiteral("plot"), episode.plot.value_or(QString())},
            {QStringLiteral("durationSecs"), episode.durationSecs}};
}

} // namespace

// Works through the choices in order: the pointer's episode, then what follows it, then the first
// unwatched episode of the list. No result makes actionRow() fall back to "Play first episode".
std::optional<SeriesPage::Target> SeriesPage::resumeTarget() const
{
    const QList<Episode> &all = _episodes.episodes;
    const UserStore *store = AppState::instance().userStore();
    if (all.isEmpty() || !store || !_series)
        return std::nullopt;
    const std::optional<SeriesPointer> pointer = _pointer();
    qsizetype at = -1;
    // Without a pointer the loop does not run at all. Then, as with a pointer whose episode is no
    // longer in the list, `at` stays -1 and the scan at the end decides.
    for (qsizetype i = 0; pointer && i < all.size(); ++i) {
        if (all.at(i).id == pointer->episodeId)
            at = i;
    }
    if (at >= 0) {
        const Episode &episode = all.at(at);
        const std::optional<Progress> progress = store->progress(QStringLiteral("ep:") + episode.id);
        // The saved position is asked before the watched mark, so an episode that was watched
        // before and is now being seen again is still resumed.
        if (progress && progress->resumable())
            return Target{episode, progress->positionMs};
        if (!watched(*store, episode))
            return Target{episode, 0};
        // The search starts behind the pointer, so an unwatched episode that the user skipped
        // earlier is not brought back.
        for (qsizetype i = at + 1; i < all.size(); ++i) {
            if (!watched(*store, all.at(i)))
                return Target{all.at(i), 0};
        }
        // Everything behind the pointer is watched, so the next episode is offered again, held
        // inside the list. With 10 episodes, index 3 leads to 4, while index 9 gives min(10, 9)
        // and stays at 9.
        return Target{all.at(std::min(at + 1, all.size() - 1)), 0};
    }
    // No usable pointer. With the first two episodes watched this gives the third. If the very
    // first is unwatched the answer is none, because that start is the fallback of actionRow()
    // anyway; a fully watched series ends with none as well.
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!watched(*store, all.at(i)))
            return i == 0 ? std::nullopt : std::optional<Target>(Target{all.at(i), 0});
    }
    return std::nullopt;
}

// Poster, genre, rating, plot and cast prefer the loaded information and fall back to the
// catalogue's series. The map is therefore already usable while the information is empty, for
// instance before a load has finished.
QVariantMap SeriesPage::head() const
{
    if (!_series)
        return {};
    const L10nPtr l = L10n::active();
    const QJsonObject &info = _episodes.info;
    const UserStore *store = AppState::instance().userStore();
    QString backdrop;
    // toArray() yields an empty array for a missing key or a value of another kind, and the check
    // keeps first() from being called on it.
    const QJsonArray paths = info.value(QLatin1String("backdrop_path")).toArray();
    if (!paths.isEmpty())
        backdrop = paths.first().toString().trimmed();
    const QString cover = infoText(info, "cover");
    const QString plot = infoText(info, "plot");
    const QString genre = infoText(info, "genre");
    const QString cast = castList(!infoText(info, "cast").isEmpty() ? infoText(info, "cast") : _series->cast.value_or(QString()));
    bool numeric = false;
    const double infoRating = infoText(info, "rating").toDouble(&numeric);
    const int seasons = int(_episodes.seasons.size());
    // Only English has a separate form for one season; Turkish keeps the same noun after any
    // number. The no-break space holds the number and its word together on one line.
    const QString seasonsText = seasons == 1 && !l->isTurkish()
                                    ? QStringLiteral("1\u00A0season")
                                    : l->pick(QStringLiteral("%1\u00A0seasons"), QStringLiteral("%1\u00A0sezon")).arg(seasons);
    // The meta list always has three places, and an unknown year or genre leaves its place empty.
    // metaTexts() is the helper that removes such blanks.
    return {
        {QStringLiteral("title"), _series->title},
        {QStringLiteral("poster"), !cover.isEmpty() ? cover : _series->cover.value_or(QString())},
        {QStringLiteral("backdrop"), backdrop},
        {QStringLiteral("meta"), QStringList{_series->year ? QString::number(*_series->year) : QString(),
                                             !genre.isEmpty() ? genre : _series->genre.value_or(QString()),
                                             seasonsText}},
        {QStringLiteral("rating"), numeric ? infoRating : _series->rating},
        {QStringLiteral("plot"), !plot.isEmpty() ? plot : _series->plot.value_or(QString()).trimmed()},
        {QStringLiteral("cast"), cast.isEmpty() ? QString()
                                                : l->pick(QStringLiteral("Cast: "), QStringLiteral("Oyuncular: ")) + cast},
        {QStringLiteral("imdbId"), imdbIdFromInfo(info).value_or(QString())},
        {QStringLiteral("originalTitle"), infoText(info, "o_name")},
        {QStringLiteral("hasStore"), store != nullptr},
        {QStringLiteral("favorite"), store && store->isFavorite(_series->key)},
        {QStringLiteral("following"), store && store->isFollowingSeries(_series->seriesId)},
    };
}

// Combines the choice of resumeTarget() with the texts of the buttons. Both branches fill the same
// keys, so the page need not know which of them was taken.
QVariantMap SeriesPage::actionRow() const
{
    if (_episodes.episodes.isEmpty() || !_series)
        return {};
    const L10nPtr l = L10n::active();
    const UserStore *store = AppState::instance().userStore();
    const std::optional<Target> target = resumeTarget();
    // Deleting the history depends on the stored pointer alone, not on whether a target was found.
    QVariantMap row{{QStringLiteral("download"), store != nullptr},
                    {QStringLiteral("deleteHistory"), store && store->seriesPointer(_series->seriesId).has_value()}};
    // Reached without a store, with nothing watched, or with everything watched and no usable
    // pointer. first() is valid because an empty list has already returned above.
    if (!target) {
        row.insert(QStringLiteral("play"), l->pick(QStringLiteral("Play first episode"), QStringLiteral("İlk bölümü oynat")));
        row.insert(QStringLiteral("episodeId"), _episodes.episodes.first().id);
        row.insert(QStringLiteral("startMs"), 0.0);
        row.insert(QStringLiteral("fromStart"), false);
        return row;
    }
    // A start above 0 means a resume, and the same test decides whether "fromStart" is offered.
    // Season 1, episode 3 saved at 65000 ms reads "Resume · S1 E3"; at 0 it reads "Play · S1 E3"
    // with no second choice.
    const QString verb = target->startMs > 0 ? l->pick(QStringLiteral("Resume"), QStringLiteral("Devam et"))
                                             : l->pick(QStringLiteral("Play"), QStringLiteral("Oynat"));
    row.insert(QStringLiteral("play"), verb + QStringLiteral(" · ") + episodeLabel(*l, target->episode));
    row.insert(QStringLiteral("episodeId"), target->episode.id);
    row.insert(QStringLiteral("startMs"), double(target->startMs));
    row.insert(QStringLiteral("fromStart"), target->startMs > 0);
    return row;
}

QVariantMap SeriesPage::resumeOffer(const QString &episodeId) const
{
    const UserStore *store = AppState::instance().userStore();
    const std::optional<Progress> progress = store ? store->progress(QStringLiteral("ep:") + episodeId) : std::nullopt;
    if (!progress || !progress->resumable())
        return {};
    const L10nPtr l = L10n::active();
    // The position is kept in milliseconds but formatted from seconds: 90500 ms is passed on as
    // 90.5.
    return {{QStringLiteral("startMs"), double(progress->positionMs)},
            {QStringLiteral("label"), l->pick(QStringLiteral("Resume (%1)"), QStringLiteral("Devam et (%1)"))
                                          .arg(formatDuration(progress->positionMs / 1000.0))}};
}

// Hands over the episodes of all seasons, not just the shown one. An id that is not among them
// gives an empty map, so the caller has to check for that before opening the player.
QVariantMap SeriesPage::playArgs(const QString &episodeId, double startMs) const
{
    if (!_series)
        return {};
    QVariantList episodes;
    bool found = false;
    for (const Episode &episode : _episodes.episodes) {
        episodes.append(episodeMap(episode));
        // The loop goes on after a match because it also collects the complete list.
        found = found || episode.id == episodeId;
    }
    if (!found)
        return {};
    return {{QStringLiteral("item"), _series->key},
            {QStringLiteral("episode"), episodeId},
            {QStringLiteral("episodes"), episodes},
            {QStringLiteral("startMs"), startMs}};
}

// The panel folds even without an account or a series; in that case the choice lasts only as long
// as this page object.
void SeriesPage::toggleCollapsed()
{
    _collapsed = !_collapsed;
    if (UserStore *store = AppState::instance().userStore(); store && _series)
        store->setSeriesInfoCollapsed(_series->seriesId, _collapsed);
    Q_EMIT collapsedChanged();
}

void SeriesPage::toggleFavorite()
{
    if (UserStore *store = AppState::instance().userStore(); store && _series)
        store->toggleFavorite(_series->key);
}

void SeriesPage::toggleFollow()
{
    UserStore *store = AppState::instance().userStore();
    if (!store || !_series)
        return;
    if (store->isFollowingSeries(_series->seriesId)) {
        FollowService::instance().unfollowSeries(_series->seriesId);
        Q_EMIT toast(L10n::active()->pick(QStringLiteral("Unfollowed"), QStringLiteral("Takip bırakıldı")));
        return;
    }
    // The returned task is dropped on purpose of the flow here: a QCoro coroutine starts at once
    // and runs on without its task object.
    _follow(QPointer<SeriesPage>(this), _series);
}

// Static, with a guarded pointer, because the page can be destroyed while the service is awaited.
// The series is taken by value, so the coroutine's own copy keeps it alive across the wait.
QCoro::Task<void> SeriesPage::_follow(QPointer<SeriesPage> self, SeriesPtr series)
{
    QCoro::Task<void> following = FollowService::instance().followSeries(series);
    co_await following;
    // The page must be checked after the wait, not before it; a page that has gone gets no toast,
    // though the follow itself has been carried out.
    if (self)
        Q_EMIT self->toast(L10n::active()->pick(QStringLiteral("We'll let you know when a new episode is added"),
                                                QStringLiteral("Yeni bölüm eklenince haber vereceğiz")));
}

// The episode ids go along with the series key because progress and watched marks are kept per
// episode.
void SeriesPage::forgetHistory()
{
    UserStore *store = AppState::instance().userStore();
    if (store && _series)
        store->forgetItem(_series->key, _episodes.ids());
}

// The count is of newly queued episodes, not of the season: 10 episodes with 7 already present are
// reported as 3.
QString SeriesPage::downloadToast(const AppLocalizations &l, int count)
{
    if (count == 0)
        return l.pick(QStringLiteral("All episodes of this season are already downloaded or queued."),
                      QStringLiteral("Bu sezonun tüm bölümleri zaten indirildi ya da sırada."));
    if (count == 1 && !l.isTurkish())
        return QStringLiteral("1 episode added to the download queue.");
    return l.pick(QStringLiteral("%1 episodes added to the download queue."),
                  QStringLiteral("%1 bölüm indirme kuyruğuna eklendi."))
        .arg(count);
}

// Returns the text to show. It is empty when nothing could be tried (no shown season, series,
// profile or store), which differs from the text for a season that had nothing left to queue.
QString SeriesPage::downloadSeason()
{
    AppState &state = AppState::instance();
    const QList<Episode> *season = _season ? _episodes.season(*_season) : nullptr;
    if (!season || !_series || !state.profile() || !state.userStore())
        return {};
    const L10nPtr l = L10n::active();
    int queued = 0;
    for (const Episode &episode : *season) {
        DownloadRequest request = offlineRequest(*l, *state.catalog(), *_series, episode, state.profile()->id());
        // Set after the request is built, so the series title takes the place of any title filled
        // in there.
        request.title = _series->title;
        // Only requests that the service accepts are counted, which is what lets the toast tell
        // "already queued" from "added".
        if (DownloadService::instance().enqueue(request))
            ++queued;
    }
    return downloadToast(*l, queued);
}

} // namespace zelvo
