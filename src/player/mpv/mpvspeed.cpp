#include "player/mpv/mpvspeed.h"

namespace zelvo {

void MpvSpeed::set(MpvPlayer *player, double rate)
{
    _rate = rate;
    _player = player;
    if (player)
        player->setProperty(QStringLiteral("speed"), rate);
}

void MpvSpeed::follow(MpvPlayer *player)
{
    if (!player || player == _player)
        return;
    _player = player;
    // A new player starts at 1.0: only another rate needs applying.
    if (_rate != 1.0)
        set(player, _rate);
}

} // namespace zelvo
