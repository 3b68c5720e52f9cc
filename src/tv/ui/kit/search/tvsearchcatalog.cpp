#include "tv/ui/kit/search/tvsearchcatalog.h"

#include "core/textfold.h"
#include "data/catalog/searchindex.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"

namespace zelvo {

namespace {

// The catalogue's own index holds each section's names in one buffer and
// each order as places, made once per catalogue and gone with it: a search
// scans the buffer once, then walks the order over the hits, with no text
// per item.
std::optional<TvSearchHits> searchSection(const Catalog &catalog, Section section, const QString &folded,
                                          bool guarding)
{
    const SectionIndex &index = catalog.index(section);
    const PlaceBits matched = index.names.matching(folded);
    // The lock guards what the adult categories list: their places, a small
    // part of the section, are kept out of both the hits and the count.
    PlaceBits guarded;
    const bool anyGuarded = guarding && !index.adultPlaces.empty();
    if (anyGuarded) {
        guarded = PlaceBits(matched.size());
        for (quint32 place : index.adultPlaces)
            guarded.set(place);
    }
    TvSearchHits out;
    out.section = section;
    const SortMode mode = section == Section::live ? SortMode::provider : SortMode::rating;
    for (quint32 place : index.order(mode)) {
        if (!matched.test(place) || (anyGuarded && guarded.test(place)))
            continue;
        if (out.hits.size() < TvSearchHits::kMaxHits)
            out.hits.append(index.items.at(place));
        ++out.total;
    }
    if (out.total == 0)
        return std::nullopt;
    return out;
}

} // namespace

QList<TvSearchHits> tvSearchCatalog(const CatalogPtr &catalog, const AdultLock *lock, const QString &query)
{
    const QString folded = normalizeForSearch(trimSpace(query));
    if (folded.isEmpty() || !catalog)
        return {};
    const bool guarding = lock && lock->guarding();
    QList<TvSearchHits> groups;
    for (Section section : kSections) {
        if (std::optional<TvSearchHits> hits = searchSection(*catalog, section, folded, guarding))
            groups.append(std::move(*hits));
    }
    return groups;
}

QList<TvSearchHits> tvSearchCatalog(const QString &query)
{
    return tvSearchCatalog(AppState::instance().catalog(), &AdultLock::instance(), query);
}

} // namespace zelvo
