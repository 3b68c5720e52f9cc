/*
 * Picks an item's language hint by its dynamic type; a null item fails both casts and gives
 * nullopt.
 */
#include "data/catalog/itemlanghint.h"

#include "data/catalog/catalog.h"

namespace zelvo {

std::optional<LangInfo> langHintOf(const CatalogItem *item)
{
    if (const auto *movie = dynamic_cast<const Movie *>(item))
        return movie->langHint;
    if (const auto *series = dynamic_cast<const Series *>(item))
        return series->langHint;
    return std::nullopt;
}

} // namespace zelvo
