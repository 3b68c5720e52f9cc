#pragma once

#include <QtGlobal>

namespace zelvo {

// Milliseconds of a monotonic clock that starts at the first call; only
// differences between two readings mean anything.
qint64 monotonicMs();

} // namespace zelvo
