#include "data/m3u/m3uconvert.h"

#include "core/jsonwriter.h"
#include "core/linkurl.h"
#include "core/parallel.h"
#include "core/privatefile.h"
#include "core/textfold.h"
#include "data/catalog/listfiles.h"
#include "data/m3u/compactmapbuilder.h"
#include "data/m3u/m3ucats.h"
#include "data/m3u/m3uclassify.h"
#include "data/m3u/m3ufile.h"
#include "data/m3u/m3ushared.h"
#include "data/m3u/m3ustreams.h"
#include "data/quality.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h> // malloc_trim
#endif

namespace zelvo {

namespace {

constexpr qint64 kIdMask = (qint64(1) << 53) - 1;

const char *const kVideoExtensions[] = {"", "mp4", "mkv", "avi", "mov", "m4v", "webm", "wmv",
                                        "mpg", "mpeg", "divx", "3gp", "ogv", "vob"};

// Position in kVideoExtensions; 0 when the extension is not a video one.
quint8 videoExtensionCode(QStringView extension)
{
    for (quint8 i = 1; i < std::size(kVideoExtensions); ++i) {
        if (extension == QLatin1StringView(kVideoExtensions[i]))
            return i;
    }
    return 0;
}

// What the first two passes found out about one entry.
// A million of them live until the claims are made: kept small.
struct Classified {
    quint64 groupHash = 0; // ViewTable::hashOf the group title as written
    // The stream id read from an Xtream-style URL (hasId); a live or movie
    // entry's is replaced by the id it asks for before claiming once it is
    // worked out.
    qint64 id = 0;
    M3uKind kind = M3uKind::live;
    // An episode's place in _markers; the place in _live or _movies of the
    // stream a live or movie entry made.
    qint32 slot = -1;
    // Live and movie: the first entry of its section with the same URL, or
    // -1; such an entry only adds its categories to that one's stream.
    qint32 sameAs = -1;
    bool sure = false;
    bool hasId = false;
    quint8 videoExt = 0;
};
static_assert(sizeof(Classified) <= 32);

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

struct EpisodeIn {
    int entry;
    int season;
    int episode;
    quint8 videoExt; // the entry's: the series are finished once _classes is gone
    std::optional<qint64> xtreamId;
};

struct SeriesAcc {
    QString key;
    QString name;
    int category = -1;
    std::optional<QString> cover;
    std::vector<EpisodeIn> episodes;
};

QStringView trimmedGroup(const M3uRef &entry)
{
    const std::optional<QStringView> group = entry.group();
    return group ? trimSpace(*group) : QStringView();
}

// A text to look a view up by in a hash keyed by QString, without a copy;
// valid while the view's text is. Never stored as a key.
QString lookupKey(QStringView text)
{
    return QString::fromRawData(text.data(), text.size());
}

// The text in lower case; without a copy when it has no upper-case letter,
// as guide ids mostly have none.
QStringView lowerView(QStringView text, QString &scratch)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z')) {
            scratch = text.toString().toLower();
            return scratch;
        }
    }
    return text;
}

// A guide id of ASCII bytes, trimmed and in lower case as its decoded form
// would be, without decoding it: among ASCII, the white space is these six.
// Nothing when it holds other bytes.
std::optional<QUtf8StringView> lowerAsciiId(QUtf8StringView id, QByteArray &scratch)
{
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char *begin = id.data();
    const char *end = begin + id.size();
    bool upper = false;
    for (const char *p = begin; p < end; ++p) {
        if (uchar(*p) >= 0x80)
            return std::nullopt;
        upper = upper || (*p >= 'A' && *p <= 'Z');
    }
    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    if (!upper)
        return QUtf8StringView(begin, end - begin);
    scratch.resize(end - begin);
    for (qsizetype i = 0; i < scratch.size(); ++i) {
        const char c = begin[i];
        scratch[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    return QUtf8StringView(scratch.constData(), scratch.size());
}

// Many small temporaries leave room between what stays that the allocator
// keeps resident (some megabytes on a large playlist): handed back, in a few
// milliseconds.
void giveBackFreed()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

QStringView viewOr(const std::optional<QStringView> &text)
{
    return text ? *text : QStringView();
}

void writeCategories(JsonWriter &out, const _Cats &cats)
{
    out.beginArray();
    for (const _Cats::Category &category : cats.categories()) {
        out.beginObject();
        out.key(QLatin1StringView("category_id"));
        out.value(category.id);
        out.key(QLatin1StringView("category_name"));
        out.value(category.name);
        out.key(QLatin1StringView("parent_id"));
        out.value(qint64(0));
        out.endObject();
    }
    out.endArray();
}

void writeStreamCategories(JsonWriter &out, const M3uStreamOut &stream, const M3uStreams &streams,
                           const _Cats &cats)
{
    out.key(QLatin1StringView("category_id"));
    if (stream.category < 0)
        out.value(nullptr);
    else
        out.value(cats.categories()[stream.category].id);
    if (stream.extra >= 0) {
        out.key(QLatin1StringView("category_ids"));
        out.beginArray();
        for (const int category : streams.extraOf(stream))
            out.value(cats.categories()[category].id);
        out.endArray();
    }
}

// A UTF-8 field, or "" when the entry has none.
void writeUtf8OrEmpty(JsonWriter &out, const std::optional<QUtf8StringView> &text)
{
    if (text)
        out.value(*text);
    else
        out.value(QStringView());
}

// The output files' commits (synced to the disk, then renamed into place)
// in the order the files are written, on threads of their own: syncing the
// large lists takes as long as writing the next one, which goes on
// meanwhile. A failed commit ends the chain: the files after it are not
// renamed, and its error comes back from wait().
class CommitChain {
public:
    void add(std::unique_ptr<PrivateFile> file)
    {
        _last = std::async(std::launch::async, [before = std::move(_last), file = std::move(file)]() mutable {
            // Gone when the call ends: an uncommitted file's temporary
            // goes with it.
            const std::unique_ptr<PrivateFile> owned = std::move(file);
            if (before.valid())
                before.get();
            owned->commit();
        });
    }
    void wait()
    {
        if (_last.valid())
            _last.get();
    }

private:
    std::future<void> _last; // waited for when it goes, as std::async's futures are
};

// One output file, written whole under a temporary name.
template <typename Fn>
std::unique_ptr<PrivateFile> writtenFile(const QString &dir, const char *name, Fn fill)
{
    auto file = std::make_unique<PrivateFile>(dir, QLatin1String(name));
    JsonWriter out(file->device());
    fill(out);
    out.flush();
    return file;
}

// The same, then committed.
template <typename Fn>
void writeFile(const QString &dir, const char *name, CommitChain &commits, Fn fill)
{
    commits.add(writtenFile(dir, name, fill));
}

class Converter {
public:
    Converter(std::vector<M3uBatch> batches, const QString &outDir)
        : _batches(std::move(batches))
        , _dir(outDir)
    {
        for (const M3uBatch &batch : _batches)
            _count += batch.size();
        reserveHuge(_batchOf, size_t(_count));
        for (size_t b = 0; b < _batches.size(); ++b) {
            _starts.push_back(qsizetype(_batchOf.size()));
            _batchOf.insert(_batchOf.end(), size_t(_batches[b].size()), quint32(b));
        }
    }

    QStringList guideUrls;
    qint64 drmSkipped = 0;

    M3uIndex run();

private:
    void classify();
    void prepare();
    void build();
    void addLive(int i, const Classified &c);
    void addMovie(int i, const Classified &c);
    void addEpisode(int i, const Classified &c);
    void makeNameKeys();
    void finishSeries();
    void writeOutput();
    void writeLiveStreams(JsonWriter &out) const;
    void writeVodStreams(JsonWriter &out) const;
    // The two walks of the playlist's last pass, each calling passed()
    // once it is done with the first batches: those both are done with go.
    void indexMovies();
    void indexLinks();
    static constexpr int kMovieWalk = 0;
    static constexpr int kLinkWalk = 1;
    void passed(int walk, size_t batches);
    qsizetype endOf(size_t batch) const; // one past its last entry
    void releaseTexts();
    void addHost(const QString &host);
    const QString &folded(QStringView group);
    M3uRef entry(qsizetype i) const
    {
        const quint32 b = _batchOf[size_t(i)];
        const M3uBatch &batch = _batches[b];
        return {&batch, &batch.records[size_t(i - _starts[b])]};
    }

    std::vector<M3uBatch> _batches;
    std::vector<quint32> _batchOf;  // per entry
    std::vector<qsizetype> _starts; // per batch: its first entry
    qsizetype _count = 0;
    QString _dir;
    M3uIndex _index;
    // The index's big tables as they are filled, frozen into it once built.
    CompactMapBuilder<qint64, QString> _liveUrls;
    CompactMapBuilder<qint64, QString> _guideIds;
    CompactMapBuilder<qint64, QString> _nameKeys;
    CompactMapBuilder<qint64, M3uVod> _movieIndex;
    CompactMapBuilder<QString, QString> _episodeUrls;
    CompactMapBuilder<QString, M3uIndex::TextMap> _headers;
    CompactMapBuilder<qint64, M3uIndex::TextMap> _catchups;

    std::vector<Classified> _classes;
    // Made per episode (at Classified::slot) in prepare(), on every core:
    // its accumulator key, and its marker with the series name in place of
    // the show title. Both go once the series are gathered.
    std::vector<QString> _episodeKeys;
    std::vector<EpisodeMarker> _markers;
    // Per live stream (at its slot), its guide name key in _nameKeyTexts,
    // spelled as the index spells it; made once the ids are claimed, so
    // that the claims' tables and these are never held at once.
    std::vector<ArenaSpan> _nameKeySpans;
    QByteArray _nameKeyTexts;
    QHash<QString, QString> _foldedGroups;
    QSet<QString> _hosts;

    _Cats _liveCats{u'l'};
    _Cats _movieCats{u'm'};
    _Cats _seriesCats{u's'};
    M3uIdSet _liveIds;
    M3uIdSet _movieIds;
    M3uIdSet _seriesIds;
    M3uStreams _live;
    M3uStreams _movies;
    // The episode ids while the series are built.
    TextArena _vodTexts;
    qint64 _liveCounter = 0;

    std::vector<SeriesAcc> _series;
    QHash<QString, int> _seriesByKey;
    // The series list and the season maps, made in the series pass.
    QByteArray _seriesList;

    static constexpr size_t kLead = 8; // batches
    std::mutex _releasing;
    std::condition_variable _pace;
    size_t _passed[2] = {0, 0};
    size_t _released = 0;
};

const QString &Converter::folded(QStringView group)
{
    auto it = _foldedGroups.constFind(lookupKey(group));
    if (it == _foldedGroups.cend())
        it = _foldedGroups.insert(group.toString(), normalizeForSearch(group));
    return *it;
}

void Converter::addHost(const QString &host)
{
    if (!host.isEmpty() && !_hosts.contains(host)) {
        _hosts.insert(host);
        _index.hosts.append(host);
    }
}

void Converter::classify()
{
    // First pass: what each entry's own data makes sure of, with the group
    // votes, in chunks of the playlist that every core takes in turn. Hosts
    // go in playlist order: each chunk keeps its own first-seen list, joined
    // in order.
    _classes.resize(size_t(_count));
    // Only the search for repeated URLs below needs their hashes.
    std::vector<quint64> urlHashes;
    reserveHuge(urlHashes, size_t(_count));
    urlHashes.resize(size_t(_count));
    struct Slice {
        QStringList hosts;
        QHash<QString, int> votes;
    };
    const qsizetype sliceTotal = chunkCount(_count);
    std::vector<Slice> slices(static_cast<size_t>(sliceTotal));
    parallelChunks(_count, sliceTotal, [&](qsizetype slice, qsizetype begin, qsizetype end) {
        Slice &local = slices[size_t(slice)];
        QSet<QString> seen;
        // Neighbouring entries mostly share their host and their group:
        // compared with the last one before a table is hashed into.
        QString lastHost;
        QStringView lastGroup;
        int *lastVotes = nullptr;
        QString decoded;
        for (qsizetype i = begin; i < end; ++i) {
            const M3uRef entry = this->entry(i);
            // The parts' views point into decoded: done with before the
            // next entry's link is decoded.
            const M3uUrlParts url = m3uUrlParts(entry.url(decoded));
            if (!url.host.isEmpty() && url.host != lastHost) {
                const auto known = seen.constFind(lookupKey(url.host));
                if (known == seen.cend()) {
                    lastHost = url.host.toString();
                    seen.insert(lastHost);
                    local.hosts.append(lastHost);
                } else {
                    lastHost = *known;
                }
            }
            Classified &c = _classes[size_t(i)];
            urlHashes[size_t(i)] = ViewTable::hashOf(QByteArrayView(entry.url()));
            c.groupHash = ViewTable::hashOf(viewOr(entry.group()));
            QString scratch;
            c.videoExt = videoExtensionCode(extensionView(url.path, scratch));
            if (const std::optional<M3uClass> sure = _sureClass(entry, url)) {
                c.sure = true;
                c.kind = sure->kind;
                c.hasId = sure->xtreamId.has_value();
                c.id = sure->xtreamId.value_or(0);
                const QStringView group = trimmedGroup(entry);
                if (!group.isEmpty()) {
                    if (!lastVotes || group != lastGroup) {
                        auto known = local.votes.find(lookupKey(group));
                        if (known == local.votes.end())
                            known = local.votes.insert(group.toString(), 0);
                        // Valid until the next insertion, which sets it again.
                        lastVotes = &*known;
                        lastGroup = group;
                    }
                    *lastVotes += sure->kind == M3uKind::live ? -1 : 1;
                }
            }
        }
    });
    QHash<QString, int> votes = std::move(slices.front().votes);
    for (const Slice &slice : slices) {
        for (const QString &host : slice.hosts)
            addHost(host);
        if (&slice != &slices.front()) {
            for (auto it = slice.votes.cbegin(); it != slice.votes.cend(); ++it)
                votes[it.key()] += it.value();
        }
    }
    qsizetype live = 0;
    qsizetype movies = 0;
    for (const Classified &c : _classes) {
        live += c.kind == M3uKind::live;
        movies += c.kind == M3uKind::movie;
    }
    // Second pass: the entries left open follow their group.
    // Neighbours mostly share their group: its vote and folding are looked
    // up when it changes.
    QStringView lastGroup;
    int lastVote = 0;
    QString lastFolded;
    bool hasLast = false;
    for (qsizetype i = 0; i < _count; ++i) {
        Classified &c = _classes[size_t(i)];
        if (c.sure)
            continue;
        const M3uRef entry = this->entry(i);
        const QStringView group = trimmedGroup(entry);
        if (!hasLast || group != lastGroup) {
            hasLast = true;
            lastGroup = group;
            lastVote = votes.value(lookupKey(group));
            lastFolded = folded(group);
        }
        c.kind = _groupClass(entry, lastVote, lastFolded).kind;
    }
    qint32 episodes = 0;
    for (Classified &c : _classes) {
        if (c.kind == M3uKind::episode)
            c.slot = episodes++;
    }
    // Repeated URLs are found before anything is worked out for them: the
    // live links on one core, the movies' on the other, which also sizes
    // the tables to come once (growing tables of a million entries step by
    // step costs more than filling them). The counts of the first pass
    // are enough for that: the entries left open counted as live.
    const auto urlOf = [this](int other) { return QByteArrayView(this->entry(other).url()); };
    const auto findRepeats = [&](M3uKind kind, qsizetype count) {
        ViewTable byUrl; // first seen only
        byUrl.reserve(count);
        for (qsizetype i = 0; i < _count; ++i) {
            Classified &c = _classes[size_t(i)];
            if (c.kind != kind)
                continue;
            const quint64 hash = urlHashes[size_t(i)];
            c.sameAs = byUrl.find(hash, urlOf(int(i)), urlOf);
            if (c.sameAs < 0)
                byUrl.insert(hash, int(i));
        }
    };
    parallelSlices(2, 2, [&](qsizetype part, qsizetype, qsizetype) {
        if (part == 0) {
            findRepeats(M3uKind::live, live);
            return;
        }
        _live.reserve(size_t(live));
        _liveIds.reserve(live);
        _liveUrls.reserve(live);
        _guideIds.reserve(live);
        _nameKeys.reserve(live);
        _episodeUrls.reserve(_count - live - movies);
        _movies.reserve(size_t(movies));
        _movieIds.reserve(movies);
        _movieIndex.reserve(movies);
        _markers.resize(size_t(episodes));
        _episodeKeys.resize(size_t(episodes));
        findRepeats(M3uKind::movie, movies);
    });
}

void Converter::prepare()
{
    // What each entry needs of the folding and marker patterns depends on
    // nothing but the entry and its kind: made on every core before the
    // claims, which need the playlist order.
    const qsizetype n = _count;
    parallelChunks(n, chunkCount(n), [this](qsizetype, qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const M3uRef entry = this->entry(i);
            const QStringView name = entry.name();
            Classified &c = _classes[size_t(i)];
            switch (c.kind) {
            case M3uKind::live: {
                if (c.sameAs >= 0)
                    break;
                if (!c.hasId)
                    c.id = stableId({u"live|", normalizeForSearch(name), u"|", trimmedGroup(entry)});
                break;
            }
            case M3uKind::movie:
                if (c.sameAs < 0 && !c.hasId)
                    c.id = stableId({u"movie|", normalizeForSearch(name), u"|", trimmedGroup(entry)});
                break;
            case M3uKind::episode: {
                // Only a marker in the name makes an entry an episode, so there is one.
                EpisodeMarker found = episodeOf(name).value_or(EpisodeMarker{});
                const QStringView group = trimmedGroup(entry);
                if (found.showTitle.isEmpty())
                    found.showTitle = (group.isEmpty() ? name : group).toString();
                QString key = normalizeForSearch(found.showTitle);
                key.append(u'|');
                key.append(group);
                _episodeKeys[size_t(c.slot)] = std::move(key);
                _markers[size_t(c.slot)] = std::move(found);
                break;
            }
            }
        }
    });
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

void Converter::passed(int walk, size_t batches)
{
    std::unique_lock lock(_releasing);
    _passed[size_t(walk)] = batches;
    const size_t behind = std::min(_passed[0], _passed[1]);
    for (; _released < behind; ++_released)
        _batches[_released].release();
    _pace.notify_all();
    // Neither walk gets far ahead: what one adds to the index while the
    // other still holds the batches would add to the peak.
    if (batches < _batches.size())
        _pace.wait(lock, [&] { return _passed[size_t(walk)] <= _passed[size_t(1 - walk)] + kLead; });
}

qsizetype Converter::endOf(size_t batch) const
{
    return batch + 1 < _starts.size() ? _starts[batch + 1] : _count;
}

// The members both stream lists begin with, in their order.
void writeNameIdIcon(JsonWriter &out, const M3uRef &entry, qint64 id)
{
    out.key(QLatin1StringView("name"));
    out.value(entry.name());
    out.key(QLatin1StringView("stream_id"));
    out.value(id);
    out.key(QLatin1StringView("stream_icon"));
    writeUtf8OrEmpty(out, entry.logo());
}

void Converter::writeLiveStreams(JsonWriter &out) const
{
    out.beginArray();
    for (const M3uStreamOut &stream : _live.list) {
        const M3uRef entry = this->entry(stream.entry);
        out.beginObject();
        out.key(QLatin1StringView("num"));
        out.value(stream.num);
        writeNameIdIcon(out, entry, stream.id);
        out.key(QLatin1StringView("epg_channel_id"));
        if (const std::optional<QUtf8StringView> tvgId = entry.tvgId())
            out.value(*tvgId);
        else
            out.value(entry.tvgName().value_or(entry.name()));
        writeStreamCategories(out, stream, _live, _liveCats);
        out.endObject();
    }
    out.endArray();
}

void Converter::writeVodStreams(JsonWriter &out) const
{
    out.beginArray();
    for (const M3uStreamOut &stream : _movies.list) {
        const M3uRef entry = this->entry(stream.entry);
        out.beginObject();
        writeNameIdIcon(out, entry, stream.id);
        writeStreamCategories(out, stream, _movies, _movieCats);
        out.key(QLatin1StringView("container_extension"));
        out.value(QLatin1StringView(kVideoExtensions[stream.videoExt]));
        out.endObject();
    }
    out.endArray();
}

void Converter::indexLinks()
{
    QString decoded;
    QString scratch;
    QByteArray lowered;
    size_t next = 0;
    for (size_t b = 0; b < _batches.size(); ++b) {
        for (const qsizetype end = endOf(b); next < _live.list.size() && _live.list[next].entry < end; ++next) {
            const M3uStreamOut &stream = _live.list[next];
            const M3uRef entry = this->entry(stream.entry);
            _liveUrls.insert(stream.id, entry.url());
            if (const std::optional<TextMapBytes> catchup = entry.catchup(); catchup && !catchup->bytes.isEmpty())
                _catchups.insert(stream.id, *catchup);
            if (const std::optional<QUtf8StringView> tvgId = entry.tvgId()) {
                if (const std::optional<QUtf8StringView> ascii = lowerAsciiId(*tvgId, lowered)) {
                    if (!ascii->isEmpty())
                        _guideIds.insert(stream.id, *ascii);
                } else if (const QStringView guideId = trimSpace(decodeUtf8(*tvgId, decoded)); !guideId.isEmpty()) {
                    _guideIds.insert(stream.id, lowerView(guideId, scratch));
                }
            }
        }
        passed(kLinkWalk, b + 1);
    }
}

void Converter::indexMovies()
{
    size_t nextLive = 0;
    size_t nextMovie = 0;
    for (size_t b = 0; b < _batches.size(); ++b) {
        // The headers of every kind, in playlist order: of the entries
        // with the same link, the last one's are kept.
        const M3uBatch &batch = _batches[b];
        for (const M3uRecord &record : batch.records) {
            const M3uRef entry{&batch, &record};
            if (const std::optional<TextMapBytes> headers = entry.headers())
                _headers.insert(entry.url().toString(), *headers);
        }
        const qsizetype end = endOf(b);
        for (; nextMovie < _movies.list.size() && _movies.list[nextMovie].entry < end; ++nextMovie) {
            const M3uStreamOut &stream = _movies.list[nextMovie];
            const M3uRef entry = this->entry(stream.entry);
            _movieIndex.insert(stream.id, M3uVodView{entry.url(), entry.name(), entry.logo()});
        }
        // The live name keys, made before, only move into the index: here,
        // as the links take longer than the movies.
        for (; nextLive < _live.list.size() && _live.list[nextLive].entry < end; ++nextLive) {
            if (const ArenaSpan key = _nameKeySpans[nextLive]; key.size > 0)
                _nameKeys.insert(_live.list[nextLive].id, QUtf8StringView(_nameKeyTexts.constData() + key.at, key.size));
        }
        passed(kMovieWalk, b + 1);
    }
}

void Converter::writeOutput()
{
    CommitChain commits;
    writeFile(_dir, listfile::liveCategories, commits, [&](JsonWriter &out) { writeCategories(out, _liveCats); });
    writeFile(_dir, listfile::vodCategories, commits, [&](JsonWriter &out) { writeCategories(out, _movieCats); });
    writeFile(_dir, listfile::seriesCategories, commits, [&](JsonWriter &out) { writeCategories(out, _seriesCats); });
    // The series need their episodes, which lie anywhere in the playlist:
    // finished while it is whole, as the two lists, which add nothing to
    // the memory, are written on a second core.
    std::unique_ptr<PrivateFile> liveStreams;
    std::unique_ptr<PrivateFile> vodStreams;
    parallelSlices(2, 2, [&](qsizetype part, qsizetype, qsizetype) {
        if (part == 1) {
            liveStreams = writtenFile(_dir, listfile::liveStreams, [this](JsonWriter &out) { writeLiveStreams(out); });
            vodStreams = writtenFile(_dir, listfile::vodStreams, [this](JsonWriter &out) { writeVodStreams(out); });
            return;
        }
        finishSeries();
        _index.ep = std::move(_episodeUrls).freeze();
        std::exchange(_series, {});
        std::exchange(_seriesIds, {});
    });
    commits.add(std::move(liveStreams));
    commits.add(std::move(vodStreams));

    // The live links go in as they are spelled in the batches: their room
    // is known, and taken once.
    qsizetype linkBytes = 0;
    for (const M3uStreamOut &stream : _live.list)
        linkBytes += entry(stream.entry).url().size();
    _liveUrls.reserveValues(linkBytes);
    // The rest of the playlist's texts go into the index's tables in one
    // pass on two cores, in playlist order; the batches both walks are done
    // with go. The index's first members are frozen at once, for its
    // writer; the others where a core is free.
    parallelSlices(2, 2, [&](qsizetype part, qsizetype, qsizetype) {
        // A walk that fails holds neither the batches nor the other walk.
        struct Done {
            Converter &converter;
            int walk;
            ~Done() { converter.passed(walk, converter._batches.size()); }
        } done{*this, part == 0 ? kMovieWalk : kLinkWalk};
        if (part == 0) {
            indexMovies();
            _index.movie = std::move(_movieIndex).freeze();
        } else {
            indexLinks();
            _index.live = std::move(_liveUrls).freeze();
        }
    });
    releaseTexts();

    // The index is the largest file: written on a second core while this
    // one writes the series and formats the index's last members, and
    // committed last, as it always was, so that a failure leaves the same
    // files behind.
    PrivateFile index(_dir, QLatin1String(M3uIndex::fileName));
    std::exception_ptr indexError;
    std::promise<std::vector<QByteArray>> tailMembers;
    std::future<std::vector<QByteArray>> tail = tailMembers.get_future();
    // Started once its tables are frozen, below.
    std::thread guideKeyer;
    std::thread indexWriter([this, &index, &indexError, &guideKeyer, &tail] {
        try {
            _index.writeJson(
                index.device(),
                [this, &guideKeyer] {
                    guideKeyer.join();
                    return _index.gk;
                },
                [&tail] { return tail.get(); });
        } catch (...) {
            indexError = std::current_exception();
        }
    });
    // Joined on every way out: the thread uses this frame.
    struct Join {
        std::thread &thread;
        ~Join()
        {
            if (thread.joinable())
                thread.join();
        }
    } joinKeyer{guideKeyer}, join{indexWriter}; // the writer first: it may join the keyer itself
    // Kept until the writer has its members or, when the series fail
    // first, an error for them, which ends its wait.
    struct Settle {
        std::promise<std::vector<QByteArray>> &promise;
        bool settled = false;
        ~Settle()
        {
            if (!settled)
                promise.set_exception(std::make_exception_ptr(std::runtime_error("the lists were not written")));
        }
    } settle{tailMembers};
    writeFile(_dir, listfile::series, commits, [&](JsonWriter &out) { out.rawValue(_seriesList); });
    _seriesList.clear();
    _index.tvg = std::move(_guideIds).freeze();
    _index.tvgName = std::move(_nameKeys).freeze();
    // The guide key takes as long as the last members: it is worked out on
    // a third thread and only awaited when the index reaches its end.
    guideKeyer = std::thread([this] { _index.gk = m3uGuideKey(_index); });
    _index.hdr = std::move(_headers).freeze();
    _index.catchup = std::move(_catchups).freeze();
    try {
        tailMembers.set_value(_index.tailMembers());
    } catch (...) {
        tailMembers.set_exception(std::current_exception());
    }
    settle.settled = true;
    indexWriter.join();
    commits.wait();
    if (indexError)
        std::rethrow_exception(indexError);
    index.commit();
}

void Converter::releaseTexts()
{
    std::exchange(_batches, {});
    std::exchange(_live, {});
    std::exchange(_movies, {});
    std::exchange(_batchOf, {});
    std::exchange(_starts, {});
    std::exchange(_nameKeySpans, {});
    std::exchange(_nameKeyTexts, {});
}

M3uIndex Converter::run()
{
    makePrivateDir(_dir);
    classify();
    prepare();
    build();
    makeNameKeys();
    // What the claims and the keys freed, before the series and the last
    // pass add to the peak.
    giveBackFreed();
    for (const QString &url : guideUrls) {
        if (const std::optional<LinkUrl> parsed = LinkUrl::parse(url))
            addHost(parsed->host);
    }
    _index.epg = guideUrls;
    _index.drm = drmSkipped;
    writeOutput();
    return std::move(_index);
}

} // namespace

M3uIndex convertM3u(const M3uPlaylist &playlist, const QString &outDir)
{
    std::vector<M3uBatch> batches;
    for (qsizetype i = 0; i < playlist.entries.size(); ++i) {
        if (i % kM3uBatchSize == 0)
            batches.emplace_back();
        batches.back().append(playlist.entries[i]);
    }
    Converter converter(std::move(batches), outDir);
    converter.guideUrls = playlist.guideUrls;
    converter.drmSkipped = playlist.drmSkipped;
    return converter.run();
}

M3uIndex convertM3uFile(const QString &path, const QString &outDir, const M3uSend &send)
{
    std::vector<M3uBatch> batches;
    const M3uStreamed read
        = parseM3uFileBatches(path, send, [&batches](M3uBatch &&batch) { batches.push_back(std::move(batch)); });
    if (send)
        send(read.entries);
    Converter converter(std::move(batches), outDir);
    converter.guideUrls = read.guideUrls;
    converter.drmSkipped = read.drmSkipped;
    return converter.run();
}

QFuture<M3uIndex> convertM3uFileAsync(QString path, QString outDir, QObject *receiver,
                                      std::function<void(qint64 count)> onCount)
{
    // Counts are posted to a helper object of the calling thread; the
    // worker keeps it alive, and it is deleted there once the worker has
    // let go of it.
    const std::shared_ptr<QObject> port(new QObject, [](QObject *object) { object->deleteLater(); });
    const QPointer<QObject> target(receiver);
    M3uSend send = [port, target, onCount](qint64 count) {
        QMetaObject::invokeMethod(
            port.get(),
            [target, onCount, count] {
                if (target && onCount)
                    onCount(count);
            },
            Qt::QueuedConnection);
    };
    return QtConcurrent::run([path = std::move(path), outDir = std::move(outDir), send = std::move(send)] {
        try {
            return convertM3uFile(path, outDir, send);
        } catch (const std::exception &error) {
            throw M3uConvertError(error.what(), std::current_exception());
        }
    });
}

} // namespace zelvo
