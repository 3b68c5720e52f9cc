/*
 * Reads a stored progress entry and answers whether the title counts as watched, from the
 * position, the duration and an optional stamp.
 */
#include "data/userstore/progress.h"

#include "data/catalog/catalog.h"

#include <algorithm>

namespace zelvo {

bool Progress::finished() const { return finishedAt(positionMs, durationMs); }

bool Progress::resumable() const { return resumableAt(positionMs, durationMs); }

double Progress::fraction() const
{
    // Also keeps the division below from a zero duration. 45 of 60 minutes gives 0.75; a position
    // past the end gives 1.
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

std::optional<qint64> Progress::lastWatched() const
{
    // The stamp goes first: it survives a restart of the title, when finished() no longer holds.
    if (watchedStamp)
        return watchedStamp;
    if (finished())
        return updatedAt;
    return std::nullopt;
}

std::optional<qint64> Progress::watchedAt() const
{
    // Asked before the stamp, which would otherwise still report the title as watched.
    if (rewatchingAt(positionMs, durationMs))
        return std::nullopt;
    return lastWatched();
}

Progress Progress::fromJson(const QCborMap &entry)
{
    auto integer = [&entry](const char *key) {
        const QCborValue v = entry.value(QLatin1String(key));
        return v.isInteger() ? v.toInteger() : 0;
    };
    Progress p;
    p.positionMs = integer("p");
    p.durationMs = integer("d");
    p.updatedAt = integer("t");
    const QCborValue w = entry.value(QLatin1String("w"));
    // Left unset rather than 0, since 0 would count as a stamp.
    if (w.isInteger())
        p.watchedStamp = w.toInteger();
    return p;
}

bool isWatchedProgress(const std::optional<Progress> &progress)
{
    return progress && progress->watchedAt().has_value();
}

} // namespace zelvo
