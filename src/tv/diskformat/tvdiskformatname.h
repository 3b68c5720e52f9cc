#pragma once

#include "tv/storage/tvvolume.h"

#include <QString>
#include <optional>

namespace zelvo {

// A disk's file system as the television names it to the user: "FAT32",
// "exFAT", "NTFS", any other named one in upper case; none when the file
// system has no name (or is only "fuseblk").
std::optional<QString> tvDiskFormatName(const TvVolume &volume);

} // namespace zelvo
