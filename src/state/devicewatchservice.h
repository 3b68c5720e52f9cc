#pragma once

#include "state/accountdevice.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace zelvo {

class AppLocalizations;
class DeviceIdentity;
class MakerApi;

// The devices on the open IPTV login and its new-device alerts, from the
// maker's server; alerts are acknowledged ("dismiss") and devices removed
// ("forget"). It follows the device identity's account code and mirrors
// the number of open alerts into the identity's alert count, which the
// check-in also sets, so that every badge agrees. One request at a time:
// plain refreshes join the running one, acknowledging and forgetting queue
// behind it, and at most one follow-up runs.
class DeviceWatchService : public QObject {
    Q_OBJECT
public:
    static inline int retryDelayMs = 2000; // tests shorten it

    // The error codes; empty: none.
    static inline const QString kNoAccount = QStringLiteral("noAccount");
    static inline const QString kVerify = QStringLiteral("verify");
    static inline const QString kNetwork = QStringLiteral("network");
    // Not the service's: the build names no server to ask.
    static inline const QString kNoService = QStringLiteral("noService");

    // Null arguments: the process-wide identity and client.
    explicit DeviceWatchService(DeviceIdentity *identity = nullptr, MakerApi *api = nullptr);

    // Once per run: follows the identity from now on.
    void init();

    // True when the lists were fetched.
    QCoro::Task<bool> refresh(std::optional<qint64> ack = {}, std::optional<QString> forget = {});
    // Acknowledges every alert held (true at once without any).
    QCoro::Task<bool> dismissAll();
    QCoro::Task<bool> forget(AccountDevice device);

    // One request: a 200's object (none when the body is not one), a 403 or
    // 404 as {"_status": n}, none for anything else.
    QCoro::Task<std::optional<QJsonObject>> post(QString account, std::optional<qint64> ack, QString deviceId,
                                                 std::optional<QString> deviceSecret, std::optional<QString> forget);

    const std::optional<QString> &account() const { return _account; }
    const QList<AccountDevice> &devices() const { return _devices; }
    const QList<DeviceAlert> &alerts() const { return _alerts; }
    // False when the build names no usable server: nothing can be listed.
    bool hasService() const;
    bool busy() const { return _busy; }
    bool loaded() const { return _loaded; }
    const QString &error() const { return _error; }
    // The newest alert the television's dialog presented; kept for the run.
    qint64 lastShownAlertId() const { return _lastShownAlertId; }
    void setLastShownAlertId(qint64 id) { _lastShownAlertId = id; }

    static DeviceWatchService &instance();
    // Installs a service (tests); none: a fresh one on next use.
    static void setInstance(std::unique_ptr<DeviceWatchService> service);

Q_SIGNALS:
    // busy, error, the lists or the account changed.
    void changed();
    void requestEnded();

private:
    DeviceIdentity &_identity() const;
    MakerApi &_api() const;
    void _onIdentity();
    void _onCount(int count);
    QCoro::Task<bool> _run(std::optional<qint64> ack, std::optional<QString> forget);
    QCoro::Task<std::optional<QJsonObject>> _send(QString account, std::optional<qint64> ack,
                                                  std::optional<QString> forget);

    QPointer<DeviceIdentity> _identityIn;
    MakerApi *_apiIn;
    std::optional<QString> _account;
    QList<AccountDevice> _devices;
    QList<DeviceAlert> _alerts;
    bool _busy = false;
    bool _loaded = false;
    QString _error;
    qint64 _lastShownAlertId = 0;
    bool _inFlight = false;
    bool _again = false;
    bool _ownEcho = false;
    bool _waitingCheckin = false;
    std::optional<int> _pendingCount;
    bool _inited = false;
    bool _identityRan = false;
};

// The sentence for an error code of the device list; empty for none.
QString deviceErrorText(const AppLocalizations &l10n, const QString &code);

} // namespace zelvo
