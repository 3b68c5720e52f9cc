#pragma once

#include "core/lifecyclelistener.h"
#include "data/profile.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/syncservice.h"
#include "data/userstore/userstore.h"
#include "features/sync/syncrunner.h"

#include <QCborArray>
#include <QDateTime>
#include <QJsonArray>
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
// makes exactly one more, unless that run backs off (kBackoffMs).
class UserDataSync : public SyncRunner, public SyncService {
    Q_OBJECT
public:
    static constexpr int kBatch = 500;
    static constexpr int kDebounceMs = 15000;
    static constexpr int kPeriodMs = 120000;
    static constexpr qint64 kDesktopResumeGapMs = 60000;
    // The most requests of one run; what is left waits for the next.
    static constexpr int kMaxRounds = 100;
    // Received elements merged in one turn of the event loop.
    static constexpr int kMergeSlice = 500;
    // After a run that stopped with more still to come (the round limit,
    // or a server saying "more" with nothing new), the timers and the
    // lifecycle start no run for this long, twice as long after each
    // further such run, at most kMaxBackoffMs; syncNow itself still runs.
    static constexpr qint64 kBackoffMs = kPeriodMs;
    static constexpr qint64 kMaxBackoffMs = 30 * 60 * 1000;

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

    void _schedule();

Q_SIGNALS:
    void lastSyncChanged();

private:
    QCoro::Task<void> _trigger() override;
    QCoro::Task<void> _once() override;
    // Merges an answer's elements slice by slice; false when the store was
    // detached or gone meanwhile.
    QCoro::Task<bool> _merge(QPointer<UserStore> store, QJsonArray received, QCborArray sent);

    QPointer<SettingsStore> _settings;
    bool _desktop = false;
    std::optional<Profile> _profile;
    QPointer<UserStore> _store;
    QTimer _debounce;
    QTimer _period;
    std::optional<qint64> _lastStart;
    QPointer<LifecycleListener> _lifecycle;
    std::optional<QDateTime> _lastSync;
    qint64 _backoffUntil = 0;
    int _backoffs = 0;
};

} // namespace zelvo
