#include "core/freespace.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace zelvo {

std::optional<qint64> freeBytesOf(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Bounded by the depth of the path: each turn goes one folder up.
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    const qint64 free = storage.bytesAvailable();
    if (free < 0)
        return std::nullopt;
    return free;
}

} // namespace zelvo
