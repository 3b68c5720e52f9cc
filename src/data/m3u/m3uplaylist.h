#pragma once

#include "data/m3u/m3uentry.h"

#include <QList>
#include <QStringList>

namespace zelvo {

// Everything one parse found.
struct M3uPlaylist {
    QStringList guideUrls;   // from the #EXTM3U lines, distinct, first seen first
    QList<M3uEntry> entries; // file order
    qint64 drmSkipped = 0;   // links dropped as DRM-protected
};

} // namespace zelvo
