#include "core/monotonic.h"

#include <QElapsedTimer>

namespace zelvo {

qint64 monotonicMs()
{
    // Started once, thread-safe: readers on any thread share it.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace zelvo
