#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvo {

// One member of a listed FTP folder.
struct FtpEntry {
    QString name;
    bool isDir = false;
    std::optional<qint64> size;
    std::optional<QDateTime> modified; // local time, from MLSD only

    bool operator==(const FtpEntry &) const = default;
};

} // namespace zelvo
