#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

// Joins path parts into one relative path: nones are skipped, each part is
// split at "/", empty, "." and ".." pieces are dropped (a folder name never
// climbs out of the base), and the rest is joined with "/".
QString joinPath(const QList<std::optional<QString>> &parts);

} // namespace zelvo
