#pragma once

#include "data/catalog/catalog.h"
#include "player/slots/dualplayer.h"
#include "player/mpv/mpvspeed.h"
#include "player/picturefit.h"
#include "ui/player/sheets/audiodelay.h"
#include "ui/player/sheets/subtitlesession.h"

#include <QPointer>
#include <QQuickItem>

#include <memory>
#include <tuple>
#include <optional>

namespace zelvo {

// What the screen starts tile 1 with: the player screen's item, and for an
// on-demand title its episode, position and the address it was playing.
struct MultiviewInitial {
    ItemPtr item;
    std::optional<Episode> episode;
    std::optional<qint64> fromMs;
    std::optional<QString> source;
};

// One tile: its player, what it plays and its own picture settings. The
// surface is the item the player draws into; it travels with the tile when
// tiles are swapped, so a moved player keeps its video item.
struct MultiviewTile {
    std::unique_ptr<DualPlayer> player;
    ItemPtr item;
    QString name;
    std::optional<Episode> episode;
    std::optional<QString> url;
    std::optional<qint64> savedMs;
    bool held = false;
    VideoAspect aspect = VideoAspect::fit;
    // The tile's own subtitle file and delays and its rate: they follow the
    // tile's active player, so a switch or a Try again keeps them.
    std::unique_ptr<SubtitleSession> subs = std::make_unique<SubtitleSession>();
    std::unique_ptr<AudioDelay> audioDelay = std::make_unique<AudioDelay>();
    MpvSpeed speed;
    // The player the aspect was last applied to.
    QPointer<MpvPlayer> aspectOn;
    // Set when an open neither played nor failed within the open time-out.
    bool timedOut = false;
    int openGen = 0;
    QPointer<QQuickItem> surface;
    // The active media player whose playing and buffering changes redraw
    // the tile (the player's own change signal does not carry them), and
    // what the tile showed of it last: {playing, buffering, failed, picture}.
    QPointer<MpvPlayer> watched;
    QMetaObject::Connection watch;
    std::optional<std::tuple<bool, bool, bool, int, int>> seen;

    bool live() const { return item && item->section == Section::live; }
    bool hasContent() const { return item != nullptr; }
    MpvPlayer *media() const
    {
        return player && player->active() ? player->active()->player() : nullptr;
    }
    // The player reported an error and its stream neither plays nor buffers.
    bool failed() const;
};

} // namespace zelvo
