/*
 * Maps a flat list onto table cells by arithmetic and stores no entries of its own. sourceRow
 * turns a cell into a list row, data reads through it, and sourceDataChanged maps the other way.
 * _rows is recomputed only in reset, so anything that alters the entry count or _columns has to
 * end there.
 */
#include "ui/kit/lists/gridcells.h"

#include <algorithm>

namespace zelvo {

GridCells::GridCells(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void GridCells::setSource(QAbstractItemModel *source)
{
    if (_source == source)
        return;
    // Without this the old source would go on resetting the table.
    if (_source)
        _source->disconnect(this);
    _source = source;
    if (_source) {
        // A listing changes as a whole; only its marks change in place.
        connect(_source, &QAbstractItemModel::modelReset, this, &GridCells::reset);
        connect(_source, &QAbstractItemModel::layoutChanged, this, &GridCells::reset);
        connect(_source, &QAbstractItemModel::rowsInserted, this, &GridCells::reset);
        connect(_source, &QAbstractItemModel::rowsRemoved, this, &GridCells::reset);
        connect(_source, &QAbstractItemModel::rowsMoved, this, &GridCells::reset);
        connect(_source, &QAbstractItemModel::dataChanged, this, &GridCells::sourceDataChanged);
        // QPointer is already null when destroyed is emitted, so this reset leaves an empty table.
        connect(_source, &QObject::destroyed, this, &GridCells::reset);
    }
    reset();
    emit sourceChanged();
}

void GridCells::setColumns(int columns)
{
    // At least one column, since _columns is used as a divisor.
    columns = std::max(1, columns);
    if (_columns == columns)
        return;
    _columns = columns;
    reset();
    emit columnsChanged();
}

int GridCells::sourceCount() const
{
    return _source ? _source->rowCount() : 0;
}

int GridCells::sourceRow(int row, int column) const
{
    if (row < 0 || column < 0 || column >= _columns)
        return -1;
    // Multiplied in 64 bits so that a large row cannot overflow. With 4 columns, row 2, column 1
    // is entry 9: shown if there are 10 entries, -1 if there are 9.
    const qint64 flat = qint64(row) * _columns + column;
    return flat < sourceCount() ? int(flat) : -1;
}

void GridCells::reset()
{
    beginResetModel();
    const int count = sourceCount();
    // Rounds up so that a partly filled last row counts: 10 entries in 4 columns give 13 / 4 = 3
    // rows.
    _rows = (count + _columns - 1) / _columns;
    endResetModel();
    emit reshaped();
}

void GridCells::sourceDataChanged(const QModelIndex &from, const QModelIndex &to, const QList<int> &roles)
{
    if (_rows == 0 || !from.isValid() || !to.isValid())
        return;
    const int first = std::clamp(from.row() / _columns, 0, _rows - 1);
    const int last = std::clamp(to.row() / _columns, 0, _rows - 1);
    const bool oneRow = first == last;
    // A change within one table row keeps its exact columns: with 4 columns, entries 5 to 6 are
    // row 1, columns 1 to 2. Entries 3 to 5 span two rows, and a rectangle from column 3 to 1
    // would be invalid, so both rows are reported whole.
    emit dataChanged(index(first, oneRow ? from.row() % _columns : 0),
                     index(last, oneRow ? to.row() % _columns : _columns - 1), roles);
}

int GridCells::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _rows;
}

int GridCells::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _columns;
}

QVariant GridCells::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !_source)
        return {};
    const int row = sourceRow(index.row(), index.column());
    if (row >= 0)
        return _source->data(_source->index(row, 0), role);
    // A view's typed properties take an empty value without a complaint,
    // where an invalid one would not convert.
    if (sourceCount() == 0)
        return {};
    return QVariant(_source->data(_source->index(0, 0), role).metaType());
}

QHash<int, QByteArray> GridCells::roleNames() const
{
    return _source ? _source->roleNames() : QHash<int, QByteArray>();
}

} // namespace zelvo
