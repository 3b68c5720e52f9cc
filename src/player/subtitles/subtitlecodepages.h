#pragma once

#include <array>

namespace zelvo::subtitlecodepages {

inline constexpr int kCount = 13;

// The legacy code pages a subtitle file can be read in, by id; kTables
// holds their upper halves in this order.
inline constexpr std::array<const char *, kCount> kIds = {
    "cp1254", "iso-8859-9", "cp1252", "iso-8859-1", "iso-8859-15", "cp1250", "iso-8859-2",
    "cp1251", "koi8-r",     "cp1253", "iso-8859-7", "cp1255",      "cp1256",
};

extern const char16_t kTables[kCount][128];

} // namespace zelvo::subtitlecodepages
