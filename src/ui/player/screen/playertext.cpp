/*
 * Passes both texts to shared formatters, turning milliseconds into seconds first: 90000 becomes
 * 90.
 */
#include "ui/player/screen/playertext.h"

#include "data/formatting.h"
#include "player/playbacklabels.h"

namespace zelvo {

QString PlayerText::clock(double ms)
{
    return formatDuration(ms / 1000.0);
}

QString PlayerText::speed(double rate)
{
    return speedLabel(rate);
}

} // namespace zelvo
