#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The downloads page's blocks as a list model: a new build whose blocks
// are the same ones (kind and id, in the same order) updates them in
// place, so that rows keep their items (and a press in progress) while
// their progress moves; any other change resets the list.
class DownloadsBlocks : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { blockRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(_blocks.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{blockRole, "block"}}; }

    void replace(const QVariantList &blocks);
    const QVariantList &blocks() const { return _blocks; }

private:
    QVariantList _blocks;
};

} // namespace zelvo
