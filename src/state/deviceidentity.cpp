#include "state/deviceidentity.h"

#include "state/devicecode.h"

namespace zelvo {

namespace {
std::unique_ptr<DeviceIdentity> &deviceIdentitySlot()
{
    static std::unique_ptr<DeviceIdentity> identity;
    return identity;
}
} // namespace

DeviceIdentity &DeviceIdentity::instance()
{
    auto &identity = deviceIdentitySlot();
    if (!identity)
        identity = std::make_unique<InertDeviceIdentity>();
    return *identity;
}

void DeviceIdentity::setInstance(std::unique_ptr<DeviceIdentity> identity)
{
    deviceIdentitySlot() = std::move(identity);
}

QString DeviceIdentity::deviceIdLabel() const
{
    return DeviceCode::format(deviceId().value_or(QString()));
}

void DeviceIdentity::setSyncAccount(std::optional<QString> account)
{
    if (account == _syncAccount)
        return;
    _syncAccount = std::move(account);
    storeSyncAccount(_syncAccount);
    _deviceAlertCount = 0;
    // A copy: a listener may add another.
    const auto listeners = _listeners;
    for (const auto &listener : listeners)
        listener();
}

void DeviceIdentity::addListener(std::function<void()> listener)
{
    _listeners.push_back(std::move(listener));
}

QCoro::Task<void> InertDeviceIdentity::start(QString, QString)
{
    co_return;
}

} // namespace zelvo
