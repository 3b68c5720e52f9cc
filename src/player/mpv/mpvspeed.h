#pragma once

#include "player/mpv/mpvplayer.h"

#include <QPointer>

namespace zelvo {

// The playback rate a screen chose, applied again whenever the screen's
// active player changes: after a switch or a reconnection the new player
// would otherwise run at normal speed. One per player screen and tile.
class MpvSpeed {
public:
    // Remembers both and sets the player's rate; a refusal is ignored.
    void set(MpvPlayer *player, double rate);
    // Call whenever the active player may have changed.
    void follow(MpvPlayer *player);

    double rate() const { return _rate; }
    MpvPlayer *player() const { return _player; }

private:
    double _rate = 1.0;
    QPointer<MpvPlayer> _player;
};

} // namespace zelvo
