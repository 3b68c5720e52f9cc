#pragma once

#include "features/downloads/offlineitem.h"

#include <QString>
#include <optional>

namespace zelvo {

// The stream address of a download, only from the open account's source and
// only for that account: with an episode id its episode address, else with
// a movie id its movie address; none in every other case and for an empty
// address (a playlist that no longer knows the title).
std::optional<QString> openAccountStreamUrl(const QString &profileId, const std::optional<QString> &episodeId,
                                            const QString &extension, std::optional<qint64> movieId);
// The same for a stored item: its episode's id, else its source id as a
// movie id.
std::optional<QString> openAccountStreamUrl(const OfflineItem &item);

} // namespace zelvo
