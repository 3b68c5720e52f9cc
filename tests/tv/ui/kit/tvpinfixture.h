#pragma once

// The process-wide adult lock wired to memory storage, loaded settings, the
// test's accounts and catalogue, and a clock the test moves.
#include "core/pbkdf2.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "support/memorystorage.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QTest>
#include <QtConcurrent>

#include <memory>

namespace zelvo::test {

struct TvPinFixture {
    TvPinFixture()
        : settings(dir.file(QStringLiteral("settings.json")))
    {
        QCoro::waitFor(settings.load());
        AdultLock::resetInstanceForTest();
        AdultLock &lock = AdultLock::instance();
        lock.setStorage(&storage);
        lock.setClock([this] { return now; });
        lock.setHasher([this](QString pin, QString salt, int rounds) {
            ++hashes;
            return QtConcurrent::run(&pbkdf2Hex, std::move(pin), std::move(salt), rounds);
        });
        AdultLockHooks hooks;
        hooks.settings = [this] { return &settings; };
        hooks.openAccount = [this] { return open; };
        hooks.savedAccounts = [this] { return saved; };
        hooks.catalog = [this] { return catalog ? catalog : Catalog::empty(); };
        lock.setHooks(std::move(hooks));
        lock.watchApp(true);
    }

    ~TvPinFixture()
    {
        AdultLock::resetInstanceForTest();
        // A pending write must land before its folder goes.
        QCoro::waitFor(settings.flush());
    }

    AdultLock &lock() { return AdultLock::instance(); }

    // atLaunch: the launch gate rises as at a start.
    void setPin(const QString &pin, bool atLaunch = false)
    {
        QCoro::waitFor(lock().setPin(pin));
        if (atLaunch) {
            lock().setPinAtLaunch(true);
            QCoro::waitFor(lock().load());
        }
        hashes = 0;
    }

    SupportDir dir;
    SettingsStore settings;
    MemoryStorage storage;
    qint64 now = 1'000'000'000;
    int hashes = 0;
    std::optional<Profile> open;
    QList<Profile> saved;
    CatalogPtr catalog;
};

} // namespace zelvo::test
