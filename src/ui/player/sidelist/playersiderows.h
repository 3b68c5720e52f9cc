#pragma once

#include <QAbstractListModel>
#include <QVariantMap>

namespace zelvo {

class PlayerSideList;

// The rows of a side list as a list model: the view builds only the rows
// in sight, so a section of many thousand titles costs nothing until it
// scrolls. Every value is read from the list when the view asks for it.
class PlayerSideRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        keyRole = Qt::UserRole + 1,
        kindRole,
        titleRole,
        subtitleRole,
        failedRole,
        pictureRole,
        progressRole,
        watchedRole,
        spinnerRole,
        currentRole,
    };

    explicit PlayerSideRows(const PlayerSideList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every role of one row by its name.
    QVariantMap map(int row) const;

    // Around a change of the list's rows.
    void beginRebuild() { beginResetModel(); }
    void endRebuild() { endResetModel(); }
    // The rows stayed, their marks (spinner, failure text) changed.
    void marksChanged();

private:
    const PlayerSideList &_list;
};

} // namespace zelvo
