#pragma once

#include "ui/browse/browsestate.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace zelvo {

// The grid's items of a browse section: one row per item, with the tile's
// key "<generation>-<item key>" so that a recompute gives fresh tiles, and
// a movie's progress (-1 for none).
class BrowseItems : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by BrowseController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { keyRole = Qt::UserRole + 1, tileKeyRole, progressRole, channelRole };

    using ProgressOf = std::function<double(const CatalogItem &)>;

    explicit BrowseItems(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    // catalog: what the items point into, held while they are shown.
    void reset(const ItemRefs &items, CatalogPtr catalog, qint64 generation, ProgressOf progress);
    int count() const { return int(_items.size()); }
    const ItemRefs &items() const { return _items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    ItemRefs _items;
    CatalogPtr _catalog;
    qint64 _generation = 0;
    ProgressOf _progress;
};

} // namespace zelvo
