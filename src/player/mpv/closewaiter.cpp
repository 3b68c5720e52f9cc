/*
 * Sets its flag before queuing the signal, so repeated calls emit it once.
 */
#include "player/mpv/closewaiter.h"

namespace zelvo {

void CloseWaiter::complete()
{
    if (_completed)
        return;
    _completed = true;
    QMetaObject::invokeMethod(this, &CloseWaiter::completed, Qt::QueuedConnection);
}

} // namespace zelvo
