#pragma once

#include "data/catalog/catalog.h"
#include "features/downloads/downloadrequest.h"
#include "l10n/applocalizations.h"

#include <optional>

namespace zelvo {

// The new download of a movie, or of an episode of a series, for an
// account: the fields of its record, the second line in the language of l.
DownloadRequest offlineRequest(const AppLocalizations &l, const Catalog &catalog, const CatalogItem &item,
                               const std::optional<Episode> &episode, const QString &profile);

} // namespace zelvo
