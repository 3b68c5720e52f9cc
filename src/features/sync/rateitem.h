#pragma once

#include "data/catalog/catalog.h"

#include <QString>
#include <optional>

namespace zelvo {

class UserStore;

// Whether a title's identity (IMDb id, cleaned title, year) may go with
// its rating: it has no categories, or one of them belongs to its section
// in the catalogue and it is not adult.
bool identityAllowed(const CatalogItem &item, const Catalog &catalog);

// Stores the user's own stars for a title (none, or outside 1 to 5,
// clears them), with its identity where identityAllowed.
void rateItem(UserStore &store, const CatalogItem &item, std::optional<int> stars, const Catalog &catalog,
              const std::optional<QString> &imdbId, const std::optional<QString> &title);

} // namespace zelvo
