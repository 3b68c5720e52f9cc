#pragma once

// A real account for the kit's tests: the start-up's services on a fresh
// support folder and the session's secret service, with accounts on the
// loopback provider. What a case leaves in the secret service (the account
// list, an adult PIN) is removed when it ends.
#include "app/startup.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <functional>

#include <memory>

namespace zelvo::test {

// The provider's fixture folder copied into `into`, each JSON file passed
// through edit (by its path inside the folder) on the way; the copy's path.
inline QString providerCopy(const QString &into,
                            const std::function<void(const QString &path, QJsonDocument &json)> &edit)
{
    const QDir from(fixturesDir() + QStringLiteral("/provider"));
    QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString path = from.relativeFilePath(source);
        const QString target = into + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(target).path());
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = in.readAll();
        if (path.endsWith(QLatin1String(".json"))) {
            QJsonDocument json = QJsonDocument::fromJson(bytes);
            edit(path, json);
            bytes = json.toJson();
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
    }
    return into;
}

class KitAccount {
public:
    explicit KitAccount(const QString &dataDir = fixturesDir() + QStringLiteral("/provider"))
        : _provider(std::make_unique<FakeProvider>(dataDir))
    {
        forgetSecrets();
        StartUp::resetForTest();
    }

    ~KitAccount()
    {
        StartUp::resetForTest();
        // Deferred deletions of what the state owned run first.
        QTest::qWait(20);
        forgetSecrets();
        _provider.reset();
        _dir.reset();
    }

    // The services and the provider; false when either does not start.
    bool start(bool waitForAccounts = true)
    {
        if (!_provider->listen(0))
            return false;
        QCoro::waitFor(StartUp::_services());
        // The start does not wait for the saved accounts; unless asked not
        // to, the case begins once they are read (or secure storage failed).
        QElapsedTimer waited;
        waited.start();
        while (waitForAccounts && AppState::instance().accountsRead() == AppState::AccountsRead::reading
               && waited.elapsed() < AppState::kAccountsWaitMs + 1000)
            QTest::qWait(5);
        return AppState::instance().hasSettings();
    }

    Profile profile(const QString &id) const
    {
        return Profile(id, QStringLiteral("Account ") + id, _provider->baseUrl(), QStringLiteral("demo"),
                       QStringLiteral("demo-pass"));
    }

    // Saves and opens the account and waits for its first refresh.
    RefreshOutcome open(const QString &id = QStringLiteral("a"))
    {
        AppState &state = AppState::instance();
        QCoro::waitFor(state.profiles().upsert(profile(id)));
        QCoro::waitFor(state.openProfile(profile(id)));
        return QCoro::waitFor(state.refresh());
    }

    FakeProvider &provider() { return *_provider; }
    AppState &state() { return AppState::instance(); }
    const SupportDir &dir() const { return *_dir; }

private:
    static void forgetSecrets()
    {
        SecureStorage &storage = SecureStorage::instance();
        QCoro::waitFor(storage.remove(QString(ProfileStore::storageKey)));
        QCoro::waitFor(storage.remove(QString(AdultLock::storageKey)));
    }

    std::unique_ptr<SupportDir> _dir = std::make_unique<SupportDir>();
    std::unique_ptr<FakeProvider> _provider;
};

} // namespace zelvo::test
