#pragma once

#include <mpv/client.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zelvo {

// What every libmpv player of the program is created with, and the stream
// tuning that sets live streams apart from on-demand files.
namespace mpvoptions {

inline constexpr qint64 kLiveCacheBytes = 16 * 1024 * 1024;
inline constexpr qint64 kOnDemandCacheBytes = 64 * 1024 * 1024;

using Setting = QPair<QString, QVariant>;

// The protocols the demuxer may open below a stream (HLS segments, keys).
// "file" only for a file the program opens itself: a provider's playlist
// must not be able to reach local files.
QStringList protocolWhitelist(bool localFile);

// Whether the URL may be handed to libmpv: http and https, and udp and rtp
// for a multicast group; a "file" URL or an absolute path only when the
// program opens a local file. Nothing a provider links to makes libav
// listen for connections or read a local file.
bool acceptsUrl(const QString &url, bool localFile);

// The base options, in the order they are applied.
QList<Setting> baseOptions(qint64 cacheBytes, bool muted, bool localFile);

// Sets the base options on a created, not yet initialised player. Options
// libmpv rejects are skipped and logged (once per name and process).
void applyBaseOptions(mpv_handle *handle, qint64 cacheBytes, bool muted, bool localFile);

// The stream tuning table, in the order it is set.
QList<Setting> streamTuning(bool live, bool hwdec);

// Whether the selected subtitle track of a libmpv "track-list" is an image
// track (PGS, VobSub, DVB, XSUB): the base options leave subtitle drawing
// to the program's overlay, which has no text to draw for those.
bool drawsSubtitlesItself(const QVariantList &trackList);

// Set after tuning on the live players of multiview tiles: up to four play
// at once, so each keeps a small demuxer cache (the single player keeps
// 16 MiB ahead, 4 MiB behind and 6 s) and decodes on two threads (each
// decoder thread holds pictures of its own: with one per core, four 720p
// tiles took some 100 MB more).
QList<Setting> multiviewLiveTuning();

// Set after tuning when an on-demand player refreshes from memory.
QList<Setting> refreshFromMemoryOptions();

} // namespace mpvoptions
} // namespace zelvo
