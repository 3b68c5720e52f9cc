#pragma once

#include "data/sources/iptvsource.h"
#include "player/mpv/mpvplayer.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// A libmpv player that is never shown, for stills of a video: muted, its
// pictures decoded into memory only (no window, no hardware decoding), so
// that screenshots work without a video item.
namespace hiddenplayer {

using Setting = QPair<QString, QVariant>;

// The player for url; "file" joins the protocols only when url names a
// local file. Throws PlayerError when the URL is neither a stream address
// nor a local file, or libmpv cannot create a player.
std::unique_ptr<MpvPlayer> create(const QString &url, qint64 cacheBytes);

// Sets each property in turn, waiting for each; refusals are ignored.
QCoro::Task<> setEach(QPointer<MpvPlayer> player, QList<Setting> settings);

// Loads url and leaves it paused. Throws PlayerError when libmpv refuses it.
QCoro::Task<> openPaused(QPointer<MpvPlayer> player, QString url, std::optional<IptvSource::Headers> headers);

// Waits until done answers true on a change of the player, at most
// timeoutMs; false on the time-out or when the player went.
QCoro::Task<bool> waitUntil(QPointer<MpvPlayer> player, std::function<bool(const MpvPlayer &)> done, int timeoutMs);

// Waits (at most timeoutMs) until the loaded file opened: its duration or
// a position is known, or it ended. False when it ended without opening,
// or the player went.
QCoro::Task<bool> waitOpened(QPointer<MpvPlayer> player, int timeoutMs);

// Destroys the player and waits (bounded) until its libmpv instance is gone.
QCoro::Task<> dispose(std::unique_ptr<MpvPlayer> player);

} // namespace hiddenplayer
} // namespace zelvo
