#pragma once

#include <QString>

namespace zelvo {

// The last episode opened in a series.
struct SeriesPointer {
    QString episodeId;
    int season = 0;

    bool operator==(const SeriesPointer &) const = default;
};

} // namespace zelvo
