#include "state/devicewatchservice.h"

namespace zelvo {

namespace {
std::unique_ptr<DeviceWatchService> &deviceWatchServiceSlot()
{
    static std::unique_ptr<DeviceWatchService> service;
    return service;
}
} // namespace

DeviceWatchService &DeviceWatchService::instance()
{
    auto &service = deviceWatchServiceSlot();
    if (!service)
        service = std::make_unique<InertDeviceWatchService>();
    return *service;
}

void DeviceWatchService::setInstance(std::unique_ptr<DeviceWatchService> service)
{
    deviceWatchServiceSlot() = std::move(service);
}

QCoro::Task<void> InertDeviceWatchService::init()
{
    co_return;
}

} // namespace zelvo
