#pragma once

#include "data/profile.h"
#include "data/sources/iptvsource.h"

#include <memory>

namespace zelvo {

// The source of an account: an M3uSource for a playlist account, an
// XtreamApi otherwise.
std::unique_ptr<IptvSource> sourceFor(const Profile &profile);

} // namespace zelvo
