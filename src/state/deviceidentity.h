#pragma once

#include "core/intnotifier.h"
#include "core/lifecyclelistener.h"
#include "data/makerapi.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class MakerApi;
class SecureStorage;

// This device towards the maker's server: a short id users can read and
// type, a secret that proves it, the model and the platform kind, and the
// check-in that registers them with the account code of the open IPTV
// login. The reply brings the login's new-device alert count and the days
// downloads stay. Id and secret live in secure storage (in memory only,
// for the run, when that fails); everything else in memory.
class DeviceIdentity : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kThrottleSeconds = 30 * 60;
    static constexpr int kModelWaitMs = 3000;

    // Null arguments: the process-wide client and store, the system clock.
    explicit DeviceIdentity(MakerApi *api = nullptr, SecureStorage *storage = nullptr, Clock clock = {});
    ~DeviceIdentity() override;

    // The start step: platform ("desktop", "android-tv"), id and secret
    // loaded or made (awaited), the model read and a forced check-in
    // started, and a check-in on every resume.
    QCoro::Task<void> init(QString platform);

    // True when registered as far as this call knows: the reply applied or
    // dropped as stale, or skipped within 30 minutes of the last one
    // (unless forced); false without an id or when the request failed.
    // Calls may overlap; sequence numbers keep a stale reply out.
    QCoro::Task<bool> checkin(bool force = false);

    const std::optional<QString> &deviceId() const { return _deviceId; }
    const std::optional<QString> &deviceSecret() const { return _deviceSecret; }
    const std::optional<QString> &platform() const { return _platform; }
    // Appends "device_id" and "device_secret" (those known) to a request
    // body: the account code alone is computable by anyone holding the
    // IPTV login, so sync requests prove the device as well.
    void appendProof(JsonFields &body) const;
    // The device id in groups of four; empty without an id.
    QString deviceIdLabel() const;

    // The account code sent with check-ins; none while no account's code is
    // known. A different value zeroes the alert count and notifies.
    const std::optional<QString> &syncAccount() const { return _syncAccount; }
    void setSyncAccount(std::optional<QString> account);

    // New-device alerts of the current account.
    IntNotifier &alertCount() { return _alertCount; }
    const IntNotifier &alertCount() const { return _alertCount; }
    // While a check-in request runs.
    bool checkingIn() const { return _running > 0; }
    const std::optional<QDateTime> &lastCheckin() const { return _lastCheckin; }
    int checkinSeq() const { return _checkinSeq; }
    int appliedSeq() const { return _appliedSeq; }

    // Receives a check-in's "download_days" once the download manager exists.
    static inline std::function<void(int days)> retentionDaysHook;

    static std::optional<QString> cleanDeviceModel(const std::optional<QString> &text);
    static QString newDeviceSecret();
    static QString newDeviceId();
    static bool isValidDeviceSecret(const QString &text);
    // The model as the platform reports it: on Linux the DMI product name,
    // else "Linux"; read off the event loop.
    static QFuture<std::optional<QString>> readDeviceModel();
    // The locale name sent with a check-in: the platform's, up to a ".".
    static QString localeName();

    // The resume watch, once init ran (tests call its show()).
    LifecycleListener *lifecycle() const { return _lifecycle; }

    static DeviceIdentity &instance();
    // Installs an identity (tests); none: a fresh one on next use.
    static void setInstance(std::unique_ptr<DeviceIdentity> identity);

Q_SIGNALS:
    // A check-in started or ended, or the account changed.
    void changed();

private:
    QCoro::Task<void> _loadDeviceId();
    QCoro::Task<std::optional<QString>> _modelOrNull();
    MakerApi &_api() const;
    SecureStorage &_storage() const;
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

    MakerApi *_apiIn;
    SecureStorage *_storageIn;
    Clock _clock;
    std::optional<QString> _deviceId;
    std::optional<QString> _deviceSecret;
    std::optional<QString> _platform;
    std::optional<QFuture<std::optional<QString>>> _model;
    QFutureWatcher<std::optional<QString>> _modelWatch;
    std::optional<QString> _syncAccount;
    IntNotifier _alertCount;
    int _running = 0;
    std::optional<QDateTime> _lastCheckin;
    int _checkinSeq = 0;
    int _appliedSeq = 0;
    QPointer<LifecycleListener> _lifecycle;
};

} // namespace zelvo
