#include "state/mediasourceservice.h"

namespace zelvo {

namespace {
std::unique_ptr<MediaSourceServiceBase> &mediaSourceServiceSlot()
{
    static std::unique_ptr<MediaSourceServiceBase> service;
    return service;
}
} // namespace

MediaSourceServiceBase *MediaSourceServiceBase::installed()
{
    return mediaSourceServiceSlot().get();
}

void MediaSourceServiceBase::install(std::unique_ptr<MediaSourceServiceBase> service)
{
    mediaSourceServiceSlot() = std::move(service);
}

} // namespace zelvo
