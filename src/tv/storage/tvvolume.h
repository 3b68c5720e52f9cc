#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <optional>

namespace zelvo {

// File-system family of a disk, in the order the screens rank them.
enum class TvDiskFormat { fat32, exfat, ntfs, other, unknown };
// The problem the screens show and offer to mend for a disk.
enum class TvDiskIssue { none, readOnly, fat32, unreadable };
// How disks can be read: a broad permission, a picked folder tree, not at all.
enum class TvReadMode { permission, picker, none };
// Why picking a disk's folder tree failed.
enum class TvPickFailure { noPicker, otherDisk, cancelled };

QString tvDiskIssueName(TvDiskIssue issue);

// Case-insensitive lookup of a file-system name; none and "fuseblk" (which
// could be anything behind FUSE) are unknown.
TvDiskFormat tvDiskFormatOf(const std::optional<QString> &fs);
// A platform document URI rather than a plain path.
bool isTvDocumentUri(const QString &text);

// One mounted removable disk.
struct TvVolume {
    static constexpr qint64 kFat32MaxFile = 4294967295LL;

    QString id; // "usb:" + UUID, else + root, else + dir
    QString label;
    QString dir; // the application's own folder on the disk
    std::optional<QString> root;
    bool readOnly = false;
    std::optional<QString> fs;
    std::optional<qint64> total;

    // The root is left out: the same disk may come back under another mount.
    bool operator==(const TvVolume &other) const
    {
        return id == other.id && dir == other.dir && readOnly == other.readOnly && label == other.label
            && fs == other.fs && total == other.total;
    }
    QString toString() const;
    TvDiskFormat format() const { return tvDiskFormatOf(fs); }
    std::optional<qint64> maxFileBytes() const
    {
        return format() == TvDiskFormat::fat32 ? std::optional<qint64>(kFat32MaxFile) : std::nullopt;
    }
};
size_t qHash(const TvVolume &volume, size_t seed = 0);

// A plugged-in disk the platform cannot mount.
struct TvUnreadableDisk {
    QString id; // "usb:" + UUID, else + label
    QString label;
    bool operator==(const TvUnreadableDisk &) const = default;
    QString toString() const;
};

// What the television's own settings can do with a disk; each flag unset
// until the platform said.
struct TvFormatCaps {
    std::optional<bool> exfatFormat;
    std::optional<bool> exfatMount;
    std::optional<bool> adoptable;
};

// One entry of a platform document tree.
struct TvDocument {
    QString uri;
    QString name;
    bool dir = false;
    std::optional<qint64> size;
};

// Exactly one of the two is set.
struct TvPickResult {
    std::optional<TvPickFailure> failure;
    std::optional<QString> tree;
};

} // namespace zelvo

Q_DECLARE_METATYPE(zelvo::TvVolume)
