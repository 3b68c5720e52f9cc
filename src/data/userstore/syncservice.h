#pragma once

#include "data/profile.h"

#include <QCoroTask>
#include <memory>

namespace zelvo {

class SettingsStore;
class UserStore;

// Keeps the open account's favourites, folders, progress and history in
// step with other devices. The service itself lives in a higher layer; this
// is what the stores and the application state call, with an inert stand-in
// until that layer installs the real one.
class SyncService {
public:
    virtual ~SyncService() = default;

    // Keeps the settings (for the sync switch) and starts listening to the
    // application's resume and pause.
    virtual void init(SettingsStore *settings, bool desktop) = 0;
    // Hooks the store's onSyncChange to the service's scheduler (unhooking
    // the store attached before) and starts syncing the account.
    virtual void attach(const Profile &profile, UserStore *store) = 0;
    virtual void detach() = 0;
    // Completes when the sync pass ends; at once when sync is off.
    virtual QCoro::Task<void> syncNow() = 0;

    // The process-wide service: the inert one until another is installed.
    static SyncService &instance();
    // Installs the service (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<SyncService> service);
};

// Does nothing: change records stay queued in the store.
class InertSyncService : public SyncService {
public:
    void init(SettingsStore *, bool) override {}
    void attach(const Profile &, UserStore *) override {}
    void detach() override {}
    QCoro::Task<void> syncNow() override;
};

} // namespace zelvo
