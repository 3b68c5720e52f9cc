#pragma once

#include "data/profile.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace zelvo {

class SettingsStore;
class UserStore;

// Keeps the open account's favourites, folders, progress and history in
// step with other devices. The service itself lives in a higher layer,
// which installs it at start-up; this is the face the application state,
// the settings and the exit call.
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

    // The anonymous account code: 64 lower-case hex digits, PBKDF2 of the
    // IPTV login, so that the devices of one login meet on the maker's
    // server without its user name, password or playlist link ever leaving
    // them. The salt prefix is fixed: every device must derive the same code.
    static constexpr int kRounds = 60000;
    static QString saltPrefix() { return QStringLiteral("tuvemo-dral-q3"); }

    // Host and non-default port of an address, lower case; the whole text
    // lower-cased when it does not parse.
    static QString hostKey(const QString &address);
    // Every Xtream account; an M3U account whose link carries a login, a
    // credential or a key. A public list has none.
    static bool hasAccount(const Profile &profile);
    // None for an account without one. Derived off the event loop, once per
    // login and run.
    static QCoro::Task<std::optional<QString>> accountFor(Profile profile);
    static QCoro::Task<QString> _account(QString base, QString user, QString password);
    // pbkdf2Hex(password, salt, kRounds) through the process cache, which
    // is touched only on the event loop; one derivation of a login at a time.
    static QCoro::Task<QString> _pbkdf2(QString password, QString salt);
    // SHA-256 of salt "|" password to the code.
    static QHash<QString, QString> &_cache();
    // Derivations run so far (not cache hits), for tests and benchmarks.
    static int derivationCount();

    // The installed service; none before start-up installs one (or where a
    // test runs without).
    static SyncService *instance();
    static void setInstance(std::unique_ptr<SyncService> service);
};

// The login without its password, hashed: the same after a password
// change, another for another login.
QString ratingScopeOf(const Profile &profile);


} // namespace zelvo
