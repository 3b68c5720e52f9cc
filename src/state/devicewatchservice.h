#pragma once

#include <QCoroTask>
#include <memory>

namespace zelvo {

// Watches the device list of the account. The service comes with the
// device services; until it is installed an inert one watches nothing.
class DeviceWatchService {
public:
    virtual ~DeviceWatchService() = default;

    // Once per run: starts watching (it follows the device identity).
    virtual QCoro::Task<void> init() = 0;

    static DeviceWatchService &instance();
    // Installs the service (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<DeviceWatchService> service);
};

class InertDeviceWatchService : public DeviceWatchService {
public:
    QCoro::Task<void> init() override;
};

} // namespace zelvo
