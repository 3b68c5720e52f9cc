#pragma once

#include "data/m3u/m3ubatch.h"
#include "data/m3u/m3uplaylist.h"
#include "data/m3u/m3ushared.h"

#include <QMap>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <vector>

namespace zelvo {

// Reads a playlist one line at a time. Directives build up pending items
// that the next link line consumes; lines it does not understand are
// ignored, so it never fails on content. One parser serves one file and is
// not shared between threads.
//
// Entries are kept as compact records in batches of kM3uBatchSize; with a
// batch sink, each full batch is handed over as soon as it is complete, so
// that the playlist is never held as a list of heavy entries.
class M3uParser {
public:
    using BatchSink = std::function<void(M3uBatch &&batch)>;

    M3uParser() = default;
    explicit M3uParser(BatchSink sink) : _sink(std::move(sink)) {}

    // One line without its line break.
    void addLine(QStringView line);
    // Everything offered so far, as heavy entries (for small playlists).
    M3uPlaylist finish() const;
    // Hands the last, partly filled batch to the sink (or keeps it).
    void flush();
    // What finish() gives besides the entries.
    QStringList guideUrls() const { return _guideUrls; }
    qint64 drmSkipped() const { return _drmSkipped; }

    qsizetype entryCount() const { return _count; }

private:
    void _header(QStringView text);
    void _option(QStringView text);
    void _link(QStringView line);
    M3uSpan _addGroup(QStringView group);
    static QString _nameFromUrl(const QString &link);

    BatchSink _sink;
    QStringList _guideUrls;
    std::vector<M3uBatch> _batches;
    M3uBatch _batch;
    // Where the finished batches go; the one being built keeps its room.
    std::shared_ptr<PageSlab> _slab;
    qsizetype _count = 0;
    qint64 _drmSkipped = 0;
    bool _firstLine = true;
    // A playlist has few group titles, each on many entries: the current
    // batch holds each title once.
    ViewTable _groups;
    std::vector<M3uSpan> _groupSpans;
    M3uSpan _lastGroup;

    // Built up by the directives of the current stream until its link.
    // The texts keep their capacity from one stream to the next.
    QString _pendingInf;
    QString _pendingGroup;
    bool _hasInf = false;
    bool _hasGroup = false;
    QMap<QString, QString> _pendingHeaders;
    bool _pendingDrm = false;
};

// Whether a downloaded body (decoded as UTF-8, malformed bytes replaced)
// begins like a playlist rather than, say, an HTML error page.
bool looksLikeM3u(QStringView text);

} // namespace zelvo
