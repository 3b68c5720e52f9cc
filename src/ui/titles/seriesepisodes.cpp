/*
 * Turns a series information answer into episodes grouped by season, and works out what a view
 * needs from them: the season to open, the scroll position and the map behind a row.
 * SeriesEpisodes::read builds the data, and season() lends out a pointer into it that stays good
 * only while that object and its season list are unchanged. episodeIndex accepts such a pointer,
 * null included, and its -1 for "not found" becomes offset 0 in episodeScrollOffset. episodeTile
 * adds the stored progress to an episode.
 */
#include "ui/titles/seriesepisodes.h"

#include "data/formatting.h"
#include "data/sources/episodelist.h"
#include "data/userstore/userstore.h"
#include "l10n/applocalizations.h"

#include <algorithm>
#include <chrono>

namespace zelvo {

// Walks the sorted episodes once and opens a new group whenever the season number changes: seasons
// 1, 1, 2 give two groups, with two episodes and one.
SeriesEpisodes SeriesEpisodes::read(const QJsonObject &answer)
{
    SeriesEpisodes read;
    read.info = answer.value(QLatin1String("info")).toObject();
    read.episodes = parseEpisodes(answer.value(QLatin1String("episodes")));
    for (const Episode &episode : std::as_const(read.episodes)) {
        // The empty test has to come first, as last() needs an element.
        if (read.seasons.isEmpty() || read.seasons.last().first != episode.season) {
            // Sorted by season, so a season met again is never split.
            read.seasons.append(std::pair<int, QList<Episode>>(episode.season, {}));
        }
        read.seasons.last().second.append(episode);
    }
    return read;
}

// Keeps the order of the sorted list, across seasons.
QStringList SeriesEpisodes::ids() const
{
    QStringList ids;
    ids.reserve(episodes.size());
    for (const Episode &episode : episodes)
        ids.append(episode.id);
    return ids;
}

const QList<Episode> *SeriesEpisodes::season(int number) const
{
    for (const auto &[season, list] : seasons) {
        if (season == number)
            return &list;
    }
    return nullptr;
}

// The stored pointer may name a season the answer no longer has: with seasons 1 to 3 and a pointer
// to 5, season 1 is chosen.
std::optional<int> initialSeason(const SeasonList &seasons, const std::optional<SeriesPointer> &pointer)
{
    if (pointer) {
        for (const auto &entry : seasons) {
            if (entry.first == pointer->season)
                return entry.first;
        }
    }
    if (seasons.isEmpty())
        return std::nullopt;
    return seasons.first().first;
}

// Index 5 gives 4.7 rows, or 488.8 px.
double episodeScrollOffset(int index)
{
    if (index < 1)
        return 0;
    return std::clamp(index - 0.3, 0.0, 1e9) * kEpisodeRowHeight;
}

// Takes a null season or an empty id as "not found", so callers needn't check either first.
int episodeIndex(const QList<Episode> *season, const QString &episodeId)
{
    if (!season || episodeId.isEmpty())
        return -1;
    for (qsizetype i = 0; i < season->size(); ++i) {
        if (season->at(i).id == episodeId)
            return int(i);
    }
    return -1;
}

QVariantMap episodeTile(const AppLocalizations &l, const UserStore *store, const Episode &episode, bool current)
{
    // The "ep:" prefix must match the key that seriesmarks.cpp builds, or the row would miss marks
    // set there.
    const std::optional<Progress> progress =
        store ? store->progress(QStringLiteral("ep:") + episode.id) : std::nullopt;
    const QString number = QString::number(episode.number);
    const QString title = episode.title.isEmpty() ? l.pick(QStringLiteral("Episode "), QStringLiteral("Bölüm ")) + number
                                                  : episode.title;
    QStringList meta;
    // A duration of 0 or less counts as unknown and adds no text.
    if (episode.durationSecs > 0)
        meta.append(formatRuntime(l, std::chrono::seconds(episode.durationSecs)));
    if (current)
        meta.append(l.pick(QStringLiteral("Where you left off"), QStringLiteral("Kaldığınız bölüm")));
    if (progress && progress->resumable()) {
        const QString at = formatDuration(progress->positionMs / 1000.0);
        meta.append(at + l.pick(QStringLiteral(" watched"), QStringLiteral(" izlendi")));
    }
    // The outer "title" has the numbered fallback filled in, while the nested "episode" map
    // carries the raw title, which may be empty. An untitled third episode has the heading "E3 ·
    // Episode 3".
    return {
        {QStringLiteral("id"), episode.id},
        {QStringLiteral("title"), title},
        {QStringLiteral("heading"), l.pick(QStringLiteral("E"), QStringLiteral("B")) + number
                                        + QStringLiteral(" · ") + title},
        {QStringLiteral("meta"), meta},
        {QStringLiteral("plot"), episode.plot.value_or(QString())},
        {QStringLiteral("image"), episode.image.value_or(QString())},
        {QStringLiteral("fraction"), progress ? progress->fraction() : 0.0},
        {QStringLiteral("watched"), isWatchedProgress(progress)},
        {QStringLiteral("current"), current},
        // What the episode's download button queues.
        {QStringLiteral("episode"), QVariantMap{{QStringLiteral("id"), episode.id},
                                                {QStringLiteral("season"), episode.season},
                                                {QStringLiteral("number"), episode.number},
                                                {QStringLiteral("title"), episode.title},
                                                {QStringLiteral("extension"), episode.extension},
                                                {QStringLiteral("image"), episode.image.value_or(QString())}}},
    };
}

} // namespace zelvo
