#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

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

    static DeviceIdentity &instance();
    // Installs the identity (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<DeviceIdentity> identity);
};

class InertDeviceIdentity : public DeviceIdentity {
public:
    QCoro::Task<void> start(QString supportDir, QString platformKind) override;
    std::optional<QString> deviceId() const override { return std::nullopt; }
};

} // namespace zelvo
