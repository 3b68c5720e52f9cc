#include "tv/ui/kit/search/tvsearchcatalog.h"

#include "core/textfold.h"
#include "data/catalog/searchindex.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zelvo {

namespace {

// A section's names laid out in the order its hits are shown, so that a
// search is one scan of one buffer whose hits come already in that order,
// with no text per item.
struct OrderedNames {
    ItemList items;
    // The catalogue index's own when its places are already in this order.
    const SearchNames *names = nullptr;
    SearchNames own;
    // Positions of the items the adult categories list, ascending, as
    // bits and as a list: a small part of the section.
    PlaceBits adult;
    std::vector<quint32> adultAt;
};

SortMode shownOrder(Section section)
{
    return section == Section::live ? SortMode::provider : SortMode::rating;
}

// Made in place: names may point at own.
std::unique_ptr<const OrderedNames> orderedNames(const Catalog &catalog, Section section)
{
    const SectionIndex &index = catalog.index(section);
    const std::vector<quint32> &order = index.order(shownOrder(section));
    auto made = std::make_unique<OrderedNames>();
    OrderedNames &out = *made;
    out.items.reserve(qsizetype(order.size()));
    bool inPlaceOrder = order.size() == size_t(index.items.size());
    for (size_t i = 0; i < order.size(); ++i) {
        out.items.append(index.items.at(order[i]));
        inPlaceOrder = inPlaceOrder && order[i] == i;
    }
    if (inPlaceOrder) {
        out.names = &index.names;
    } else {
        out.own = SearchNames::of(out.items);
        out.names = &out.own;
    }
    PlaceBits adultPlaces(index.items.size());
    for (quint32 place : index.adultPlaces)
        adultPlaces.set(place);
    out.adult = PlaceBits(qsizetype(order.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        if (!index.adultPlaces.empty() && adultPlaces.test(order[i])) {
            out.adult.set(quint32(i));
            out.adultAt.push_back(quint32(i));
        }
    }
    return made;
}

// Made on a catalogue's first search, for that catalogue object only, and
// let go by the first search after it went; the main loop only, as the
// catalogue's own index.
struct CatalogNames {
    std::weak_ptr<const Catalog> catalog;
    std::array<std::unique_ptr<const OrderedNames>, kSections.size()> sections;
};

const OrderedNames &namesOf(const CatalogPtr &catalog, Section section)
{
    static std::vector<CatalogNames> kept;
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const CatalogNames &c) { return c.catalog.expired(); }),
               kept.end());
    auto found = std::find_if(kept.begin(), kept.end(),
                              [&](const CatalogNames &c) { return c.catalog.lock() == catalog; });
    if (found == kept.end()) {
        kept.push_back(CatalogNames{catalog, {}});
        found = kept.end() - 1;
    }
    std::unique_ptr<const OrderedNames> &slot = found->sections[size_t(section)];
    if (!slot)
        slot = orderedNames(*catalog, section);
    return *slot;
}

std::optional<TvSearchHits> searchSection(const CatalogPtr &catalog, Section section, const QString &folded,
                                          bool guarding)
{
    const OrderedNames &ordered = namesOf(catalog, section);
    const PlaceBits matched = ordered.names->matching(folded);
    qsizetype total = matched.count();
    if (total == 0)
        return std::nullopt;
    const bool skipAdult = guarding && !ordered.adultAt.empty();
    if (skipAdult) {
        for (quint32 at : ordered.adultAt)
            total -= matched.test(at) ? 1 : 0;
        if (total == 0)
            return std::nullopt;
    }
    TvSearchHits out;
    out.section = section;
    out.total = int(total);
    matched.forEach([&](quint32 at) {
        if (out.hits.size() < TvSearchHits::kMaxHits && !(skipAdult && ordered.adult.test(at)))
            out.hits.append(ordered.items.at(at));
    });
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
        if (std::optional<TvSearchHits> hits = searchSection(catalog, section, folded, guarding))
            groups.append(std::move(*hits));
    }
    return groups;
}

QList<TvSearchHits> tvSearchCatalog(const QString &query)
{
    return tvSearchCatalog(AppState::instance().catalog(), &AdultLock::instance(), query);
}

} // namespace zelvo
