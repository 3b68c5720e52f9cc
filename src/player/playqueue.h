#pragma once

#include "data/catalog/catalog.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelvo {

// What plays in a row on a player screen: an ordered list and the position
// of the one playing now (-1: none). A queue is a value: moving forward or
// back gives a new queue over the same, never changed, list. Items are
// compared with ==, so handles (shared pointers) compare by identity.
template<typename T>
struct PlayQueue {
    using Test = std::function<bool(const T &)>;

    QList<T> items;
    int index = -1;

    // A queue positioned at the first item that passes test, or at -1.
    static PlayQueue at(QList<T> items, const Test &test)
    {
        PlayQueue queue{std::move(items), -1};
        for (qsizetype i = 0; i < queue.items.size(); ++i) {
            if (test(queue.items.at(i))) {
                queue.index = int(i);
                break;
            }
        }
        return queue;
    }

    // The item at the index; none outside the list.
    const T *current() const { return index >= 0 && index < items.size() ? &items.at(index) : nullptr; }

    // The queue at the next later item (that passes test); none at the end
    // (no wrap-around) or without a current item.
    std::optional<PlayQueue> advance(const Test &test = {}) const
    {
        if (index < 0)
            return std::nullopt;
        for (qsizetype i = index + 1; i < items.size(); ++i) {
            if (!test || test(items.at(i)))
                return PlayQueue{items, int(i)};
        }
        return std::nullopt;
    }
};

// The queue at the nearest earlier item (that passes test); none at the
// start or without a current item.
template<typename T>
std::optional<PlayQueue<T>> queueBack(const PlayQueue<T> &queue, const typename PlayQueue<T>::Test &test = {})
{
    if (queue.index < 0)
        return std::nullopt;
    for (int i = std::min<int>(queue.index, int(queue.items.size())) - 1; i >= 0; --i) {
        if (!test || test(queue.items.at(i)))
            return PlayQueue<T>{queue.items, i};
    }
    return std::nullopt;
}

// One catalogue title in a queue: a movie, or a series with its episode.
struct VodQueueItem {
    ItemPtr item;
    std::optional<Episode> episode;
};

// One playable file in a queue (a download, a recording, a home-network file).
struct QueuedFile {
    // Whether the request is still wanted when the opener comes back.
    using StillWanted = std::function<bool()>;

    QString id;    // identifies the file within its source
    QString title;
    std::optional<QString> subtitle;
    QString key;   // where its resume point is stored
    // The address to play (a URL or a local path), or none when the file
    // cannot be played; may throw.
    std::function<QCoro::Task<std::optional<QString>>(StillWanted stillWanted)> resolve;
    // Called with the address once the player opened it; may be empty.
    std::function<void(const QString &address)> opened;
    std::optional<QString> thumbnail; // artwork URL of the file
};

// What plays next: exactly one of the two is set.
template<typename T>
struct UpNextPick {
    std::optional<Episode> episode;
    std::optional<PlayQueue<T>> queue;

    // The item at the queue's index; none without a queue or outside it.
    const T *queued() const { return queue ? queue->current() : nullptr; }
};

// The folder's videos (and the start entry, whatever the tests say of it)
// as a queue positioned at the start entry; none when the start entry is
// not among the entries or is no video.
template<typename E>
std::optional<PlayQueue<E>> folderQueue(const QList<E> &entries, const E &start,
                                        const std::function<bool(const E &)> &isVideo,
                                        const std::function<bool(const E &)> &playable = {})
{
    QList<E> kept;
    for (const E &entry : entries) {
        if (entry == start || (isVideo(entry) && (!playable || playable(entry))))
            kept.append(entry);
    }
    PlayQueue<E> queue = PlayQueue<E>::at(std::move(kept), [&start](const E &entry) { return entry == start; });
    if (queue.index < 0 || !isVideo(start))
        return std::nullopt;
    return queue;
}

// The movies of a list as a queue positioned at movie; none without a list
// or when the movie is not in it.
std::optional<PlayQueue<VodQueueItem>> movieQueue(const std::optional<ItemList> &list, const Movie &movie);

// The items up to and including target that pass test; empty when target
// is missing or fails test itself.
template<typename T>
QList<T> videosUpTo(const QList<T> &items, const T &target, const std::function<bool(const T &)> &test)
{
    QList<T> collected;
    for (const T &item : items) {
        const bool passes = test(item);
        if (passes)
            collected.append(item);
        if (item == target)
            return passes ? collected : QList<T>{};
    }
    return {};
}

// True when the entry is a video: the known answer when given (a server's
// media class), else by the name, else by the URL's path.
bool isVideoFile(const QString &name, const std::optional<QString> &url = std::nullopt,
                 std::optional<bool> known = std::nullopt);

std::optional<Episode> nextEpisodeAfter(const QList<Episode> &episodes, const std::optional<Episode> &current);
std::optional<Episode> previousEpisodeBefore(const QList<Episode> &episodes, const std::optional<Episode> &current);

// The title to play next on its own: the next episode, else the queue's
// next playable item; never for a live channel or with auto-play off.
template<typename T>
std::optional<UpNextPick<T>> resolveUpNext(bool autoPlayNext, const std::optional<Episode> &current, bool live,
                                           const std::function<bool(const T &)> &playable,
                                           const QList<Episode> &episodes,
                                           const std::optional<PlayQueue<T>> &queue)
{
    if (!autoPlayNext || live)
        return std::nullopt;
    if (std::optional<Episode> next = nextEpisodeAfter(episodes, current))
        return UpNextPick<T>{std::move(next), std::nullopt};
    if (queue) {
        if (std::optional<PlayQueue<T>> moved = queue->advance(playable))
            return UpNextPick<T>{std::nullopt, std::move(moved)};
    }
    return std::nullopt;
}

// Previous restarts the title once more than 5 s of it played.
bool prevRestarts(std::chrono::microseconds position);
// A stopped title counts as finished unless its known duration lies more
// than 30 s ahead.
bool vodReachedEnd(std::chrono::microseconds position, std::chrono::microseconds duration);
// Where a retry opens the title: where it got to once it had started, else
// where it was opened.
std::chrono::microseconds vodRetryStart(bool started, std::chrono::microseconds last,
                                        std::chrono::microseconds start);

} // namespace zelvo
