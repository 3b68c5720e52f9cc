#pragma once

#include "data/catalog/catalog.h"

#include <QList>
#include <QString>

#include <memory>

namespace zelvo {

class AdultLock;

// One section's matches of a search: at most kMaxHits items in the order of
// the list searched, and how many matched in all.
struct TvSearchHits {
    static constexpr int kMaxHits = 60;
    Section section = Section::live;
    ItemList hits;
    int total = 0;
};

// The catalogue search of the television search page: live, then movies,
// then series, sections without matches left out; items the lock guards
// neither shown nor counted.
QList<TvSearchHits> tvSearchCatalog(const CatalogPtr &catalog, const AdultLock *lock,
                                    const QString &query);
// The same over the open account's catalogue and the adult lock.
QList<TvSearchHits> tvSearchCatalog(const QString &query);

} // namespace zelvo
