#include "tv/ui/titles/tvseriespage.h"

#include "data/sources/episodelist.h"
#include "data/sources/iptvsource.h"
#include "data/userstore/progress.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/userstore.h"
#include "features/ratings/titlehelpers.h"
#include "state/appstate.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "ui/kit/l10n.h"

#include <QQuickWindow>
#include <utility>

namespace zelvo {

namespace {

QString stateName(TvDownloadState state)
{
    switch (state) {
    case TvDownloadState::queued:
        return QStringLiteral("queued");
    case TvDownloadState::running:
        return QStringLiteral("running");
    case TvDownloadState::paused:
        return QStringLiteral("paused");
    case TvDownloadState::done:
        return QStringLiteral("done");
    case TvDownloadState::failed:
        return QStringLiteral("failed");
    }
    return {};
}

} // namespace

TvSeriesPage::TvSeriesPage(QObject *parent)
    : TvTitlePageBase(parent)
{
    // First: the views read the values anew on the signal.
    connect(this, &TvSeriesPage::stateChanged, this, [this] { _rows.reset(); });
    connect(this, &TvTitlePageBase::rebuilt, this, &TvSeriesPage::stateChanged);
    if (TvDownloadsAdapter *adapter = _adapter())
        connect(adapter, &TvDownloadsAdapter::changed, this, [this] { rebuild(); });
}

TvSeriesPage::~TvSeriesPage() = default;

void TvSeriesPage::setSeries(const QVariant &series)
{
    _seriesArg = series;
    _series = std::dynamic_pointer_cast<const Series>(tvTitleItemOf(series));
    emit seriesChanged();
    rebuild();
}

void TvSeriesPage::setEpisodeList(QQuickItem *list)
{
    if (_episodeList == list)
        return;
    _episodeList = list;
    emit episodeListChanged();
}

TvDownloadsAdapter *TvSeriesPage::_adapter() const
{
    return TvDownloadsAdapter::active();
}

QVariantMap TvSeriesPage::head() const
{
    if (!_series)
        return {};
    const QString genre = _genre.value_or(_series->genre.value_or(QString()));
    return {{QStringLiteral("title"), _series->title.isEmpty() ? _series->name : _series->title},
            {QStringLiteral("poster"), _series->cover.value_or(QString())},
            {QStringLiteral("meta"), tvDetailMeta(genre, _series->year, _series->rating)},
            {QStringLiteral("plot"), _plot.value_or(QString())}};
}

QString TvSeriesPage::stateLine() const
{
    if (_loading)
        return {};
    const L10nPtr l = L10n::active();
    if (_failed && !AppState::instance().source())
        return l->pick(QStringLiteral("Add an IPTV account first."), QStringLiteral("Önce bir IPTV hesabı ekleyin."));
    if (_failed)
        return l->pick(QStringLiteral("Couldn't load episodes"), QStringLiteral("Bölümler alınamadı"));
    if (_seasons.isEmpty())
        return l->pick(QStringLiteral("No episodes in this series"), QStringLiteral("Bu dizide bölüm yok"));
    return {};
}

bool TvSeriesPage::canRetry() const
{
    return !_loading && _failed && AppState::instance().source();
}

QVariantList TvSeriesPage::seasons() const
{
    QVariantList out;
    for (auto it = _seasons.cbegin(); it != _seasons.cend(); ++it)
        out.append(it.key());
    return out;
}

QVariantList TvSeriesPage::rows() const
{
    if (_rows)
        return *_rows;
    QVariantList &out = _rows.emplace();
    if (!_season || !_seasons.contains(*_season))
        return out;
    const L10nPtr l = L10n::active();
    const UserStore *s = store();
    const std::optional<SeriesPointer> pointer = s && _series ? s->seriesPointer(_series->seriesId) : std::nullopt;
    for (const Episode &episode : _seasons.value(*_season)) {
        const std::optional<Progress> progress = s ? s->progress(QStringLiteral("ep:") + episode.id) : std::nullopt;
        QVariantMap row{{QStringLiteral("id"), episode.id},
                        {QStringLiteral("code"), episodeCode(*l, episode)},
                        {QStringLiteral("title"), episodeTitle(*l, episode)},
                        {QStringLiteral("fraction"), progress ? progress->fraction() : 0.0},
                        {QStringLiteral("watched"), isWatchedProgress(progress)},
                        {QStringLiteral("current"), pointer && pointer->episodeId == episode.id}};
        if (const std::optional<TvDownload> d = _downloadOf(episode)) {
            row.insert(QStringLiteral("download"),
                       QVariantMap{{QStringLiteral("id"), d->id},
                                   {QStringLiteral("key"), d->key},
                                   {QStringLiteral("state"), stateName(d->state)},
                                   {QStringLiteral("progress"), d->progress}});
        }
        out.append(row);
    }
    return out;
}

QString TvSeriesPage::episodeCode(const AppLocalizations &l, const Episode &episode)
{
    return l.pick(QStringLiteral("S%1 E%2"), QStringLiteral("S%1 B%2")).arg(episode.season).arg(episode.number);
}

QString TvSeriesPage::episodeTitle(const AppLocalizations &l, const Episode &episode)
{
    if (!episode.title.isEmpty())
        return episode.title;
    return l.pick(QStringLiteral("Episode %1"), QStringLiteral("Bölüm %1")).arg(episode.number);
}

std::optional<EpisodeStart> TvSeriesPage::resumeTarget() const
{
    if (!_series)
        return std::nullopt;
    return seriesResumeTarget(_episodes, store(), _series->seriesId);
}

QString TvSeriesPage::mainText() const
{
    return mainText(*L10n::active());
}

QString TvSeriesPage::startText() const
{
    return startText(*L10n::active());
}

QString TvSeriesPage::mainText(const AppLocalizations &l) const
{
    if (_loading || _episodes.isEmpty())
        return {};
    const std::optional<EpisodeStart> target = resumeTarget();
    if (!target)
        return l.pick(QStringLiteral("Play first episode"), QStringLiteral("İlk bölümü oynat"));
    const QString action = target->start.count() > 0 ? l.pick(QStringLiteral("Resume"), QStringLiteral("Devam et"))
                                                     : l.pick(QStringLiteral("Play"), QStringLiteral("Oynat"));
    return action + QStringLiteral(" · ") + episodeCode(l, target->episode);
}

QString TvSeriesPage::startText(const AppLocalizations &l) const
{
    if (_loading || _episodes.isEmpty())
        return {};
    const std::optional<EpisodeStart> target = resumeTarget();
    if (!target || target->start.count() <= 0)
        return {};
    return l.pick(QStringLiteral("Play episode from start"), QStringLiteral("Bölümü baştan oynat"));
}

void TvSeriesPage::retry()
{
    _loading = true;
    _failed = false;
    rebuild();
    load();
}

void TvSeriesPage::setUp()
{
    load();
    // Own ratings set on other devices come in while the page is shown.
    if (RatingService *ratings = RatingService::instance())
        ratings->pull();
}

QCoro::Task<void> TvSeriesPage::load()
{
    return _load(QPointer<TvSeriesPage>(this), ++_generation);
}

QCoro::Task<void> TvSeriesPage::_load(QPointer<TvSeriesPage> self, quint64 generation)
{
    AppState &state = AppState::instance();
    IptvSource *source = state.source();
    const SeriesPtr series = self->_series;
    if (!source || !series) {
        self->_loading = false;
        self->_failed = true;
        self->rebuild();
        co_return;
    }
    self->_seasons.clear();
    const QPointer<UserStore> store = self->store();
    bool failed = false;
    try {
        QCoro::Task<QJsonObject> asking = source->seriesInfo(series->seriesId);
        QJsonObject answer = co_await asking;
        if (!self || self->_generation != generation)
            co_return;
        const QJsonValue info = answer.value(QStringLiteral("info"));
        if (info.isObject()) {
            const QJsonObject object = info.toObject();
            self->_plot = tvInfoText(object, QStringLiteral("plot"));
            if (!self->_plot)
                self->_plot = tvInfoText(object, QStringLiteral("description"));
            self->_genre = tvInfoText(object, QStringLiteral("genre"));
            self->_imdbId = imdbIdFromInfo(object);
            self->_nativeTitle = tvInfoText(object, QStringLiteral("o_name"));
        }
        QCoro::Task<QList<Episode>> reading = parseEpisodesOf(std::exchange(answer, {}));
        QList<Episode> episodes = co_await reading;
        if (!self || self->_generation != generation)
            co_return;
        QMap<int, QList<Episode>> seasons;
        QStringList ids;
        for (const Episode &episode : std::as_const(episodes)) {
            seasons[episode.season].append(episode);
            ids.append(episode.id);
        }
        // Only the store the page was made for learns the episodes: the
        // account may have changed meanwhile.
        if (store && store == state.userStore())
            store->rememberSeriesEpisodes(series->seriesId, ids);
        self->_episodes = std::move(episodes);
        self->_seasons = std::move(seasons);
        const std::optional<SeriesPointer> pointer = store ? store->seriesPointer(series->seriesId) : std::nullopt;
        self->_followed = pointer ? std::optional<QString>(pointer->episodeId) : std::nullopt;
        if (pointer && self->_seasons.contains(pointer->season))
            self->_season = pointer->season;
        else if (!self->_seasons.isEmpty())
            self->_season = self->_seasons.firstKey();
        else
            self->_season = std::nullopt;
    } catch (...) {
        failed = true;
    }
    if (!self || self->_generation != generation)
        co_return;
    self->_failed = failed;
    self->_loading = false;
    self->rebuild();
}

void TvSeriesPage::pickSeason(int season)
{
    if (!_seasons.contains(season))
        return;
    _season = season;
    _picked = true;
    rebuild();
}

bool TvSeriesPage::_listHasFocus() const
{
    if (!_episodeList || !_episodeList->window())
        return false;
    QQuickItem *focused = _episodeList->window()->activeFocusItem();
    return focused && _episodeList->isAncestorOf(focused);
}

void TvSeriesPage::followPointer(bool force)
{
    if (_loading)
        return;
    const UserStore *s = store();
    const std::optional<SeriesPointer> pointer = s && _series ? s->seriesPointer(_series->seriesId) : std::nullopt;
    const std::optional<QString> id = pointer ? std::optional<QString>(pointer->episodeId) : std::nullopt;
    if (!force && (id == _followed || _picked || _listHasFocus()))
        return;
    _followed = id;
    if (force)
        _picked = false;
    if (pointer && _seasons.contains(pointer->season))
        _season = pointer->season;
}

void TvSeriesPage::onUserData()
{
    if (!_playing)
        followPointer(false);
    TvTitlePageBase::onUserData();
}

std::optional<Episode> TvSeriesPage::_episode(const QString &id) const
{
    for (const Episode &episode : _episodes) {
        if (episode.id == id)
            return episode;
    }
    return std::nullopt;
}

QCoro::Task<void> TvSeriesPage::play(QQuickItem *context, Episode episode, std::optional<qint64> startMs)
{
    QPointer<TvSeriesPage> self(this);
    const std::optional<int> before = _season;
    const bool listHadFocus = _listHasFocus();
    _playing = true;
    qint64 start = startMs.value_or(0);
    if (!startMs && store()) {
        const std::optional<Progress> progress = store()->progress(QStringLiteral("ep:") + episode.id);
        if (tvResumable(progress))
            start = progress->positionMs;
    }
    TvPlayerRequest screen;
    screen.item = _series;
    screen.episode = episode;
    screen.episodes = _episodes;
    screen.startMs = start;
    co_await openPage(context, std::move(screen));
    if (!self)
        co_return;
    _playing = false;
    followPointer(true);
    rebuild();
    if (listHadFocus && _season && _season != before)
        emit chipFocusWanted(*_season);
}

void TvSeriesPage::playEpisode(QQuickItem *context, const QString &episodeId)
{
    if (const std::optional<Episode> episode = _episode(episodeId))
        play(context, *episode);
}

void TvSeriesPage::playMain(QQuickItem *context)
{
    if (_episodes.isEmpty())
        return;
    if (const std::optional<EpisodeStart> target = resumeTarget())
        play(context, target->episode, target->start.count());
    else
        play(context, _episodes.first());
}

void TvSeriesPage::playFromStart(QQuickItem *context)
{
    if (const std::optional<EpisodeStart> target = resumeTarget())
        play(context, target->episode, 0);
}

} // namespace zelvo
