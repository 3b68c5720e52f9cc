#pragma once

#include "data/langinfo.h"

#include <optional>

namespace zelvo {

struct CatalogItem;

// The language hint of a movie or a series; none for anything else.
std::optional<LangInfo> langHintOf(const CatalogItem *item);

} // namespace zelvo
