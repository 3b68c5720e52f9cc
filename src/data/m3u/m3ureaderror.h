#pragma once

#include <stdexcept>
#include <string>

namespace zelvo {

// A playlist file that could not be opened or read; what() carries the
// file system's reason.
class M3uReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace zelvo
