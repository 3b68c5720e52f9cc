/*
 * Gives tests an adult lock whose surroundings are plain fields. The constructor loads the
 * settings, then hands the lock hooks that read those fields at each call, so a test changes what
 * the lock sees by assigning to a field, even midway. The two coroutine helpers turn a thrown pin
 * error into a value that a test can wait for.
 */
#pragma once

// A lock wired to loaded settings, storage of the test's choice, a clock the
// test moves and a hasher that counts its runs.
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "features/adult/adultpinerror.h"
#include "core/pbkdf2.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QtConcurrent>

#include <memory>

namespace zelvo::test {

// The hooks capture this, so a fixture must stay where it was built: a copy or move would leave
// them pointing at the old one.
struct AdultFixture {
    explicit AdultFixture(SecureStorage *storage = nullptr)
        : settings(dir.file(QStringLiteral("settings.json")))
        , store(storage ? storage : &memory)
    {
        QCoro::waitFor(settings.load());
        lock.setStorage(store);
        lock.setClock([this] { return now; });
        lock.setHasher([this](QString pin, QString salt, int rounds) {
            // Counted on the calling thread before the worker starts, so a plain int is enough.
            ++hashes;
            return QtConcurrent::run(&pbkdf2Hex, std::move(pin), std::move(salt), rounds);
        });
        AdultLockHooks hooks;
        hooks.settings = [this] { return settingsLoaded ? &settings : nullptr; };
        hooks.openAccount = [this] { return open; };
        hooks.savedAccounts = [this] { return saved; };
        hooks.catalog = [this] { return catalog ? catalog : Catalog::empty(); };
        hooks.catalogDir = [this](const QString &id) -> std::optional<QString> {
            if (!stateReady)
                return std::nullopt;
            return dir.path() + QStringLiteral("/catalog/") + id;
        };
        hooks.rebuildFromCache = [this]() -> QCoro::Task<void> {
            ++rebuilds;
            co_return;
        };
        lock.setHooks(std::move(hooks));
    }

    // Declared first because the settings path comes from it.
    SupportDir dir;
    SettingsStore settings;
    MemorySecureStorage memory;
    // Not owned: storage passed in must outlive the fixture.
    SecureStorage *store;
    AdultLock lock;
    qint64 now = 1'000'000'000;
    int hashes = 0;
    int rebuilds = 0;
    bool settingsLoaded = true;
    bool stateReady = true;
    std::optional<Profile> open;
    QList<Profile> saved;
    CatalogPtr catalog;
};

// QCoro::waitFor never returns when the awaited task throws: catch here.
template <typename T>
QCoro::Task<std::optional<T>> caught(QCoro::Task<T> task, std::optional<AdultPinError> *error)
{
    try {
        T value = co_await std::move(task);
        // On success the error is left untouched; exceptions of other types still pass through.
        co_return value;
    } catch (const AdultPinError &e) {
        *error = e;
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> caughtVoid(QCoro::Task<void> task, std::optional<AdultPinError> *error)
{
    try {
        co_await std::move(task);
        co_return true;
    } catch (const AdultPinError &e) {
        *error = e;
    }
    co_return false;
}

} // namespace zelvo::test
