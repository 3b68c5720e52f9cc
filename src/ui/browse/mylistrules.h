#pragma once

#include "ui/browse/browsestate.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace zelvo {

class AdultLock;

// What My List shows of a folder and how its edit list maps back onto the
// stored order. Pure functions over the catalogue, the lock and the keys,
// so the screen keeps no copy of the user data.
namespace MyListRules {

inline const QString kFav = QStringLiteral("fav");

// The catalogue items of the keys in stored order, without keys the
// catalogue lacks, adult items while the lock guards, items whose folded
// name lacks query (already folded), then ordered by sort.
ItemRefs items(const Catalog &catalog, const AdultLock *lock, const QStringList &keys,
               const QString &query, SortMode sort);

// The count a folder tile shows: stored keys, less the catalogue's hidden
// adult keys and, while guarding, the adult ones. Keys of items that left
// the catalogue still count.
int visibleCount(const Catalog &catalog, const AdultLock *lock, const QStringList &keys);

// Dragging is offered only over the stored order itself.
inline bool reorderable(SortMode sort, const QString &query)
{
    return sort == SortMode::provider && query.isEmpty();
}

// The stored positions of the items at shown positions from and to; none
// when either is out of range or its key is not stored.
std::optional<std::pair<int, int>> storedMove(const QStringList &stored, const QStringList &shown,
                                              int from, int to);

} // namespace MyListRules

} // namespace zelvo
