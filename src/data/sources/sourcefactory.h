#pragma once

#include "data/profile.h"
#include "data/sources/iptvsource.h"

#include <memory>
#include <stdexcept>

namespace zelvo {

// Thrown by sourceFor for an M3U account while that source is not part of
// the program yet.
class SourceUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The source of an account: an XtreamApi for an Xtream-style account. An
// M3U account throws SourceUnavailableError for now.
std::unique_ptr<IptvSource> sourceFor(const Profile &profile);

} // namespace zelvo
