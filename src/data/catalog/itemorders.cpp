#include "data/catalog/catalogbuild.h"

#include "core/textfold.h"

#include <algorithm>
#include <vector>

namespace zelvo {

SectionOrders _orders(const ItemList &items)
{
    // Sorting compact rows instead of the items keeps the name comparisons
    // from chasing item pointers through memory; each order sorts only what
    // it compares, as moving the rows costs more than most comparisons.
    // Most name comparisons are settled by the names' folded prefixes.
    // The number sorts break their last ties by place, as a stable sort
    // would, so that they need no buffer beside the rows.
    // The rows are the build's largest temporaries (the sort's buffer is
    // half as many again): they carry only what most comparisons need, and
    // the numbers' rows are made once the names' have gone.
    struct NameRow {
        NaturalPrefix prefix;
        quint32 index;
    };
    std::vector<NameRow> byName;
    std::vector<qint64> addedOf; // by place: read in the A-Z order below
    byName.reserve(size_t(items.size()));
    addedOf.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        byName.push_back(NameRow{naturalPrefix(items[i]->name), quint32(i)});
        addedOf.push_back(items[i]->added);
    }
    auto listOf = [&](const auto &sorted, auto indexOf) {
        ItemList list;
        list.reserve(items.size());
        for (const auto &row : sorted)
            list.append(items[indexOf(row)]);
        return list;
    };

    SectionOrders orders;
    orders.insert(SortMode::provider, items);

    // stable_sort: a merge stays in bounds whatever the text comparison does
    std::stable_sort(byName.begin(), byName.end(), [&items](const NameRow &a, const NameRow &b) {
        int c = compareNaturalPrefixes(a.prefix, b.prefix);
        if (c == 0) { // the names are only looked up past equal prefixes
            const CatalogItem &first = *items[a.index];
            const CatalogItem &second = *items[b.index];
            c = naturalCompare(first.name, second.name);
            if (c == 0)
                c = first.key.compare(second.key);
        }
        return c < 0;
    });
    const ItemList az = listOf(byName, [](const NameRow &row) { return row.index; });
    orders.insert(SortMode::az, az);
    orders.insert(SortMode::za, ItemList(az.crbegin(), az.crend()));

    // The A-Z order is total (up to repeated keys, which keep the provider
    // order), so a stable sort of it by "added" alone gives the ties in A-Z order.
    struct AddedRow {
        qint64 added;
        quint32 index;
        quint32 azPlace;
    };
    std::vector<AddedRow> byAdded;
    byAdded.reserve(byName.size());
    for (const NameRow &row : byName)
        byAdded.push_back(AddedRow{addedOf[row.index], row.index, quint32(byAdded.size())});
    byName = {};
    addedOf = {};
    std::sort(byAdded.begin(), byAdded.end(), [](const AddedRow &a, const AddedRow &b) {
        return a.added != b.added ? a.added > b.added : a.azPlace < b.azPlace;
    });
    orders.insert(SortMode::recent, listOf(byAdded, [](const AddedRow &row) { return row.index; }));
    byAdded = {};

    struct RatingRow {
        double rating;
        qint64 added;
        quint32 index;
    };
    std::vector<RatingRow> byRating;
    byRating.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        byRating.push_back(RatingRow{items[i]->rating, items[i]->added, quint32(i)});
    // full ties (equal rating and added) keep the provider order
    std::sort(byRating.begin(), byRating.end(), [](const RatingRow &a, const RatingRow &b) {
        if (a.rating != b.rating)
            return a.rating > b.rating;
        if (a.added != b.added)
            return a.added > b.added;
        return a.index < b.index;
    });
    orders.insert(SortMode::rating, listOf(byRating, [](const RatingRow &row) { return row.index; }));
    return orders;
}

} // namespace zelvo
