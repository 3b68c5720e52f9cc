// The series once all their episodes are gathered: their ids and the
// episodes', the series list, and each series' seasons for the index.

#include "data/m3u/m3uconverter.h"

#include "core/jsonwriter.h"

#include <algorithm>

namespace zelvo {

void Converter::finishSeries()
{
    // The ids given so far are the keys of the index's "ep"; an id is
    // spelled in one reused buffer and stored once it is final.
    QString id;
    // The ids given so far (the index's own table is built unsorted); the
    // table holds their places, the texts are kept here.
    std::vector<QString> givenTexts;
    ViewTable given;
    qsizetype episodes = 0;
    for (const SeriesAcc &acc : _series)
        episodes += qsizetype(acc.episodes.size());
    givenTexts.reserve(size_t(episodes));
    given.reserve(episodes);
    const auto textOf = [&givenTexts](int place) { return QStringView(givenTexts[size_t(place)]); };
    const auto taken = [&](QStringView text) { return given.find(ViewTable::hashOf(text), text, textOf) >= 0; };
    std::vector<int> seasonOrder;
    std::vector<int> seasonOf;       // per episode: its place in seasonOrder
    std::vector<QString> episodeIds; // per episode
    JsonWriter list;
    list.beginArray();
    for (const SeriesAcc &acc : _series) {
        const M3uRef first = entry(acc.episodes.front().entry);
        const qint64 seriesId = _claim(_seriesIds, stableId({u"series|", acc.key}), first.url());
        const QString prefix = QString::number(seriesId) + u'_';

        seasonOrder.clear();
        seasonOf.clear();
        episodeIds.clear();
        for (const EpisodeIn &episode : acc.episodes) {
            bool own = false;
            if (episode.xtreamId) {
                id.setNum(*episode.xtreamId);
                own = !taken(id);
            }
            if (!own) {
                id = prefix;
                id.append(QString::number(episode.season)).append(u'_').append(QString::number(episode.episode));
                if (taken(id)) {
                    const qsizetype base = id.size();
                    id.append(u'_');
                    for (int n = 2;; ++n) {
                        id.truncate(base + 1);
                        id.append(QString::number(n));
                        if (!taken(id))
                            break;
                    }
                }
            }
            QString stored = _vodTexts.text(id);
            _episodeUrls.insert(stored, entry(episode.entry).url());
            given.insert(ViewTable::hashOf(stored), int(givenTexts.size()));
            givenTexts.push_back(stored);
            episodeIds.push_back(std::move(stored));

            const auto season = std::find(seasonOrder.cbegin(), seasonOrder.cend(), episode.season);
            seasonOf.push_back(int(season - seasonOrder.cbegin()));
            if (season == seasonOrder.cend())
                seasonOrder.push_back(episode.season);
        }

        list.beginObject();
        list.key(QLatin1StringView("series_id"));
        list.value(seriesId);
        list.key(QLatin1StringView("name"));
        list.value(acc.name);
        list.key(QLatin1StringView("cover"));
        list.value(acc.cover ? QStringView(*acc.cover) : QStringView());
        list.key(QLatin1StringView("category_id"));
        if (acc.category < 0)
            list.value(nullptr);
        else
            list.value(_seriesCats.categories()[acc.category].id);
        list.endObject();

        // Seasons in the order they first occur, each with its episodes in
        // playlist order.
        JsonWriter info;
        info.beginObject();
        info.key(QLatin1StringView("info"));
        info.beginObject();
        info.key(QLatin1StringView("name"));
        info.value(acc.name);
        if (acc.cover) {
            info.key(QLatin1StringView("cover"));
            info.value(*acc.cover);
        }
        info.endObject();
        info.key(QLatin1StringView("episodes"));
        info.beginObject();
        for (size_t s = 0; s < seasonOrder.size(); ++s) {
            info.key(QString::number(seasonOrder[s]));
            info.beginArray();
            for (size_t e = 0; e < acc.episodes.size(); ++e) {
                if (seasonOf[e] != int(s))
                    continue;
                const EpisodeIn &episode = acc.episodes[e];
                const M3uRef entry = this->entry(episode.entry);
                info.beginObject();
                info.key(QLatin1StringView("id"));
                info.value(episodeIds[e]);
                info.key(QLatin1StringView("episode_num"));
                info.value(qint64(episode.episode));
                info.key(QLatin1StringView("season"));
                info.value(qint64(episode.season));
                info.key(QLatin1StringView("title"));
                info.value(entry.name());
                info.key(QLatin1StringView("container_extension"));
                info.value(QLatin1StringView(kVideoExtensions[episode.videoExt]));
                info.key(QLatin1StringView("info"));
                info.beginObject();
                if (const std::optional<QUtf8StringView> logo = entry.logo()) {
                    info.key(QLatin1StringView("movie_image"));
                    info.value(*logo);
                }
                info.endObject();
                info.endObject();
            }
            info.endArray();
        }
        info.endObject();
        info.endObject();
        // Kept for as long as the index is: without the writer's margin.
        QByteArray json = info.buffer();
        json.squeeze();
        _index.series.insert(seriesId, std::move(json));
    }
    list.endArray();
    _seriesList = list.buffer();
}

} // namespace zelvo
