#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

// This device towards the maker's server: its id and secret, and the
// check-in. The identity itself comes with the device services; until it is
// installed an inert one has no id and never checks in.
class DeviceIdentity {
public:
    virtual ~DeviceIdentity() = default;

    // Loads or creates the device id and secret (awaited), then starts a
    // check-in without awaiting it. platformKind: what the check-in sends.
    virtual QCoro::Task<void> start(QString supportDir, QString platformKind) = 0;
    virtual std::optional<QString> deviceId() const = 0;

    // The device id as the About rows show it; empty without an id.
    QString deviceIdLabel() const;

    // Receives the download retention in days of a check-in reply.
    std::function<void(int days)> retentionHook;

    // The sync account this device reports (none while no account's code
    // is known). A change resets the device alert count and notifies the
    // listeners; setting the same value again does neither.
    const std::optional<QString> &syncAccount() const { return _syncAccount; }
    void setSyncAccount(std::optional<QString> account);
    int deviceAlertCount() const { return _deviceAlertCount; }
    void addListener(std::function<void()> listener);

    static DeviceIdentity &instance();
    // Installs the identity (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<DeviceIdentity> identity);

protected:
    // Keeps the new value where the identity keeps its state; the inert
    // identity holds it in memory only.
    virtual void storeSyncAccount(const std::optional<QString> &account) { Q_UNUSED(account); }
    int _deviceAlertCount = 0;

private:
    std::optional<QString> _syncAccount;
    std::vector<std::function<void()>> _listeners;
};

class InertDeviceIdentity : public DeviceIdentity {
public:
    QCoro::Task<void> start(QString supportDir, QString platformKind) override;
    std::optional<QString> deviceId() const override { return std::nullopt; }
};

} // namespace zelvo
