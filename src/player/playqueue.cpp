/*
 * Decides what plays before, after or again around the current title. Episodes are found by id and
 * movies by catalogue key, so a copy of a title still matches its entry in the list. The time
 * rules are pure functions of the positions passed in, and no function here keeps playback state.
 */
#include "player/playqueue.h"

#include <QRegularExpression>
#include <QUrl>

namespace zelvo {

using namespace std::chrono_literals;

namespace {

bool hasVideoExtension(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\.(mkv|mp4|m4v|avi|mov|webm|ts|m2ts|mts|mpg|mpeg|flv|wmv|3gp|vob|ogv|divx|asf)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

qsizetype indexOfEpisode(const QList<Episode> &episodes, const Episode &current)
{
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        if (episodes.at(i).id == current.id)
            return i;
    }
    return -1;
}

} // namespace

std::optional<PlayQueue<VodQueueItem>> movieQueue(const std::optional<ItemList> &list, const Movie &movie)
{
    if (!list)
        return std::nullopt;
    QList<VodQueueItem> items;
    for (const ItemPtr &item : *list) {
        // Other kinds of item are dropped, so the queue's index counts movies only and can differ
        // from the position in the list.
        if (std::dynamic_pointer_cast<const Movie>(item))
            items.append({item, std::nullopt});
    }
    const QString key = QStringLiteral("movie:%1").arg(movie.streamId);
    const auto isTheMovie = [&key](const VodQueueItem &entry) { return entry.item->key == key; };
    PlayQueue<VodQueueItem> queue = PlayQueue<VodQueueItem>::at(std::move(items), isTheMovie);
    if (queue.index < 0)
        return std::nullopt;
    return queue;
}

bool isVideoFile(const QString &name, const std::optional<QString> &url, std::optional<bool> known)
{
    if (known)
        return *known;
    // Trimmed because the pattern is anchored at the end, where a trailing space would hide the
    // extension.
    if (hasVideoExtension(name.trimmed()))
        return true;
    if (!url)
        return false;
    const QUrl parsed(*url);
    // The path leaves out the query, so "clip.mp4?x=1" still ends in its extension.
    return hasVideoExtension(parsed.isValid() ? parsed.path() : *url);
}

std::optional<Episode> nextEpisodeAfter(const QList<Episode> &episodes, const std::optional<Episode> &current)
{
    if (!current)
        return std::nullopt;
    const qsizetype at = indexOfEpisode(episodes, *current);
    if (at < 0 || at + 1 >= episodes.size())
        return std::nullopt;
    return episodes.at(at + 1);
}

std::optional<Episode> previousEpisodeBefore(const QList<Episode> &episodes, const std::optional<Episode> &current)
{
    if (!current)
        return std::nullopt;
    const qsizetype at = indexOfEpisode(episodes, *current);
    // Covers both an unknown episode (-1) and the first one (0).
    if (at <= 0)
        return std::nullopt;
    return episodes.at(at - 1);
}

bool prevRestarts(std::chrono::microseconds position)
{
    return position > 5s;
}

bool vodReachedEnd(std::chrono::microseconds position, std::chrono::microseconds duration)
{
    // With a duration of 100 s, 69 s is unfinished and 70 s is finished; an unknown duration of 0
    // counts as finished.
    return !(duration > 0us && position < duration - 30s);
}

std::chrono::microseconds vodRetryStart(bool started, std::chrono::microseconds last, std::chrono::microseconds start)
{
    // A title that started but still reports position 0 falls back to its opening position, which
    // keeps a resume point.
    return started && last > 0us ? last : start;
}

} // namespace zelvo
