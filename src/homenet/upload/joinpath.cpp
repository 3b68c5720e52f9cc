/*
 * Flattens the parts into one list of pieces before joining: "/a/../b", none and "c" give "a/b/c",
 * without a leading slash, as ".." is dropped, not resolved.
 */
#include "homenet/upload/joinpath.h"

#include <QStringList>

namespace zelvo {

QString joinPath(const QList<std::optional<QString>> &parts)
{
    QStringList pieces;
    for (const std::optional<QString> &part : parts) {
        if (!part)
            continue;
        for (const QString &piece : part->split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (piece != QLatin1String(".") && piece != QLatin1String(".."))
                pieces.append(piece);
        }
    }
    return pieces.join(QLatin1Char('/'));
}

} // namespace zelvo
