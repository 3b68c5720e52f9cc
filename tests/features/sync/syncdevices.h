#pragma once

// Two (or more) devices of one IPTV login in one test process, each with
// its own support folder, clock, identity, store and sync services, all
// talking to one maker's-server fake.
#include "data/makerapi.h"
#include "data/profile.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/sync/ratingsync.h"
#include "features/sync/usersync.h"
#include "state/deviceidentity.h"
#include "support/fakemakerserver.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QTest>
#include <memory>

namespace zelvo::test {

inline Profile syncLogin(const QString &user = QStringLiteral("anna"), const QString &password = QStringLiteral("s3cret"))
{
    return Profile(QStringLiteral("p1"), QStringLiteral("Home"), QStringLiteral("http://tv.example.com:8000"), user,
                   password);
}

struct SyncDevice {
    SupportDir dir;
    MemorySecureStorage storage;
    std::unique_ptr<DeviceIdentity> identity;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UserStore> store;
    std::unique_ptr<UserDataSync> sync;
    std::unique_ptr<RatingSync> ratings;
    qint64 offsetMs = 0; // this device's clock against the real one

    qint64 nowMs() const { return QDateTime::currentMSecsSinceEpoch() + offsetMs; }
};

// The fake and the devices of one case; the process-wide clock offset back
// at 0 before and after.
class SyncBench {
public:
    SyncBench()
    {
        UserStore::serverClockOffset = 0;
        UserStore::serverClockKnown = false;
        error = fake.start();
        api = std::make_unique<MakerApi>(fake.base());
    }
    ~SyncBench()
    {
        UserStore::serverClockOffset = 0;
        UserStore::serverClockKnown = false;
    }

    std::unique_ptr<SyncDevice> device(qint64 offsetMs = 0)
    {
        auto d = std::make_unique<SyncDevice>();
        d->offsetMs = offsetMs;
        d->identity = std::make_unique<DeviceIdentity>(api.get(), &d->storage);
        QCoro::waitFor(d->identity->init(QStringLiteral("desktop")));
        if (!QTest::qWaitFor([&] { return d->identity->appliedSeq() == 1; }, 10000))
            qWarning("no check-in");
        d->settings = std::make_unique<SettingsStore>(d->dir.file(QStringLiteral("settings.json")));
        QCoro::waitFor(d->settings->load());
        SyncDevice *raw = d.get();
        d->store = std::make_unique<UserStore>(d->dir.file(QStringLiteral("user_p1.json")),
                                               [raw] { return raw->nowMs() * 1000; });
        QCoro::waitFor(d->store->load());
        d->sync = std::make_unique<UserDataSync>(api.get(), d->identity.get(), [raw] { return raw->nowMs(); });
        d->sync->init(d->settings.get(), true);
        d->ratings = std::make_unique<RatingSync>(api.get(), d->identity.get(), [raw] { return raw->nowMs(); });
        d->ratings->init();
        return d;
    }

    FakeMakerServer fake;
    QString error;
    std::unique_ptr<MakerApi> api;
};

} // namespace zelvo::test
