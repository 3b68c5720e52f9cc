/*
 * Serves the grid's items to QML as a flat list that reset replaces as a whole, with each role's
 * value worked out when it is asked for.
 */
#include "ui/browse/browseitems.h"

namespace zelvo {

void BrowseItems::reset(const ItemRefs &items, CatalogPtr catalog, qint64 generation, ProgressOf progress)
{
    // Taken before the swap, so countChanged is emitted only when the number differs.
    const int before = count();
    beginResetModel();
    _items = items;
    _catalog = std::move(catalog);
    _generation = generation;
    _progress = std::move(progress);
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

int BrowseItems::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant BrowseItems::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const CatalogItem &item = *_items.at(index.row());
    switch (role) {
    case keyRole: return item.key;
    // Generation 3 and key "movie:12" give "3-movie:12", so the same item gets a new tile key when
    // the generation changes.
    case tileKeyRole: return QString::number(_generation) + QLatin1Char('-') + item.key;
    case progressRole: return _progress ? _progress(item) : -1.0;
    case channelRole: return item.section == Section::live;
    default: return {};
    }
}

QHash<int, QByteArray> BrowseItems::roleNames() const
{
    return {{keyRole, "itemKey"}, {tileKeyRole, "tileKey"}, {progressRole, "progress"}, {channelRole, "channel"}};
}

} // namespace zelvo
