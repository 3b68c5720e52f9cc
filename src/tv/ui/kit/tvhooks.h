#pragma once

#include "data/catalog/catalog.h"
#include "player/playqueue.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QQuickItem;

namespace zelvo {

// What a television page asks the player to play: the item (a channel,
// movie or series), for a series the episode and all episodes in play
// order, where to start, the movies around a movie as its queue, and the
// channels of the list a channel was chosen from.
struct TvPlayerRequest {
    ItemPtr item;
    std::optional<Episode> episode;
    QList<Episode> episodes;
    qint64 startMs = 0;
    std::optional<PlayQueue<VodQueueItem>> queue;
    ItemList channels;
};

// One title to download as a page asks for it: a movie, or an episode with
// its series as the item, and the label its result note names it by.
struct TvDownloadAsk {
    ItemPtr item;
    std::optional<Episode> episode;
    QString label;
};

// Where the television's pages reach the player and the downloads, set by
// those areas when the television starts. Unset, a page's Play and
// Download do nothing.
struct TvHooks {
    // Opens the player page over context and completes when it is closed.
    static std::function<QCoro::Task<void>(QQuickItem *context, TvPlayerRequest screen)> openPlayer;
    // Runs the download gate (unless gated), queues the titles and shows
    // the outcome.
    static std::function<QCoro::Task<void>(QQuickItem *context, QList<TvDownloadAsk> asks, bool gated)>
        startDownloads;
    // Pushes the page of that page-table name on context's navigator and
    // completes with its result when it goes; none at once when the name
    // has no page yet. The shell sets it (the kit cannot reach its
    // navigator); unset, nothing opens.
    static std::function<QCoro::Task<QVariant>(QQuickItem *context, QString page, QVariantMap properties)>
        pushPage;
};

} // namespace zelvo
