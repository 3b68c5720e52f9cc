#include "state/deviceidentity.h"

#include "state/devicecode.h"

namespace zelvo {

namespace {
std::unique_ptr<DeviceIdentity> &slot()
{
    static std::unique_ptr<DeviceIdentity> identity;
    return identity;
}
} // namespace

DeviceIdentity &DeviceIdentity::instance()
{
    auto &identity = slot();
    if (!identity)
        identity = std::make_unique<InertDeviceIdentity>();
    return *identity;
}

void DeviceIdentity::setInstance(std::unique_ptr<DeviceIdentity> identity)
{
    slot() = std::move(identity);
}

QString DeviceIdentity::deviceIdLabel() const
{
    return DeviceCode::format(deviceId().value_or(QString()));
}

QCoro::Task<void> InertDeviceIdentity::start(QString, QString)
{
    co_return;
}

} // namespace zelvo
