// The claims, in playlist order: each stream's id, slot and categories and
// each episode's series; then the live streams' guide name keys.

#include "data/m3u/m3uconverter.h"

#include "core/parallel.h"
#include "data/quality.h"

namespace zelvo {

namespace {

constexpr qint64 kIdMask = (qint64(1) << 53) - 1;

} // namespace

qint64 _claim(M3uIdSet &claimed, qint64 wanted, QUtf8StringView url)
{
    // One probe of the table: the id is free when inserting it adds it.
    if (claimed.insert(wanted))
        return wanted;
    // Ids come from the UTF-16 form of the link.
    QString decoded;
    qint64 candidate = stableId({QString::number(wanted), u"|", decodeUtf8(url, decoded)});
    while (claimed.contains(candidate)) {
        candidate = (candidate + 1) & kIdMask;
        if (candidate == 0)
            candidate = 1;
    }
    claimed.insert(candidate);
    return candidate;
}

void Converter::addLive(int i, const Classified &c)
{
    const M3uRef entry = this->entry(i);
    const QList<int> cats = _liveCats.catsOfView(entry.group(), c.groupHash);
    if (c.sameAs >= 0) {
        for (const int category : cats)
            _live.addCategory(_classes[size_t(c.sameAs)].slot, category);
        return;
    }
    const QUtf8StringView url = entry.url();
    const qint64 id = _claim(_liveIds, c.id, url);
    ++_liveCounter;
    const qint32 slot = _live.add(cats, id, i);
    M3uStreamOut &stream = _live.list[size_t(slot)];
    bool numbered = false;
    if (const std::optional<QStringView> number = entry.channelNumber())
        stream.num = number->toLongLong(&numbered);
    if (!numbered)
        stream.num = _liveCounter;
    _classes[size_t(i)].slot = slot;
}

void Converter::addMovie(int i, const Classified &c)
{
    const M3uRef entry = this->entry(i);
    const QList<int> cats = _movieCats.catsOfView(entry.group(), c.groupHash);
    if (c.sameAs >= 0) {
        for (const int category : cats)
            _movies.addCategory(_classes[size_t(c.sameAs)].slot, category);
        return;
    }
    const QUtf8StringView url = entry.url();
    const qint64 id = _claim(_movieIds, c.id, url);
    const qint32 slot = _movies.add(cats, id, i);
    _movies.list[size_t(slot)].videoExt = c.videoExt;
    _classes[size_t(i)].slot = slot;
}

void Converter::addEpisode(int i, const Classified &c)
{
    const M3uRef entry = this->entry(i);
    EpisodeMarker &found = _markers[size_t(c.slot)];
    QString &key = _episodeKeys[size_t(c.slot)];
    auto it = _seriesByKey.constFind(key);
    if (it == _seriesByKey.cend()) {
        SeriesAcc acc;
        acc.key = key;
        acc.name = std::move(found.showTitle);
        const QList<int> cats = _seriesCats.catsOfView(entry.group(), c.groupHash);
        if (!cats.isEmpty())
            acc.category = cats.first();
        it = _seriesByKey.insert(key, int(_series.size()));
        _series.push_back(std::move(acc));
    }
    SeriesAcc &acc = _series[size_t(*it)];
    if (const std::optional<QUtf8StringView> logo = entry.logo(); logo && !acc.cover)
        acc.cover = QString::fromUtf8(logo->data(), logo->size());
    acc.episodes.push_back({i, found.season, found.episode, c.videoExt,
                            c.hasId ? std::optional<qint64>(c.id) : std::nullopt});
    std::exchange(key, {}); // the series keeps its own
}

void Converter::build()
{
    // The ids, slots and categories of the three sections, in playlist
    // order, before anything is written: a later entry with the same URL
    // still adds its categories to an earlier stream. No text is copied
    // here: the lists and the index's tables are filled in one pass behind
    // which the playlist goes (writeOutput). Live, the largest, is claimed
    // on a second thread while this one claims the movies and gathers the
    // series.
    parallelSlices(2, 2, [this](qsizetype part, qsizetype, qsizetype) {
        if (part == 1) {
            for (qsizetype i = 0; i < _count; ++i) {
                const Classified &c = _classes[size_t(i)];
                if (c.kind == M3uKind::live)
                    addLive(int(i), c);
            }
            std::exchange(_liveIds, {});
            return;
        }
        for (qsizetype i = 0; i < _count; ++i) {
            const Classified &c = _classes[size_t(i)];
            if (c.kind == M3uKind::movie)
                addMovie(int(i), c);
            else if (c.kind == M3uKind::episode)
                addEpisode(int(i), c);
        }
        std::exchange(_movieIds, {});
        std::exchange(_episodeKeys, {});
        std::exchange(_markers, {});
        std::exchange(_seriesByKey, {});
    });
    // The streams and the series hold what is left to do of it.
    std::exchange(_classes, {});
}

void Converter::makeNameKeys()
{
    // A channel's name comes back in other groups and as other streams:
    // its key is worked out once per chunk. Each chunk spells its keys into
    // a buffer of its own; the buffers are joined in order.
    const qsizetype n = qsizetype(_live.list.size());
    _nameKeySpans.resize(size_t(n));
    const qsizetype chunks = chunkCount(n);
    std::vector<QByteArray> texts(static_cast<size_t>(chunks));
    parallelChunks(n, chunks, [this, &texts](qsizetype chunk, qsizetype begin, qsizetype end) {
        QByteArray &text = texts[size_t(chunk)];
        ViewTable keyed;
        keyed.reserve(end - begin);
        const auto guideName = [this](qsizetype slot) {
            const M3uRef entry = this->entry(_live.list[size_t(slot)].entry);
            return entry.tvgName().value_or(entry.name());
        };
        for (qsizetype slot = begin; slot < end; ++slot) {
            const QStringView guide = guideName(slot);
            const quint64 hash = ViewTable::hashOf(guide);
            const int same = keyed.find(hash, guide, guideName);
            if (same >= 0) {
                _nameKeySpans[size_t(slot)] = _nameKeySpans[size_t(same)];
            } else {
                _nameKeySpans[size_t(slot)] = appendToArena(text, guideNameKey(guide));
                keyed.insert(hash, int(slot));
            }
        }
    });
    qsizetype total = 0;
    for (const QByteArray &text : texts)
        total += text.size();
    _nameKeyTexts.reserve(total);
    for (qsizetype chunk = 0; chunk < chunks; ++chunk) {
        const quint32 at = quint32(_nameKeyTexts.size());
        for (qsizetype slot = n * chunk / chunks; slot < n * (chunk + 1) / chunks; ++slot)
            _nameKeySpans[size_t(slot)].at += at;
        _nameKeyTexts.append(std::exchange(texts[size_t(chunk)], {}));
    }
}

} // namespace zelvo
