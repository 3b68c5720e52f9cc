/*
 * Turns a provider's loosely typed episode lists into sorted Episode values. parseEpisodes finds
 * the seasons and hands each list to readSeason, together with a season number for entries that
 * name none; the results gather in one list that is sorted at the end. parseEpisodesOf runs the
 * same work on a worker thread and awaits it.
 */
#include "data/sources/episodelist.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <optional>
#include <utility>

namespace zelvo {

namespace {

// The value written as text, read as a decimal whole number: 3 and "3"
// read as 3, 3.5 and "x" not at all.
std::optional<int> wholeNumber(const QJsonValue &value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', 17);
    else
        return std::nullopt;
    bool ok = false;
    // A number outside the range of int fails here as well and counts as not readable.
    const int number = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// Lets ids and titles arrive as numbers: 1234 becomes "1234". Null, booleans, arrays and objects
// give empty text.
QString asText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

std::optional<QString> webPicture(const QJsonObject &info)
{
    for (const char *key : {"movie_image", "cover_big"}) {
        const QString url = info.value(QLatin1String(key)).toString().trimmed();
        // The prefix also lets https through. A "movie_image" that fails the test does not end the
        // search; "cover_big" is tried next.
        if (url.startsWith(QLatin1String("http")))
            return url;
    }
    return std::nullopt;
}

void readSeason(const QJsonArray &list, int season, QList<Episode> &into)
{
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            continue;
        const QJsonObject entry = element.toObject();
        // An "info" that is no object becomes an empty one, so the lookups below miss and take
        // their fallbacks.
        const QJsonObject info = entry.value(QLatin1String("info")).toObject();
        Episode episode;
        episode.id = asText(entry.value(QLatin1String("id")));
        episode.season = wholeNumber(entry.value(QLatin1String("season"))).value_or(season);
        episode.number = wholeNumber(entry.value(QLatin1String("episode_num"))).value_or(0);
        episode.title = asText(entry.value(QLatin1String("title"))).trimmed();
        const QJsonValue extension = entry.value(QLatin1String("container_extension"));
        // For any other kind the extension keeps the default that Episode gives it.
        if (extension.isString() || extension.isDouble())
            episode.extension = asText(extension);
        episode.image = webPicture(info);
        for (const char *key : {"plot", "description"}) {
            const QJsonValue plot = info.value(QLatin1String(key));
            // The first key that is present wins, even with empty text; "description" is read only
            // when "plot" is missing or null.
            if (!plot.isUndefined() && !plot.isNull()) {
                episode.plot = asText(plot);
                break;
            }
        }
        episode.durationSecs = wholeNumber(info.value(QLatin1String("duration_secs"))).value_or(0);
        into.append(episode);
    }
}

} // namespace

QList<Episode> parseEpisodes(const QJsonValue &value)
{
    QList<Episode> episodes;
    if (value.isObject()) {
        const QJsonObject seasons = value.toObject();
        for (auto it = seasons.begin(); it != seasons.end(); ++it) {
            // A season key that is no whole number counts as season 1.
            const int season = wholeNumber(QJsonValue(it.key())).value_or(1);
            readSeason(it.value().toArray(), season, episodes);
        }
    } else if (value.isArray()) {
        const QJsonArray seasons = value.toArray();
        for (qsizetype i = 0; i < seasons.size(); ++i)
            readSeason(seasons.at(i).toArray(), int(i) + 1, episodes);
    }
    // Stable, so episodes that compare equal keep the order in which they were read.
    std::stable_sort(episodes.begin(), episodes.end(),
                     [](const Episode &a, const Episode &b) { return compareEpisodes(a, b) < 0; });
    return episodes;
}

QCoro::Task<QList<Episode>> parseEpisodesOf(QJsonObject answer)
{
    // The exchange empties this coroutine's own copy, which would otherwise keep the answer alive
    // until the coroutine ends.
    QFuture<QList<Episode>> parsing = QtConcurrent::run(
        [](QJsonObject whole) { return parseEpisodes(whole.value(QLatin1String("episodes"))); },
        std::exchange(answer, {}));
    QList<Episode> episodes = co_await parsing;
    co_return episodes;
}

} // namespace zelvo
