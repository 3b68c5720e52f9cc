#pragma once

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

} // namespace zelvo
