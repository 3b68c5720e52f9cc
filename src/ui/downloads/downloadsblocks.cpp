/*
 * Serves the page's block maps to QML and decides, for each new list, between updating single rows
 * and a full reset.
 */
#include "ui/downloads/downloadsblocks.h"

namespace zelvo {

namespace {

// Gives "row:" plus the id for a row; a block without an id, such as a header, compares by kind
// alone, so a new header text counts as an update.
QString identity(const QVariant &block)
{
    const QVariantMap map = block.toMap();
    return map.value(QStringLiteral("kind")).toString() + QLatin1Char(':') + map.value(QStringLiteral("id")).toString();
}

} // namespace

QVariant DownloadsBlocks::data(const QModelIndex &index, int role) const
{
    if (role != blockRole || !index.isValid() || index.row() >= _blocks.size())
        return {};
    return _blocks.at(index.row());
}

void DownloadsBlocks::replace(const QVariantList &blocks)
{
    bool same = blocks.size() == _blocks.size();
    for (qsizetype i = 0; same && i < blocks.size(); ++i)
        same = identity(blocks.at(i)) == identity(_blocks.at(i));
    if (!same) {
        beginResetModel();
        _blocks = blocks;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        // Equal blocks emit nothing, so only rows whose content moved are drawn again.
        if (blocks.at(i) == _blocks.at(i))
            continue;
        _blocks[i] = blocks.at(i);
        Q_EMIT dataChanged(index(int(i)), index(int(i)), {blockRole});
    }
}

} // namespace zelvo
