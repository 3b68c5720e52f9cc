#pragma once

#include <QCoroTask>
#include <functional>

namespace zelvo {

// What the television entry sets in the television media adapter, which
// comes with the television screens: two hooks that its LAN discovery
// awaits, the first before and the second after it (also when it fails).
// Both are empty unless the television entry sets them.
class TvMediaAdapter {
public:
    using LockHook = std::function<QCoro::Task<void>()>;

    static inline LockHook multicastAcquire;
    static inline LockHook multicastRelease;
};

} // namespace zelvo
