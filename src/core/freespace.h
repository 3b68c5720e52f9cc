#pragma once

#include <QString>
#include <optional>

namespace zelvo {

// Free bytes for an unprivileged writer on the file system that holds the
// folder, or none when it cannot be told. A folder that does not exist yet
// is answered for its nearest existing parent (where it would be made).
std::optional<qint64> freeBytesOf(const QString &folder);

} // namespace zelvo
