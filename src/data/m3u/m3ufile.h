#pragma once

#include "data/m3u/m3ubatch.h"
#include "data/m3u/m3uplaylist.h"

#include <QString>
#include <functional>

class QIODevice;

namespace zelvo {

// Called with the number of entries read so far, once at every multiple of
// 2000.
using M3uProgress = std::function<void(qint64)>;

// Playlists can be hundreds of megabytes, so both read in chunks and hand
// the parser one line at a time; only the entries stay in memory. Lines end
// at "\n", "\r\n" or "\r"; malformed UTF-8 becomes U+FFFD. They are
// synchronous and meant for a background worker.

// Reads a device that holds all its data (a file, a QBuffer) from its
// current position to its end. Throws M3uReadError when a read fails.
M3uPlaylist parseM3u(QIODevice &device, const M3uProgress &onProgress = {});

// Throws M3uReadError when the file cannot be opened or read.
M3uPlaylist parseM3uFile(const QString &path, const M3uProgress &onProgress = {});

// What a batched read finds besides the entries.
struct M3uStreamed {
    QStringList guideUrls;
    qint64 drmSkipped = 0;
    qint64 entries = 0;
};

// The same reads for large playlists: the entries go to onBatch as compact
// batches in file order, on the calling thread. A large file is cut at
// lines into pieces of about pieceBytes (a few per core at most), read by
// a parser each on every core: the first piece's batches and progress
// marks go out as it is read, the others' follow in order (the marks, from
// whichever thread, one at a time, as soon as the pieces before are done).
// Batches hold up to kM3uBatchSize entries; the last of each piece may hold
// fewer.
M3uStreamed parseM3uBatches(QIODevice &device, const M3uProgress &onProgress,
                            const std::function<void(M3uBatch &&)> &onBatch);
// splitFrom: the smallest file read in pieces.
inline constexpr qint64 kM3uSplitBytes = 16 * 1024 * 1024;
inline constexpr qint64 kM3uPieceBytes = 8 * 1024 * 1024;
M3uStreamed parseM3uFileBatches(const QString &path, const M3uProgress &onProgress,
                                const std::function<void(M3uBatch &&)> &onBatch,
                                qint64 splitFrom = kM3uSplitBytes, qint64 pieceBytes = kM3uPieceBytes);

} // namespace zelvo
