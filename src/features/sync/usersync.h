#pragma once

#include "core/lifecyclelistener.h"
#include "data/profile.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/syncservice.h"
#include "data/userstore/userstore.h"
#include "state/deviceidentity.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

namespace zelvo {

class MakerApi;

// User-data sync with the maker's server: ships the attached store's change
// queue to "/zelvoiptv/sync" under the login's account code, applies what
// comes back, keeps cursor and epoch, measures the server clock, and
// decides when to run (a 15 s debounce after changes, every 120 s, on
// resume and pause). Runs are single-flight; one asked for during a run
// makes exactly one more.
class UserDataSync : public QObject, public SyncService {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // local epoch milliseconds

    static constexpr int kBatch = 500;
    static constexpr int kDebounceMs = 15000;
    static constexpr int kPeriodMs = 120000;
    static constexpr qint64 kDesktopResumeGapMs = 60000;

    // Null arguments: the process-wide client and identity, the system clock.
    explicit UserDataSync(MakerApi *api = nullptr, DeviceIdentity *identity = nullptr, Clock clock = {});
    ~UserDataSync() override;

    void init(SettingsStore *settings, bool desktop) override;
    void attach(const Profile &profile, UserStore *store) override;
    void detach() override;
    QCoro::Task<void> syncNow() override;
    // The attached store's last finished run (local time); none without one.
    std::optional<QDateTime> lastSyncAt() const;

    bool enabled() const;
    // When the last run finished completely (local time); none until then.
    const std::optional<QDateTime> &lastSync() const { return _lastSync; }
    LifecycleListener *lifecycle() const { return _lifecycle; }
    bool running() const { return _running; }

    void _schedule();

Q_SIGNALS:
    void lastSyncChanged();
    void runEnded();

private:
    QCoro::Task<void> _quiet();
    QCoro::Task<void> _loop();
    QCoro::Task<void> _once();
    MakerApi &_api() const;
    DeviceIdentity &_identity() const;
    qint64 _nowMs() const { return _clock ? _clock() : QDateTime::currentMSecsSinceEpoch(); }

    MakerApi *_apiIn;
    QPointer<DeviceIdentity> _identityIn;
    Clock _clock;
    QPointer<SettingsStore> _settings;
    bool _desktop = false;
    std::optional<Profile> _profile;
    QPointer<UserStore> _store;
    QTimer _debounce;
    QTimer _period;
    bool _running = false;
    bool _again = false;
    std::optional<qint64> _lastStart;
    QPointer<LifecycleListener> _lifecycle;
    std::optional<QDateTime> _lastSync;
};

} // namespace zelvo
