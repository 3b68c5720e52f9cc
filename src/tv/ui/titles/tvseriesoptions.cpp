// The series page's long-press options: watched marks of an episode, a
// season and the series, and the downloads of an episode and a season.
#include "tv/ui/titles/tvseriespage.h"

#include "data/userstore/userstore.h"
#include "player/playqueue.h"
#include "state/appstate.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/ui/kit/dialogs/tvconfirm.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "ui/kit/cards/watchmarkrules.h"
#include "ui/kit/l10n.h"

#include <algorithm>

namespace zelvo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kBarMs = 2000;

QString seriesKeyOf(const Series &series)
{
    return QStringLiteral("series:") + QString::number(series.seriesId);
}

bool watched(const UserStore &store, const Episode &episode)
{
    return store.isWatched(QStringLiteral("ep:") + episode.id);
}

} // namespace

std::optional<TvDownload> TvSeriesPage::_downloadOf(const Episode &episode) const
{
    TvDownloadsAdapter *adapter = _adapter();
    const std::optional<Profile> &account = AppState::instance().profile();
    if (!adapter || !account || !store())
        return std::nullopt;
    return adapter->itemFor(account->id(), QStringLiteral("ep:") + episode.id);
}

QList<Episode> TvSeriesPage::notDownloaded(int season) const
{
    QList<Episode> out;
    for (const Episode &episode : _seasons.value(season)) {
        if (!_downloadOf(episode))
            out.append(episode);
    }
    return out;
}

TvDownloadAsk TvSeriesPage::downloadRequest(const AppLocalizations &l, const Episode &episode) const
{
    return {_series, episode, episodeCode(l, episode) + QStringLiteral(" · ") + episodeTitle(l, episode)};
}

QList<TvOption> TvSeriesPage::downloadOptions(const AppLocalizations &l, const std::optional<Episode> &episode,
                                              std::optional<int> season) const
{
    QList<TvOption> options;
    if (!_adapter() || !store() || !AppState::instance().profile())
        return options;
    const std::optional<TvDownload> d = episode ? _downloadOf(*episode) : std::nullopt;
    if (episode) {
        if (!d) {
            options.append({QStringLiteral("download"), QStringLiteral("dl"), l.pick(u"Download"_s, u"İndir"_s)});
        } else {
            const bool active = d->state == TvDownloadState::queued || d->state == TvDownloadState::running;
            if (d->state == TvDownloadState::paused)
                options.append(
                    {QStringLiteral("play"), QStringLiteral("dlResume"), l.pick(u"Resume"_s, u"Devam ettir"_s)});
            else if (active)
                options.append({QStringLiteral("pause"), QStringLiteral("dlPause"), l.pick(u"Pause"_s, u"Duraklat"_s)});
            if (active || d->state == TvDownloadState::paused)
                options.append({QStringLiteral("close"), QStringLiteral("dlCancel"),
                                l.pick(u"Cancel download"_s, u"İndirmeyi iptal et"_s)});
            else
                options.append({QStringLiteral("delete"), QStringLiteral("dlDelete"),
                                l.pick(u"Delete download"_s, u"İndirileni sil"_s)});
        }
    }
    if (season) {
        const QList<Episode> missing = notDownloaded(*season);
        // "Download" already stands for a season whose only missing
        // episode is this one.
        const bool onlyThis = episode && !d && missing.size() == 1 && missing.first().id == episode->id;
        if (!missing.isEmpty() && !onlyThis)
            options.append({QStringLiteral("download_for_offline"), QStringLiteral("dlSeason"),
                            l.pick(u"Download season %1"_s, u"%1. sezonu indir"_s).arg(*season)});
    }
    if (d)
        options.append({QStringLiteral("downloading"), QStringLiteral("dlList"),
                        l.pick(u"Show downloads"_s, u"İndirilenleri göster"_s)});
    return options;
}

QList<TvOption> TvSeriesPage::watchedOptions(const AppLocalizations &l, const std::optional<Episode> &episode,
                                             std::optional<int> season) const
{
    QList<TvOption> options;
    const UserStore *s = store();
    if (!s || !_series)
        return options;
    const std::optional<int> at = season ? season : _season;
    const QList<Episode> inSeason = at ? _seasons.value(*at) : QList<Episode>{};
    const bool seasonOptions = _seasons.size() >= 2 && at;
    const auto isWatched = [s](const Episode &e) { return watched(*s, e); };
    if (episode) {
        if (isWatched(*episode))
            options.append({QStringLiteral("remove_done"), QStringLiteral("epOff"),
                            l.pick(u"Mark as unwatched"_s, u"İzlenmedi olarak işaretle"_s)});
        else
            options.append({QStringLiteral("check_circle"), QStringLiteral("epOn"),
                            l.pick(u"Mark as watched"_s, u"İzlendi olarak işaretle"_s)});
        // Every episode of the series in play order up to this one.
        options.append({QStringLiteral("playlist_add_check"), QStringLiteral("upToOn"),
                        l.pick(u"Mark watched up to here"_s, u"Buraya kadar izlendi olarak işaretle"_s)});
    }
    if (seasonOptions) {
        if (!std::all_of(inSeason.cbegin(), inSeason.cend(), isWatched))
            options.append({QStringLiteral("done_all"), QStringLiteral("seasonOn"),
                            l.pick(u"Mark season %1 as watched"_s, u"%1. sezonu izlendi olarak işaretle"_s).arg(*at)});
        if (std::any_of(inSeason.cbegin(), inSeason.cend(), isWatched))
            options.append(
                {QStringLiteral("remove_done"), QStringLiteral("seasonOff"),
                 l.pick(u"Mark season %1 as unwatched"_s, u"%1. sezonu izlenmedi olarak işaretle"_s).arg(*at)});
    }
    if (!std::all_of(_episodes.cbegin(), _episodes.cend(), isWatched))
        options.append({QStringLiteral("done_all"), QStringLiteral("allOn"),
                        l.pick(u"Mark all as watched"_s, u"Tümünü izlendi olarak işaretle"_s)});
    if (std::any_of(_episodes.cbegin(), _episodes.cend(), isWatched)
        || s->watchedEpisodeCount(seriesKeyOf(*_series)) > 0)
        options.append({QStringLiteral("remove_done"), QStringLiteral("allOff"),
                        l.pick(u"Mark all as unwatched"_s, u"Tümünü izlenmedi olarak işaretle"_s)});
    if (episode || season)
        options.append(downloadOptions(l, episode, at));
    else
        options.append(downloadOptions(l, episode, std::nullopt));
    return options;
}

QString TvSeriesPage::optionsTitle(const AppLocalizations &l, const std::optional<Episode> &episode) const
{
    if (!episode)
        return _series ? _series->title : QString();
    return episodeCode(l, *episode) + QStringLiteral(" · ") + episodeTitle(l, *episode);
}

bool TvSeriesPage::markPick(const AppLocalizations &l, const QString &id, const std::optional<Episode> &episode,
                            std::optional<int> season)
{
    UserStore *s = store();
    if (!s || !_series)
        return false;
    const std::optional<int> at = season ? season : _season;
    const QList<Episode> inSeason = at ? _seasons.value(*at) : QList<Episode>{};
    if (id == u"epOn" && episode) {
        markEpisodesWatched(*s, *_series, {*episode});
    } else if (id == u"epOff" && episode) {
        markEpisodesUnwatched(*s, {*episode});
    } else if (id == u"upToOn" && episode) {
        QStringList ids;
        for (const Episode &e : std::as_const(_episodes))
            ids.append(e.id);
        const QStringList run = videosUpTo<QString>(ids, episode->id, [](const QString &) { return true; });
        QList<Episode> marks;
        for (const Episode &e : std::as_const(_episodes)) {
            if (run.contains(e.id))
                marks.append(e);
        }
        markEpisodesWatched(*s, *_series, marks);
    } else if (id == u"seasonOn") {
        markEpisodesWatched(*s, *_series, inSeason);
    } else if (id == u"seasonOff") {
        markEpisodesUnwatched(*s, inSeason);
    } else if (id == u"allOn") {
        markEpisodesWatched(*s, *_series, _episodes);
    } else if (id == u"allOff") {
        QStringList ids;
        for (const Episode &e : std::as_const(_episodes))
            ids.append(e.id);
        s->markSeriesUnwatched(seriesKeyOf(*_series), ids);
    } else {
        return false;
    }
    TvMessenger::instance().show(id.endsWith(u"On") ? l.pick(u"Marked as watched"_s, u"İzlendi olarak işaretlendi"_s)
                                                    : l.pick(u"Marked as unwatched"_s, u"İzlenmedi olarak işaretlendi"_s),
                                 kBarMs);
    return true;
}

QCoro::Task<void> TvSeriesPage::openOptions(QQuickItem *context, std::optional<Episode> episode,
                                            std::optional<int> season)
{
    QPointer<TvSeriesPage> self(this);
    const QPointer<UserStore> opened = store();
    if (!opened)
        co_return;
    const L10nPtr l = L10n::active();
    const std::optional<QString> chosen =
        co_await showTvOptions(context, optionsTitle(*l, episode), watchedOptions(*l, episode, season));
    // The account may have closed or changed while the dialog was open.
    if (!chosen || !self || !opened || opened != self->store() || opened != AppState::instance().userStore())
        co_return;
    if (chosen->startsWith(QLatin1String("dl")))
        co_await self->downloadPick(context, *chosen, episode, season ? season : self->_season);
    else
        self->markPick(*l, *chosen, episode, season);
}

void TvSeriesPage::episodeOptions(QQuickItem *context, const QString &episodeId)
{
    if (const std::optional<Episode> episode = _episode(episodeId))
        openOptions(context, episode, std::nullopt);
}

void TvSeriesPage::seasonOptions(QQuickItem *context, int season)
{
    openOptions(context, std::nullopt, season);
}

void TvSeriesPage::seriesOptions(QQuickItem *context)
{
    openOptions(context, std::nullopt, std::nullopt);
}

namespace {

enum class DownloadPick { none, episode, season, pause, resume, cancel, remove, list };

DownloadPick downloadPickOf(const QString &id)
{
    static const QHash<QString, DownloadPick> picks{
        {QStringLiteral("dl"), DownloadPick::episode},       {QStringLiteral("dlSeason"), DownloadPick::season},
        {QStringLiteral("dlPause"), DownloadPick::pause},    {QStringLiteral("dlResume"), DownloadPick::resume},
        {QStringLiteral("dlCancel"), DownloadPick::cancel},  {QStringLiteral("dlDelete"), DownloadPick::remove},
        {QStringLiteral("dlList"), DownloadPick::list}};
    return picks.value(id, DownloadPick::none);
}

struct DeleteQuestion {
    QString message, no, yes;
    TvConfirmOptions options;
};

DeleteQuestion deleteQuestion(const AppLocalizations &l)
{
    DeleteQuestion q;
    q.message = l.pick(u"You can download it again later."_s, u"Daha sonra yeniden indirebilirsiniz."_s);
    q.no = l.pick(u"Cancel"_s, u"Vazgeç"_s);
    q.yes = l.pick(u"Delete"_s, u"Sil"_s);
    q.options.title = l.pick(u"Delete download?"_s, u"İndirme silinsin mi?"_s);
    return q;
}

} // namespace

QCoro::Task<void> TvSeriesPage::downloadPick(QQuickItem *context, QString id, std::optional<Episode> episode,
                                             std::optional<int> season)
{
    const QPointer<TvDownloadsAdapter> adapter = _adapter();
    if (!adapter || !store())
        co_return;
    const L10nPtr l = L10n::active();
    const std::optional<TvDownload> d = episode ? _downloadOf(*episode) : std::nullopt;
    QList<TvDownloadAsk> asks;
    switch (downloadPickOf(id)) {
    case DownloadPick::episode:
        if (episode)
            asks.append(downloadRequest(*l, *episode));
        break;
    case DownloadPick::season:
        if (season) {
            for (const Episode &e : notDownloaded(*season))
                asks.append(downloadRequest(*l, e));
        }
        break;
    case DownloadPick::pause:
        if (d)
            co_await adapter->pause(d->id);
        co_return;
    case DownloadPick::resume:
        if (d)
            co_await adapter->resume(d->id);
        co_return;
    case DownloadPick::cancel:
        if (d)
            co_await adapter->remove(d->id);
        co_return;
    case DownloadPick::remove:
        if (d) {
            const DeleteQuestion q = deleteQuestion(*l);
            const bool yes = co_await showTvConfirm(context, q.message, q.no, q.yes, q.options);
            if (yes && adapter)
                co_await adapter->remove(d->id);
        }
        co_return;
    case DownloadPick::list:
        if (TvHooks::pushPage)
            co_await TvHooks::pushPage(context, QStringLiteral("TvDownloadsScreen"), {});
        co_return;
    case DownloadPick::none:
        co_return;
    }
    if (!asks.isEmpty() && TvHooks::startDownloads)
        co_await TvHooks::startDownloads(context, std::move(asks), false);
}

} // namespace zelvo
