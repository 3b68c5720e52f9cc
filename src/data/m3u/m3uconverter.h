#pragma once

// The conversion of a playlist into the list files and the index, shared
// by its passes: each pass of Converter lives in a file of its own
// (m3uconvert*.cpp). Internal to the data library: hidden, so that nothing
// here is exported and its calls stay bound within the library.

#include "core/hugepages.h"
#include "core/textarena.h"
#include "data/m3u/compactmapbuilder.h"
#include "data/m3u/m3ubatch.h"
#include "data/m3u/m3ucats.h"
#include "data/m3u/m3uclassify.h"
#include "data/m3u/m3uindex.h"
#include "data/m3u/m3ushared.h"
#include "data/m3u/m3ustreams.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUtf8StringView>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvo {

class JsonWriter;

// The video containers by their code (Classified::videoExt); 0 is none.
inline constexpr const char *kVideoExtensions[] = {"", "mp4", "mkv", "avi", "mov", "m4v", "webm", "wmv",
                                                   "mpg", "mpeg", "divx", "3gp", "ogv", "vob"};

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

// wanted when claimed does not hold it yet, else a free id made from it and
// the entry's link; claimed holds the id given afterwards.
Q_DECL_HIDDEN qint64 _claim(M3uIdSet &claimed, qint64 wanted, QUtf8StringView url);

// An episode as its series gathers it.
struct EpisodeIn {
    int entry;
    int season;
    int episode;
    quint8 videoExt; // the entry's: the series are finished once _classes is gone
    std::optional<qint64> xtreamId;
};

// A series while its episodes are gathered.
struct SeriesAcc {
    QString key;
    QString name;
    int category = -1;
    std::optional<QString> cover;
    std::vector<EpisodeIn> episodes;
};

// One playlist's conversion, pass by pass: the kinds of the entries
// (classify, prepare: m3uconvertkinds.cpp), the ids, slots and categories
// claimed in playlist order (build, makeNameKeys: m3uconvertclaims.cpp),
// the series (finishSeries: m3uconvertseries.cpp), and the files written
// (writeOutput: m3uconvertwrite.cpp).
class Q_DECL_HIDDEN Converter {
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

} // namespace zelvo
