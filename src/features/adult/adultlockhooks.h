#pragma once

#include "data/catalog/catalog.h"
#include "data/profile.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zelvo {

class SettingsStore;

// What the adult lock reads of the application state, which installs these
// when it starts. The defaults answer as a state that is not initialised:
// no settings, no accounts, an empty catalogue.
struct AdultLockHooks {
    // The settings store once it is loaded; null before.
    std::function<SettingsStore *()> settings = [] { return static_cast<SettingsStore *>(nullptr); };
    // The account open now, if any.
    std::function<std::optional<Profile>()> openAccount = [] { return std::optional<Profile>(); };
    // Every saved account, in the order of the account store.
    std::function<QList<Profile>()> savedAccounts = [] { return QList<Profile>(); };
    // The catalogue of the open account.
    std::function<CatalogPtr()> catalog = [] { return Catalog::empty(); };
    // The cache folder of an account; none while the state is not initialised.
    std::function<std::optional<QString>(const QString &accountId)> catalogDir =
        [](const QString &) { return std::optional<QString>(); };
    // Rebuilds the open account's catalogue from its cached lists (the build
    // keeps or drops adult content by the "showAdult" setting).
    std::function<QCoro::Task<void>()> rebuildFromCache = []() -> QCoro::Task<void> { co_return; };
};

} // namespace zelvo
