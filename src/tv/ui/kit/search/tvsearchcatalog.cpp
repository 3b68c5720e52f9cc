#include "tv/ui/kit/search/tvsearchcatalog.h"

namespace zelvo {

// Inert until the search lands.
QList<TvSearchHits> tvSearchCatalog(const CatalogPtr &, const AdultLock *, const QString &)
{
    return {};
}

QList<TvSearchHits> tvSearchCatalog(const QString &)
{
    return {};
}

} // namespace zelvo
