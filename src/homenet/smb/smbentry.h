#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvo::smb {

// One member of a listed SMB folder.
struct SmbEntry {
    QString name;
    bool isDir = false;
    std::optional<quint64> size;       // none for a folder
    std::optional<QDateTime> modified; // local time; none when the server sent none
    bool hidden = false;               // hidden or system attribute

    bool operator==(const SmbEntry &) const = default;
};

} // namespace zelvo::smb
