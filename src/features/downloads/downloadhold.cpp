#include "features/downloads/downloadhold.h"

#include "features/downloads/downloadservice.h"

namespace zelvo {

bool isSingleConnection(const std::optional<AccountInfo> &info)
{
    return info && info->maxConnections() && *info->maxConnections() == 1;
}

void DownloadHold::atSetUp(bool single, bool local, bool handedOver)
{
    if (handedOver) {
        _held = true;
        return;
    }
    _held = single && !local && _downloads->hasActive();
    if (_held)
        _downloads->pauseForPlayback();
}

void DownloadHold::takeOver(bool single, bool local)
{
    if (single && !local) {
        _held = true;
        return;
    }
    if (!_held)
        _downloads->resumeAfterPlayback();
}

bool DownloadHold::handOver()
{
    const bool had = _held;
    _held = false;
    return had;
}

void DownloadHold::release()
{
    if (!_held)
        return;
    _held = false;
    _downloads->resumeAfterPlayback();
}

} // namespace zelvo
