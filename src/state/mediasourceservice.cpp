#include "state/mediasourceservice.h"

namespace zelvo {

namespace {
std::unique_ptr<MediaSourceService> &mediaSourceServiceSlot()
{
    static std::unique_ptr<MediaSourceService> service;
    return service;
}
} // namespace

MediaSourceService &MediaSourceService::instance()
{
    if (!mediaSourceServiceSlot())
        mediaSourceServiceSlot() = std::make_unique<InertMediaSourceService>();
    return *mediaSourceServiceSlot();
}

void MediaSourceService::setInstance(std::unique_ptr<MediaSourceService> service)
{
    mediaSourceServiceSlot() = std::move(service);
}

} // namespace zelvo
