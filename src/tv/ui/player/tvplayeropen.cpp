#include "tv/ui/player/tvplayeropen.h"

#include "data/userstore/userstore.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "player/slots/tvvideo.h"
#include "state/appstate.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/ui/player/tvplayerscreen.h"

#include <QPointer>
#include <QVariant>

#include <cmath>

namespace zelvo {

QCoro::Task<void> tvOpenPlayer(QQuickItem *context, TvPlayerRequest request)
{
    if (!TvHooks::pushPage)
        co_return;
    QCoro::Task<QVariant> pushed = TvHooks::pushPage(
        context, QStringLiteral("TvPlayerScreen"), {{QStringLiteral("request"), QVariant::fromValue(request)}});
    co_await pushed;
}

void installTvPlayer()
{
    TvHooks::openPlayer = &tvOpenPlayer;
}

LiveVariant tvPreferredVariant(const Channel &channel)
{
    if (UserStore *store = AppState::instance().userStore()) {
        if (const std::optional<QString> label = store->preferredQuality(QStringLiteral("live:") + channel.id)) {
            for (const LiveVariant &variant : channel.variants) {
                if (variant.label == *label)
                    return variant;
            }
        }
    }
    if (channel.variants.isEmpty())
        return LiveVariant{};
    const LiveVariant *best = &channel.variants.first();
    for (const LiveVariant &variant : channel.variants) {
        if (variant.rank > best->rank)
            best = &variant;
    }
    return *best;
}

std::optional<QString> tvLocalCopy(const ItemPtr &item, const std::optional<Episode> &episode)
{
    TvDownloadsAdapter *downloads = TvDownloadsAdapter::active();
    const std::optional<Profile> &profile = AppState::instance().profile();
    if (!downloads || !profile || !item)
        return std::nullopt;
    return downloads->localPath(profile->id(), episode ? QStringLiteral("ep:") + episode->id : item->key);
}

QString tvEpisodeLabel(const Episode &episode)
{
    return QStringLiteral("S%1 · B%2").arg(episode.season, 2, 10, QLatin1Char('0')).arg(episode.number);
}

void tvSaveProgressOf(UserStore *store, bool isFile, const std::optional<QString> &resumeKey, const ItemPtr &item,
                      const std::optional<Episode> &episode, qint64 positionMs, qint64 durationMs)
{
    if (isFile) {
        if (resumeKey)
            TvMediaResume::instance().save(*resumeKey, std::chrono::milliseconds(positionMs),
                                           std::chrono::milliseconds(durationMs));
        return;
    }
    if (!store || !item)
        return;
    if (episode)
        store->saveEpisodeProgress(item->key, episode->id, positionMs, durationMs);
    else
        store->saveProgress(item->key, positionMs, durationMs);
}

std::function<void(TvVideo *)> tvProgressSaver(std::optional<Episode> episode, bool isFile, ItemPtr item, bool isLive,
                                               std::optional<QString> resumeKey)
{
    if (isLive)
        return [](TvVideo *) {};
    QPointer<UserStore> store(AppState::instance().userStore());
    return [episode = std::move(episode), isFile, item = std::move(item), resumeKey = std::move(resumeKey),
            store](TvVideo *video) {
        if (!video)
            return;
        auto ms = [](std::optional<double> s) { return s ? qint64(std::llround(*s * 1000.0)) : qint64(0); };
        const qint64 duration = ms(video->duration());
        const qint64 position = video->completed() ? duration : ms(video->position());
        if (position <= 0 || duration <= 0)
            return;
        tvSaveProgressOf(store, isFile, resumeKey, item, episode, position, duration);
    };
}

} // namespace zelvo
