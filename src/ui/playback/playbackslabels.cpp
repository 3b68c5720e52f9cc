/*
 * Forwards each label request from QML to the function of the same name in the zelvo namespace;
 * without the zelvo:: prefix a method would find itself first.
 */
#include "ui/playback/playbackslabels.h"

#include "player/playbacklabels.h"

namespace zelvo {

QString PlaybacksLabels::bitrateLabel(double bitsPerSecond) const
{
    return zelvo::bitrateLabel(bitsPerSecond);
}

QString PlaybacksLabels::resolutionLabel(int width, int height) const
{
    return zelvo::resolutionLabel(width, height);
}

QString PlaybacksLabels::codecLabel(const QString &name) const
{
    return zelvo::codecLabel(name);
}

QString PlaybacksLabels::speedLabel(double rate) const
{
    return zelvo::speedLabel(rate);
}

} // namespace zelvo
