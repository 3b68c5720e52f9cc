#include "tv/diskformat/tvdiskformatname.h"

namespace zelvo {

std::optional<QString> tvDiskFormatName(const TvVolume &volume)
{
    switch (volume.format()) {
    case TvDiskFormat::fat32:
        return QStringLiteral("FAT32");
    case TvDiskFormat::exfat:
        return QStringLiteral("exFAT");
    case TvDiskFormat::ntfs:
        return QStringLiteral("NTFS");
    case TvDiskFormat::other:
        return volume.fs->toUpper();
    case TvDiskFormat::unknown:
        break;
    }
    return std::nullopt;
}

} // namespace zelvo
