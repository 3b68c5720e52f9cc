#pragma once

#include <QCborMap>
#include <optional>

namespace zelvo {

// Where a title was left, read from its "prog" entry.
struct Progress {
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    qint64 updatedAt = 0;
    // When the title was last watched to its end.
    std::optional<qint64> watchedStamp;

    // finishedAt and resumableAt (data/catalog/catalog.h) of the entry.
    bool finished() const;
    bool resumable() const;
    // 0 .. 1; 0 without a duration.
    double fraction() const;
    // The watched stamp, or the last change when the title is finished.
    std::optional<qint64> lastWatched() const;
    // None while the title is being watched again in its middle part.
    std::optional<qint64> watchedAt() const;

    // Fields of another kind read as 0 (none for "w").
    static Progress fromJson(const QCborMap &entry);

    bool operator==(const Progress &) const = default;
};

bool isWatchedProgress(const std::optional<Progress> &progress);

} // namespace zelvo
