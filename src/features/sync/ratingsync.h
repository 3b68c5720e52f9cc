#pragma once

#include "core/lifecyclelistener.h"
#include "data/profile.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/userstore.h"
#include "features/sync/syncrunner.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

namespace zelvo {

class MakerApi;

// True when an account's ratings can sync: an M3U account with an account
// code, an Xtream account with a user name and a password.
bool ratingSyncable(const Profile &profile);

// Own-rating sync with the maker's server: ships the attached store's
// rating queue and pending wipe to "/zelvoiptv/ratings" under the login's
// account code and merges what comes back. Runs 3 s after a change, on
// pulls that are due (a minute apart unless changes wait), on resume and,
// with changes waiting, on pause. Single flight; a request during a run
// makes exactly one more.
class RatingSync : public SyncRunner, public RatingService {
    Q_OBJECT
public:
    static constexpr int kBatch = 200;
    // Requests of one run at most, whatever the server says of "more".
    static constexpr int kMaxRounds = 100;
    static constexpr int kDebounceMs = 3000;
    static constexpr qint64 kPullGapMs = 60000;

    // Null arguments: the process-wide client and identity, the system clock.
    explicit RatingSync(MakerApi *api = nullptr, DeviceIdentity *identity = nullptr, Clock clock = {});
    ~RatingSync() override;

    void init() override;
    void attach(const Profile &profile, UserStore *store) override;
    void detach() override;
    QCoro::Task<void> pull(bool force = false) override;
    QCoro::Task<void> flush() override;

    LifecycleListener *lifecycle() const { return _lifecycle; }
    bool _hasPending() const;
    void _schedule();

private:
    QCoro::Task<void> _trigger() override { return flush(); }
    QCoro::Task<void> _once() override;

    std::optional<Profile> _profile;
    QPointer<UserStore> _store;
    QTimer _debounce;
    std::optional<qint64> _lastStart;
    QPointer<LifecycleListener> _lifecycle;
};

} // namespace zelvo
