#pragma once

#include "data/catalog/catalog.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

namespace zelvo {

// The episodes of a series information answer's "episodes" value: an
// object from season key to a list of episode objects, or a list of such
// lists (season = position + 1). Entries that are no objects are skipped,
// missing fields take their fallbacks, and any other value gives no
// episodes. Sorted by compareEpisodes.
QList<Episode> parseEpisodes(const QJsonValue &value);

// parseEpisodes of a series information answer's "episodes", on a worker
// that also lets the answer go: with every episode of a long series both
// take long enough to hold the interface still.
QCoro::Task<QList<Episode>> parseEpisodesOf(QJsonObject answer);

} // namespace zelvo
