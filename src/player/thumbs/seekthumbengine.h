#pragma once

#include "player/mpv/mpvplayer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

// What the scrub thumbnails are taken with: a player that opens the
// title's URL beside the one on screen, seeks and takes a still.
class SeekThumbEngine {
public:
    virtual ~SeekThumbEngine() = default;
    // Throws when the URL does not open.
    virtual QCoro::Task<> open(QString url) = 0;
    // A JPEG of the frame at the position; none on a failure or time-out.
    virtual QCoro::Task<std::optional<QByteArray>> grab(double positionSeconds) = 0;
    // Frees the player without waiting; a grab still running then gives none.
    virtual void dispose() = 0;
};

// The engine over a hidden libmpv player: an 8 MiB demuxer buffer, no
// cache, software decoding, muted, and the account's request headers.
class MpvSeekThumbEngine : public SeekThumbEngine, public std::enable_shared_from_this<MpvSeekThumbEngine> {
public:
    static std::shared_ptr<SeekThumbEngine> create();

    QCoro::Task<> open(QString url) override;
    QCoro::Task<std::optional<QByteArray>> grab(double positionSeconds) override;
    void dispose() override;

    MpvPlayer *player() const { return _player.get(); }

private:
    MpvSeekThumbEngine() = default;

    std::unique_ptr<MpvPlayer> _player;
};

} // namespace zelvo
