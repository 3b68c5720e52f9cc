// The multiview button: the screen hands its content over to multiview,
// whose first tile plays it from the same address and position.
#include "ui/player/screen/playerscreen.h"

#include "player/mpv/mpvplayer.h"
#include "player/platform/playerorientation.h"

namespace zelvo {

// Collects what multiview needs to go on with the current content, then gives up this screen's
// playback through _handOver. The result holds the content under one key and the window and
// download state under another. It is empty when the screen is gone or already replaced, so a
// second press hands nothing over.
QVariantMap PlayerScreen::openMultiview()
{
    _hideTimer.stop();
    if (_gone() || _replaced)
        return {};
    QVariantMap initial;
    if (_live) {
        // During a first open there is no current channel yet, so the pending one is passed on.
        const ChannelPtr shown = _channel ? _channel : _pendingChannel;
        if (shown)
            initial.insert(QStringLiteral("key"), shown->key);
    } else if (_vod && _vod->item) {
        initial.insert(QStringLiteral("key"), _vod->item->key);
        if (const auto &e = _vod->episode)
            initial.insert(QStringLiteral("episode"),
                           QVariantMap{{QStringLiteral("id"), e->id},
                                       {QStringLiteral("season"), e->season},
                                       {QStringLiteral("number"), e->number},
                                       {QStringLiteral("title"), e->title},
                                       {QStringLiteral("extension"), e->extension}});
        const MpvPlayer *player = _activePlayer();
        const std::optional<double> at = player ? player->position() : std::nullopt;
        // Seconds become whole milliseconds, so 12.5 gives 12500. Without a known position the
        // title's start offset is used.
        initial.insert(QStringLiteral("fromMs"), at ? qint64(*at * 1000) : qint64(_vod->start.count()));
        if (!_vodUrl.isEmpty())
            initial.insert(QStringLiteral("source"), _vodUrl);
    }
    PlayerOrientation::instance().leave();
    // Runs after the position and address are read, because it pauses the player and marks the
    // screen replaced.
    const PlayerHandoff handoff = _handOver();
    return {{QStringLiteral("initial"), initial},
            {QStringLiteral("handoff"), QVariantMap{{QStringLiteral("fullscreen"), handoff.fullscreen},
                                                    {QStringLiteral("downloadsHeld"), handoff.downloadsHeld}}}};
}

} // namespace zelvo
