/*
 * Keeps one delay across changing players: set() stores, announces and then applies it, while
 * follow() ignores a null or unchanged player and reapplies only a non-zero delay.
 */
#include "ui/player/sheets/audiodelay.h"

#include "player/screens/sheettracks.h"

namespace zelvo {

void AudioDelay::set(MpvPlayer *player, double seconds)
{
    _player = player;
    _seconds = steppedDelay(seconds, kLimit);
    emit changed();
    if (player)
        player->setProperty(QStringLiteral("audio-delay"), oneDecimal(_seconds));
}

void AudioDelay::follow(MpvPlayer *player)
{
    if (!player || player == _player)
        return;
    _player = player;
    if (_seconds != 0)
        set(player, _seconds);
}

} // namespace zelvo
