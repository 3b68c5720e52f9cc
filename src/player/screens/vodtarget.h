#pragma once

#include "data/catalog/catalog.h"
#include "player/playqueue.h"

#include <QList>

#include <chrono>
#include <optional>

namespace zelvo {

// The movie or episode a player screen plays. A zero start means from the
// beginning, or from the stored resume point when the start decides so.
struct VodTarget {
    ItemPtr item;
    std::optional<Episode> episode;
    QList<Episode> episodes;
    std::chrono::milliseconds start{0};
    std::optional<PlayQueue<VodQueueItem>> queue;

    // "ep:<id>" for an episode, else the item's key: what a downloaded copy
    // and progress are stored under.
    QString offlineKey() const
    {
        if (episode)
            return QStringLiteral("ep:") + episode->id;
        return item ? item->key : QString();
    }
};

// What a player screen hands to the one that replaces it.
struct PlayerHandoff {
    bool fullscreen = false;
    // The replaced screen held paused downloads; the new one takes the hold.
    bool downloadsHeld = false;
};

// What the side list hands to its host when a row is picked.
struct PlayerPick {
    ItemPtr item;
    std::optional<Episode> episode;
    QList<Episode> episodes;
    std::chrono::milliseconds start{0};
    QList<ChannelPtr> channels;
    std::optional<PlayQueue<VodQueueItem>> queue;
};

// What a player screen asks to be replaced by: another player screen.
struct PlayerReplacement {
    ChannelPtr channel;
    QList<ChannelPtr> list;
    std::optional<VodTarget> vod;
    PlayerHandoff handoff;
};

} // namespace zelvo

// Carried through QML to the player page as a prepared target.
Q_DECLARE_METATYPE(zelvo::VodTarget)
