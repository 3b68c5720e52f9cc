#pragma once

#include "core/errors.h"
#include "data/catalog/catalog.h"
#include "data/langinfo.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "data/sources/accountinfo.h"
#include "data/sources/iptvsource.h"
#include "state/accountissue.h"
#include "state/refreshoutcome.h"

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class SecureStorage;
class SettingsStore;
class UserStore;

// The application state every screen reads: the support folder, the
// settings and account stores, the open account with its source, user data
// and catalogue, and the refresh of that catalogue.
//
// Everything runs on the event loop. An opening or a refresh is a chain of
// awaits that another opening can overtake: each step compares the
// generation it started under with the current one and drops its result
// when they differ, so the last opening wins without locks.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(zelvo::AppState::LoadPhase loadPhase READ loadPhase NOTIFY loadPhaseChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(zelvo::AppState::CatalogStatus catalogStatus READ catalogStatusNotifier
                   NOTIFY catalogStatusChanged)
public:
    enum class LoadPhase { idle, loadingCache, refreshing, error };
    Q_ENUM(LoadPhase)
    // storageUnavailable: no account is open because the saved accounts
    // could not be read from secure storage.
    enum class CatalogStatus { noAccount, loading, ready, empty, error, storageUnavailable };
    Q_ENUM(CatalogStatus)
    // The saved account list: not asked for yet, being read, read, or not
    // readable (secure storage failed, or gave no answer in time).
    enum class AccountsRead { notStarted, reading, read, unreadable };
    // How long the start waits for secure storage before it tells the user
    // that the accounts cannot be read; the read itself goes on, and a late
    // answer still brings them.
    static constexpr int kAccountsWaitMs = 5000;

    using ProfileOpenedHook = std::function<void(const QString &profileId)>;
    using ProfileRemovedHook =
        std::function<QCoro::Task<void>(const QString &profileId, const QList<qint64> &reminderIds)>;
    // Usage statistics of a catalogue load: the item count, or none when
    // the load failed. Installed by the statistics layer.
    using CatalogLoadedHook = std::function<void(const QString &profileId, std::optional<int> itemCount)>;
    // Crash reports receive errors only in redacted form.
    using CaptureHook = std::function<void(const RedactedError &error)>;

    // The process-wide state, created on first use.
    static AppState &instance();
    // Tests: replace the instance, or drop it so that the next use creates
    // a fresh one.
    static void setInstanceForTest(std::unique_ptr<AppState> state);

    // storage: where the account store keeps its list; the process-wide
    // secure storage when none.
    explicit AppState(SecureStorage *storage = nullptr, QObject *parent = nullptr);
    ~AppState() override;

    // Support folder, settings file and account store.
    QCoro::Task<void> init();
    // The support folder and the settings file alone; nothing here waits
    // for secure storage.
    QCoro::Task<void> initSettings();
    // Reads the saved accounts (again after a failure); a call while a read
    // runs joins it. True once they were read.
    QFuture<bool> readAccounts();
    AccountsRead accountsRead() const { return _accountsRead; }
    const QString &root() const { return _root; }
    bool hasSettings() const { return _settings != nullptr; }
    // Valid only once init created it (see hasSettings).
    SettingsStore &settings() const;
    ProfileStore &profiles() { return *_profiles; }
    // Account ids name files and folders: only ids of 1 to 64 letters,
    // digits, "_" and "-" are ever put into a path.
    static bool isSafeProfileId(const QString &id);
    // The cache folder of an account; none before init or for an id that
    // cannot be a folder name.
    std::optional<QString> catalogDirOf(const QString &profileId) const;

    const std::optional<Profile> &profile() const { return _profile; }
    IptvSource *source() const { return _source.get(); }
    UserStore *userStore() const { return _userStore.get(); }
    CatalogPtr catalog() const { return _catalog; }
    const std::optional<AccountInfo> &accountInfo() const { return _accountInfo; }
    LoadPhase loadPhase() const { return _loadPhase; }
    const QString &progress() const { return _progress; }
    CatalogStatus catalogStatusNotifier() const { return _catalogStatus; }
    CatalogStatus catalogStatus() const;
    // The sentence of the failed refresh while an older catalogue is still
    // shown above it; none otherwise.
    std::optional<QString> staleListReason() const;
    // The friendly (redacted) sentence of the last failed load; none before
    // one failed.
    const std::optional<QString> &lastError() const { return _lastError; }
    std::optional<AccountIssue> accountIssue() const { return AccountIssue::from(_accountInfo); }

    // Starts opening the account; completes when the opening is in place or
    // was overtaken. Never fails.
    QCoro::Task<void> openProfile(Profile profile);
    // Starts reading the account's catalogue from its folder now, for the
    // opening of the same account that comes next (the start-up's, while the
    // other services start): that opening takes the read instead of making
    // its own. Any other opening lets it go.
    void readAhead(const Profile &profile);
    // Removes the account and everything local to it; opens the first
    // remaining account when the removed one was current. Throws what the
    // account store threw, with nothing changed, when the list cannot be
    // saved.
    QCoro::Task<void> deleteProfile(Profile profile);
    // Writes the user data, then the settings, also when the first write
    // failed. A failed write is logged with its file; afterwards a
    // std::runtime_error names every file not written. Throws
    // std::logic_error when there are no settings.
    QCoro::Task<void> flushAll();

    // One refresh per account at a time: a call while one runs for the same
    // opening joins it. Never fails.
    QCoro::Task<RefreshOutcome> refresh();
    // Rebuilds from the list files on disk, for a changed merge or adult
    // setting. Throws what the build threw.
    QCoro::Task<void> rebuildFromCache();

    // Language preferences and per-item matches, cached.
    LangPrefs langPrefs();
    bool langFeatureActive() { return langPrefs().active(); }
    std::optional<LangMatch> langMatch(const CatalogItem &item);
    std::optional<LangInfo> langFor(const CatalogItem &item) const;
    void invalidateLang();

    ProfileOpenedHook onProfileOpened;
    ProfileRemovedHook onProfileRemoved;
    CatalogLoadedHook onCatalogLoaded;
    static inline CaptureHook captureHook;

Q_SIGNALS:
    // Account switches and error changes.
    void changed();
    void catalogChanged();
    void accountInfoChanged();
    void loadPhaseChanged();
    void progressChanged();
    void catalogStatusChanged();
    void accountsReadChanged();

private:
    QString _settingsPath() const;
    QString _catalogDir(const QString &profileId) const;
    QString _userPath(const QString &profileId) const;

    void _setCatalog(CatalogPtr catalog);
    void _setAccountInfo(std::optional<AccountInfo> info);
    void _setLoadPhase(LoadPhase phase);
    void _setProgress(const QString &text);
    void _notify();
    void _syncStatus();
    static void _capture(const std::exception_ptr &error);

    QCoro::Task<void> _runReadAccounts(std::shared_ptr<QPromise<bool>> promise);
    void _setAccountsRead(AccountsRead read, const QString &why = {});
    QCoro::Task<void> _runOpen(std::shared_ptr<QPromise<void>> promise, Profile profile);
    QCoro::Task<void> _open(Profile profile);
    // Reads the account's catalogue from its folder (_build), and once
    // indexLoad is done too shows it at once, unless a previous account is
    // still shown (then _open does at the switch). Never fails; the future
    // carries what the build threw.
    // ahead: the read ahead this opening takes, if any.
    QFuture<CatalogPtr> _readCache(qint64 g, QString folder, std::optional<QFuture<void>> indexLoad,
                                   std::optional<QFuture<CatalogPtr>> ahead);
    QCoro::Task<void> _runReadCache(std::shared_ptr<QPromise<CatalogPtr>> promise, qint64 g, QString folder,
                                    std::optional<QFuture<void>> indexLoad,
                                    std::optional<QFuture<CatalogPtr>> ahead);
    // The source's own files in the folder; finishes when they are read.
    QFuture<void> _loadIndex(std::shared_ptr<IptvSource> source, QString folder, qint64 g, QString id);
    QCoro::Task<void> _runLoadIndex(std::shared_ptr<QPromise<void>> promise, std::shared_ptr<IptvSource> source,
                                    QString folder, qint64 g, QString id);
    QCoro::Task<void> _refreshAccount(qint64 g);
    void _saveAccount(const QString &profileId, const AccountInfo &info) const;
    void _loadAccountCache(const QString &folder);
    void _closeActive();

    QCoro::Task<void> _runRefresh(std::shared_ptr<QPromise<RefreshOutcome>> promise,
                                  std::shared_ptr<IptvSource> source, Profile profile, qint64 g,
                                  qint64 token);
    QCoro::Task<RefreshOutcome> _refresh(std::shared_ptr<IptvSource> source, Profile profile, qint64 g);
    // ahead: a read of the folder already running under these settings
    QCoro::Task<CatalogPtr> _build(QString folder, std::optional<QFuture<CatalogPtr>> ahead = std::nullopt);
    bool _current(qint64 g) const { return _generation == g; }

    QString _root;
    SettingsStore *_settings = nullptr;
    ProfileStore *_profiles = nullptr;
    std::optional<Profile> _profile;
    // Shared with the operations that run on them, so that a switch can let
    // go of them while an overtaken step still awaits.
    std::shared_ptr<IptvSource> _source;
    std::shared_ptr<UserStore> _userStore;
    CatalogPtr _catalog;
    std::optional<AccountInfo> _accountInfo;
    LoadPhase _loadPhase = LoadPhase::idle;
    QString _progress;
    std::optional<QString> _lastError;
    qint64 _generation = 0;
    // The opening whose catalogue was shown before its account was in place.
    qint64 _earlyCatalog = 0;
    std::optional<QString> _openingId;
    std::optional<QFuture<void>> _openTask;
    struct ReadAhead {
        QString folder;
        bool merge = true;
        bool showAdult = false;
        QFuture<CatalogPtr> read;
    };
    std::optional<ReadAhead> _readAhead;
    CatalogStatus _catalogStatus = CatalogStatus::noAccount;
    AccountsRead _accountsRead = AccountsRead::notStarted;
    std::optional<QFuture<bool>> _accountsReading;
    qint64 _accountsReads = 0;
    std::optional<QFuture<RefreshOutcome>> _refreshTask;
    qint64 _refreshGen = -1;
    qint64 _refreshToken = 0;
    QHash<QString, LangMatch> _langMatches;
    std::optional<LangPrefs> _langPrefs;
    qint64 _langRev = -1;
};

using LoadPhase = AppState::LoadPhase;
using CatalogStatus = AppState::CatalogStatus;

} // namespace zelvo
