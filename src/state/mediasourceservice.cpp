#include "state/mediasourceservice.h"

namespace zelvo {

namespace {
std::unique_ptr<MediaSourceService> &slot()
{
    static std::unique_ptr<MediaSourceService> service;
    return service;
}
} // namespace

MediaSourceService &MediaSourceService::instance()
{
    if (!slot())
        slot() = std::make_unique<InertMediaSourceService>();
    return *slot();
}

void MediaSourceService::setInstance(std::unique_ptr<MediaSourceService> service)
{
    slot() = std::move(service);
}

} // namespace zelvo
