#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// A list model laid out as a table of `columns` columns, row after row, so
// that a TableView can show it as a grid of cards. TableView pools the
// cards that scroll away and fills them with the next row's entries, where
// GridView destroys them and builds new ones. Cells past the last entry
// answer each role with an empty value of its type (the first entry's).
class GridCells : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
public:
    explicit GridCells(QObject *parent = nullptr);

    QAbstractItemModel *source() const { return _source; }
    void setSource(QAbstractItemModel *source);
    int columns() const { return _columns; }
    void setColumns(int columns);

    // The source row a cell shows, -1 past the end.
    int sourceRow(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void columnsChanged();
    // After modelReset has reached every view: a view may lay itself out
    // at once then.
    void reshaped();

private:
    int sourceCount() const;
    void reset();
    void sourceDataChanged(const QModelIndex &from, const QModelIndex &to, const QList<int> &roles);

    QPointer<QAbstractItemModel> _source;
    int _columns = 1;
    int _rows = 0;
};

} // namespace zelvo
