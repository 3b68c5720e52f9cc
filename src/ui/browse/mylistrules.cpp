/*
 * Filters and orders a folder's keys for display, counts them for its tile, and maps a drag on the
 * shown list back to stored positions. The functions hold no state, and items returns pointers
 * into the catalogue, so its result is valid only while that catalogue lives.
 */
#include "ui/browse/mylistrules.h"

#include "features/adult/adultlock.h"

#include <algorithm>

namespace zelvo::MyListRules {

ItemRefs items(const Catalog &catalog, const AdultLock *lock, const QStringList &keys,
               const QString &query, SortMode sort)
{
    // A null lock counts as not guarding.
    const bool guarding = lock && lock->guarding();
    ItemRefs shown;
    shown.reserve(keys.size());
    for (const QString &key : keys) {
        const auto found = catalog.byKey.constFind(key);
        if (found == catalog.byKey.constEnd() || !found.value())
            continue;
        const CatalogItem &item = *found.value();
        if (guarding && catalog.isAdult(item))
            continue;
        if (!query.isEmpty() && !item.searchName.contains(query))
            continue;
        shown.append(&item);
    }
    // Provider order is the stored order, so nothing is sorted. The recent and rating sorts are
    // stable, so ties keep stored order: ratings 7, 9, 7 become 9, then the first 7, then the
    // second.
    switch (sort) {
    case SortMode::provider:
        break;
    case SortMode::az:
        std::sort(shown.begin(), shown.end(), [](ItemRef a, ItemRef b) { return compareByName(*a, *b) < 0; });
        break;
    case SortMode::za:
        std::sort(shown.begin(), shown.end(), [](ItemRef a, ItemRef b) { return compareByName(*b, *a) < 0; });
        break;
    case SortMode::recent:
        std::stable_sort(shown.begin(), shown.end(), [](ItemRef a, ItemRef b) { return a->added > b->added; });
        break;
    case SortMode::rating:
        std::stable_sort(shown.begin(), shown.end(), [](ItemRef a, ItemRef b) { return a->rating > b->rating; });
        break;
    }
    return shown;
}

int visibleCount(const Catalog &catalog, const AdultLock *lock, const QStringList &keys)
{
    const bool guarding = lock && lock->guarding();
    // With nothing hidden and no guarding every key counts, so the loop can be skipped.
    if (catalog.hiddenKeys.isEmpty() && !guarding)
        return int(keys.size());
    int count = 0;
    for (const QString &key : keys) {
        if (catalog.hiddenKeys.contains(key))
            continue;
        if (guarding && catalog.isAdultKey(key))
            continue;
        ++count;
    }
    return count;
}

std::optional<std::pair<int, int>> storedMove(const QStringList &stored, const QStringList &shown,
                                              int from, int to)
{
    // Checked before the at calls below, which require valid indexes.
    if (from < 0 || to < 0 || from >= shown.size() || to >= shown.size())
        return std::nullopt;
    // Keys left out of the shown list shift positions: with a, x, b stored and a, b shown, moving
    // 0 to 1 gives 0 and 2.
    const int i = int(stored.indexOf(shown.at(from)));
    const int j = int(stored.indexOf(shown.at(to)));
    if (i < 0 || j < 0)
        return std::nullopt;
    return std::make_pair(i, j);
}

} // namespace zelvo::MyListRules
