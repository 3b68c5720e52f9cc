#pragma once

#include "data/sources/iptvsource.h"
#include "player/mpv/mpvplayer.h"
#include "player/mpv/mpvvideoitem.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// One opened stream: a libmpv player, the video item that draws it and the
// URL it plays. The two-slot player creates, swaps and frees slots; a slot
// is freed exactly once, by `dispose`.
class PlayerSlot {
public:
    using Headers = IptvSource::Headers;
    using HeadersHook = std::function<std::optional<Headers>(const QString &url)>;

    // What to open: the URL, the start position and the request headers.
    struct Media {
        QString url;
        std::optional<double> start;
        std::optional<Headers> headers;
    };

    // The request headers of the active account for a URL. The desktop
    // start-up replaces the default, which answers none.
    static HeadersHook headersFor;
    static std::optional<Headers> _noHeaders(const QString &url);

    // A new slot for url, nothing loaded yet. The video item is created in
    // surface, which must be in a window that renders; the slot is returned
    // once the item's render context exists (libmpv fails a file loaded
    // before).
    // Only network URLs are accepted unless localFile says the program
    // opens a file of its own. Throws PlayerError.
    static QCoro::Task<std::shared_ptr<PlayerSlot>> create(QString url, bool live, bool refreshFromMemory, bool video,
                                                           QPointer<QQuickItem> surface, bool localFile = false);
    // The stream tuning; options libmpv rejects are skipped.
    static QCoro::Task<> tune(QPointer<MpvPlayer> player, bool live, bool hwdec = true);
    static Media media(const QString &url, std::optional<double> start = std::nullopt);
    // Video track "auto" or "no"; a failure is ignored.
    static QCoro::Task<> setVideo(QPointer<MpvPlayer> player, bool video);
    // Frees the video item and the player, and waits (bounded) until the
    // libmpv instance is gone. Safe to call for a freed slot.
    static QCoro::Task<> dispose(std::shared_ptr<PlayerSlot> slot);

    // Loads the media into this slot's player and starts playback. Throws
    // PlayerError when the URL is not accepted or libmpv refuses it.
    QCoro::Task<> open(Media media);

    MpvPlayer *player() const { return _player.get(); }
    MpvVideoItem *controller() const { return _controller; }
    bool hasFirstFrame() const { return _controller && _controller->framesRendered() > 0; }
    bool localFile() const { return _localFile; }
    bool disposed() const { return _disposed; }

    QString url;

private:
    PlayerSlot() = default;
    static QCoro::Task<> setOptions(QPointer<MpvPlayer> player, QList<QPair<QString, QVariant>> options);

    std::unique_ptr<MpvPlayer> _player;
    QPointer<MpvVideoItem> _controller;
    bool _localFile = false;
    bool _disposed = false;
};

} // namespace zelvo
