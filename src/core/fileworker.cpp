#include "core/fileworker.h"

#include <QThreadPool>

namespace zelvo {

namespace {

struct SerialPool {
    QThreadPool pool;
    SerialPool() { pool.setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(SerialPool, serialPool)

} // namespace

QThreadPool *fileWorker()
{
    return &serialPool()->pool;
}

bool waitForFileWork(int timeoutMs)
{
    return serialPool()->pool.waitForDone(timeoutMs);
}

} // namespace zelvo
