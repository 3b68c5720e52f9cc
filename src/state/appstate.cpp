#include "state/appstate.h"

#include "core/apppaths.h"
#include "core/log.h"
#include "core/privatefile.h"
#include "core/telemetry.h"
#include "data/catalog/catalogsnapshot.h"
#include "data/settings/settingsstore.h"
#include "data/sources/sourcefactory.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/syncservice.h"
#include "data/userstore/userstore.h"
#include "state/deviceidentity.h"
#include "state/mediasourceservice.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

namespace zelvo {

namespace {
std::unique_ptr<AppState> &appStateSlot()
{
    static std::unique_ptr<AppState> state;
    return state;
}
} // namespace

AppState &AppState::instance()
{
    if (!appStateSlot())
        appStateSlot() = std::make_unique<AppState>();
    return *appStateSlot();
}

void AppState::setInstanceForTest(std::unique_ptr<AppState> state)
{
    appStateSlot() = std::move(state);
}

AppState::AppState(SecureStorage *storage, QObject *parent)
    : QObject(parent)
    , _profiles(storage ? new ProfileStore(*storage, this) : new ProfileStore(this))
    , _catalog(Catalog::empty())
{
}

AppState::~AppState()
{
    if (_source)
        _source->close();
    if (_userStore)
        _userStore->dispose();
}

SettingsStore &AppState::settings() const
{
    if (!_settings)
        throw std::logic_error("settings read before AppState::init");
    return *_settings;
}

bool AppState::isSafeProfileId(const QString &id)
{
    return Profile::isSafeId(id);
}

std::optional<QString> AppState::catalogDirOf(const QString &profileId) const
{
    if (_root.isEmpty() || !isSafeProfileId(profileId))
        return std::nullopt;
    return _catalogDir(profileId);
}

// An id from the account list could otherwise reach outside the support
// folder ("../x") or name another account's files.
static void requireSafeId(const QString &profileId)
{
    if (!AppState::isSafeProfileId(profileId))
        throw std::invalid_argument("account id cannot name a file");
}

QString AppState::_settingsPath() const
{
    return _root + QStringLiteral("/settings.json");
}

QString AppState::_catalogDir(const QString &profileId) const
{
    requireSafeId(profileId);
    return _root + QStringLiteral("/catalog/") + profileId;
}

QString AppState::_userPath(const QString &profileId) const
{
    requireSafeId(profileId);
    return _root + QStringLiteral("/user_") + profileId + QStringLiteral(".json");
}

QCoro::Task<void> AppState::init()
{
    QFuture<bool> accounts = readAccounts();
    QPointer<AppState> self(this);
    QCoro::Task<void> settings = initSettings();
    co_await settings;
    if (!self)
        co_return;
    co_await accounts;
}

QCoro::Task<void> AppState::initSettings()
{
    _root = QDir(AppPaths::supportDir()).absolutePath();
    _settings = new SettingsStore(_settingsPath(), this);
    QPointer<AppState> self(this);
    QCoro::Task<void> settingsLoad = _settings->loadFile();
    co_await settingsLoad;
    if (!self)
        co_return;
    // The online subtitle cache folder is set by that service's layer once
    // it exists; nothing here reads it.
    // The start-up installs the home-network service before this runs.
    if (MediaSourceServiceBase *media = MediaSourceServiceBase::installed())
        media->setShowHidden(_settings->showHiddenFiles());
    connect(_settings, &SettingsStore::changed, this, [this] {
        invalidateLang();
        if (MediaSourceServiceBase *media = MediaSourceServiceBase::installed())
            media->setShowHidden(_settings->showHiddenFiles());
    });
}

QFuture<bool> AppState::readAccounts()
{
    if (_accountsReading)
        return *_accountsReading;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    _accountsReading = promise->future();
    _runReadAccounts(promise);
    return promise->future();
}

QCoro::Task<void> AppState::_runReadAccounts(std::shared_ptr<QPromise<bool>> promise)
{
    QPointer<AppState> self(this);
    const qint64 read = ++_accountsReads;
    _setAccountsRead(AccountsRead::reading);
    // A keyring that waits on its own unlock prompt, or a secret service
    // that takes the call and never answers, would leave the user looking
    // at an empty app: after a while they are told, and the read goes on.
    QTimer::singleShot(kAccountsWaitMs, this, [this, read] {
        if (_accountsReads == read && _accountsRead == AccountsRead::reading)
            _setAccountsRead(AccountsRead::unreadable,
                             QStringLiteral("secure storage gave no answer within %1 s").arg(kAccountsWaitMs / 1000));
    });
    QCoro::Task<bool> loading = _profiles->load();
    const bool ok = co_await loading;
    if (self) {
        _accountsReading.reset();
        _setAccountsRead(ok ? AccountsRead::read : AccountsRead::unreadable,
                         QStringLiteral("secure storage failed"));
    }
    promise->addResult(ok);
    promise->finish();
}

void AppState::_setAccountsRead(AccountsRead read, const QString &why)
{
    if (_accountsRead == read)
        return;
    _accountsRead = read;
    if (read == AccountsRead::unreadable)
        zlog("state", QStringLiteral("the saved accounts cannot be read: ") + why, LogLevel::warning);
    emit accountsReadChanged();
    _syncStatus();
}

// ---- observables -----------------------------------------------------------

void AppState::_setCatalog(CatalogPtr catalog)
{
    _catalog = catalog ? std::move(catalog) : Catalog::empty();
    emit catalogChanged();
    _syncStatus();
}

void AppState::_setAccountInfo(std::optional<AccountInfo> info)
{
    _accountInfo = std::move(info);
    emit accountInfoChanged();
    _syncStatus();
}

void AppState::_setLoadPhase(LoadPhase phase)
{
    if (_loadPhase != phase) {
        _loadPhase = phase;
        emit loadPhaseChanged();
    }
    _syncStatus();
}

void AppState::_setProgress(const QString &text)
{
    if (_progress == text)
        return;
    _progress = text;
    emit progressChanged();
}

void AppState::_notify()
{
    emit changed();
    _syncStatus();
}

void AppState::_syncStatus()
{
    const CatalogStatus status = catalogStatus();
    if (status == _catalogStatus)
        return;
    _catalogStatus = status;
    emit catalogStatusChanged();
}

AppState::CatalogStatus AppState::catalogStatus() const
{
    const bool busy = _loadPhase == LoadPhase::loadingCache || _loadPhase == LoadPhase::refreshing;
    if (!_profile) {
        if (_openingId && busy)
            return CatalogStatus::loading;
        // An empty list is only shown as such once it was read.
        if (_accountsRead == AccountsRead::reading)
            return CatalogStatus::loading;
        if (_accountsRead == AccountsRead::unreadable)
            return CatalogStatus::storageUnavailable;
        return CatalogStatus::noAccount;
    }
    if (busy)
        return CatalogStatus::loading;
    if (_catalog->isEmpty())
        return _loadPhase == LoadPhase::error ? CatalogStatus::error : CatalogStatus::empty;
    return CatalogStatus::ready;
}

std::optional<QString> AppState::staleListReason() const
{
    if (_profile && _loadPhase == LoadPhase::error && !_catalog->isEmpty())
        return _lastError;
    return std::nullopt;
}

void AppState::_capture(const std::exception_ptr &error)
{
    const RedactedError redacted(error);
    zlog("state", QString::fromUtf8(redacted.what()), LogLevel::warning);
    if (captureHook)
        captureHook(redacted);
}

// ---- opening ---------------------------------------------------------------

QCoro::Task<void> AppState::openProfile(Profile profile)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    _openTask = done;
    _runOpen(promise, std::move(profile));
    co_await done;
}

QCoro::Task<void> AppState::_runOpen(std::shared_ptr<QPromise<void>> promise, Profile profile)
{
    try {
        co_await _open(std::move(profile));
    } catch (...) {
        // Opening never fails; what went wrong was reported on the way.
        _capture(std::current_exception());
    }
    promise->finish();
}

namespace {

bool hasListCache(const QString &folder)
{
    const QDir dir(folder);
    return dir.exists(QStringLiteral("get_live_streams.json")) || dir.exists(QStringLiteral("get_vod_streams.json"));
}

} // namespace

void AppState::readAhead(const Profile &profile)
{
    if (_root.isEmpty() || !isSafeProfileId(profile.id()))
        return;
    const QString folder = _catalogDir(profile.id());
    if (!hasListCache(folder))
        return;
    const bool merge = _settings ? _settings->mergeChannels() : true;
    const bool showAdult = _settings ? _settings->showAdult() : false;
    _readAhead = ReadAhead{folder, merge, showAdult, loadCatalogFromDirAsync(folder, merge, showAdult)};
}

QCoro::Task<void> AppState::_open(Profile profile)
{
    // Refused before anything changes: the open account stays as it was.
    requireSafeId(profile.id());
    // A read ahead serves this opening only: whatever comes later reads the
    // folder as it then is.
    std::optional<ReadAhead> ahead = std::exchange(_readAhead, std::nullopt);
    QPointer<AppState> self(this);
    const qint64 g = ++_generation;
    _openingId = profile.id();

    if (_source) {
        _source->close();
        _source.reset();
    }
    _setProgress({});
    _lastError.reset();
    // Shown early by an opening this one overtook: not this account's.
    if (!_profile && !_catalog->isEmpty()) {
        _catalog = Catalog::empty();
        emit catalogChanged();
    }
    _earlyCatalog = 0;
    _setLoadPhase(LoadPhase::loadingCache);

    // Made now but only put in place with the account: its index is read
    // beside the catalogue, which is never shown before the index is there
    // (an M3U account's stream addresses live in it).
    std::shared_ptr<IptvSource> source;
    try {
        source = std::shared_ptr<IptvSource>(sourceFor(profile));
    } catch (...) {
        // Without a source the account stays open with its cache; the
        // refresh then finds nothing to refresh.
        _capture(std::current_exception());
    }
    const QString folder = _catalogDir(profile.id());
    std::optional<QFuture<void>> indexLoad;
    if (source)
        indexLoad = _loadIndex(source, folder, g, profile.id());

    // The catalogue comes from files of its own: read on a worker while the
    // account's data loads, and shown as soon as it is there (_readCache).
    const bool hasCache = hasListCache(folder);
    std::optional<QFuture<CatalogPtr>> building;
    if (hasCache) {
        // The read ahead counts only when made of this folder under the
        // settings of now.
        const bool merge = _settings ? _settings->mergeChannels() : true;
        const bool showAdult = _settings ? _settings->showAdult() : false;
        if (ahead && (ahead->folder != folder || ahead->merge != merge || ahead->showAdult != showAdult))
            ahead.reset();
        building = _readCache(g, folder, indexLoad, ahead ? std::optional(ahead->read) : std::nullopt);
    }

    auto store = std::make_shared<UserStore>(_userPath(profile.id()));
    const std::shared_ptr<UserStore> previous = _userStore;
    // The previous account's data reaches its file before the new file is
    // read; both run together.
    std::optional<QCoro::Task<bool>> flushing;
    if (previous)
        flushing.emplace(previous->flush());
    QCoro::Task<void> loading = store->load();
    try {
        if (flushing)
            co_await *flushing;
    } catch (...) {
        _capture(std::current_exception());
    }
    try {
        co_await loading;
    } catch (...) {
        _capture(std::current_exception());
    }
    if (!self || !self->_current(g)) {
        store->dispose();
        if (source)
            source->close();
        co_return;
    }

    if (previous)
        previous->dispose();
    _userStore = store;
    _profile = profile;
    _source = source;
    _openingId.reset();

    // The sync service sets it again once it knows the account's code.
    DeviceIdentity::instance().setSyncAccount(std::nullopt);
    if (SyncService *sync = SyncService::instance())
        sync->attach(profile, store.get());
    if (RatingService *ratings = RatingService::instance())
        ratings->attach(profile, store.get());
    if (onProfileOpened)
        onProfileOpened(profile.id());
    if (_settings)
        _settings->setLastProfileId(profile.id());

    // The previous account's catalogue goes; this one's stays when it came
    // before the user file.
    if (_earlyCatalog != g) {
        _catalog = Catalog::empty();
        emit catalogChanged();
    }
    _earlyCatalog = 0;
    _accountInfo.reset();
    emit accountInfoChanged();
    _lastError.reset();
    _notify();
    Telemetry::tag(QStringLiteral("profile_host_class"), Telemetry::hostClass(profile.base()));

    _loadAccountCache(folder);

    if (!hasCache) {
        refresh();
        co_return;
    }

    try {
        const QFuture<CatalogPtr> read = *building;
        CatalogPtr built = co_await read;
        if (!self || !self->_current(g))
            co_return;
        // Not shown yet (the account came first); a refresh that finished
        // first is not overwritten.
        if (_catalog != built && _catalog->isEmpty())
            _setCatalog(std::move(built));
    } catch (...) {
        _capture(std::current_exception());
    }
    if (!self || !self->_current(g))
        co_return;
    if (_loadPhase == LoadPhase::loadingCache)
        _setLoadPhase(LoadPhase::idle);
    const bool autoRefresh = !_settings || _settings->autoRefreshOnOpen();
    if (autoRefresh)
        refresh();
    else
        _refreshAccount(g);
}

QFuture<CatalogPtr> AppState::_readCache(qint64 g, QString folder, std::optional<QFuture<void>> indexLoad,
                                         std::optional<QFuture<CatalogPtr>> ahead)
{
    auto promise = std::make_shared<QPromise<CatalogPtr>>();
    promise->start();
    QFuture<CatalogPtr> read = promise->future();
    _runReadCache(promise, g, std::move(folder), std::move(indexLoad), std::move(ahead));
    return read;
}

QCoro::Task<void> AppState::_runReadCache(std::shared_ptr<QPromise<CatalogPtr>> promise, qint64 g, QString folder,
                                          std::optional<QFuture<void>> indexLoad,
                                          std::optional<QFuture<CatalogPtr>> ahead)
{
    QPointer<AppState> self(this);
    try {
        QCoro::Task<CatalogPtr> building = _build(std::move(folder), std::move(ahead));
        CatalogPtr built = co_await building;
        if (indexLoad)
            co_await *indexLoad;
        // Shown at once while no account is shown, or once this one is in
        // place: the user file and the window's first load need not come
        // first. Under a previous account it waits for the switch (_open),
        // so that no screen shows one account's catalogue with another's
        // data.
        if (self && self->_current(g) && (!self->_profile || !self->_openingId) && self->_catalog->isEmpty()) {
            if (self->_openingId)
                self->_earlyCatalog = g;
            self->_setCatalog(built);
        }
        promise->addResult(built);
    } catch (...) {
        promise->setException(std::current_exception());
    }
    promise->finish();
}

QFuture<void> AppState::_loadIndex(std::shared_ptr<IptvSource> source, QString folder, qint64 g, QString id)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> loaded = promise->future();
    _runLoadIndex(promise, std::move(source), std::move(folder), g, std::move(id));
    return loaded;
}

QCoro::Task<void> AppState::_runLoadIndex(std::shared_ptr<QPromise<void>> promise,
                                          std::shared_ptr<IptvSource> source, QString folder, qint64 g, QString id)
{
    QPointer<AppState> self(this);
    try {
        const bool loaded = co_await source->loadIndex(folder);
        // The download manager retries the addresses that needed the index;
        // before the account is in place, its opening tells the manager.
        if (loaded && self && self->_current(g) && !self->_openingId && self->onProfileOpened)
            self->onProfileOpened(id);
    } catch (...) {
        _capture(std::current_exception());
    }
    promise->finish();
}

QCoro::Task<void> AppState::_refreshAccount(qint64 g)
{
    if (!_source || !_profile)
        co_return;
    QPointer<AppState> self(this);
    const std::shared_ptr<IptvSource> source = _source;
    const QString id = _profile->id();
    try {
        AccountInfo info = co_await source->login();
        if (!self || !self->_current(g))
            co_return;
        _setAccountInfo(info);
        _saveAccount(id, info);
    } catch (...) {
        // Only the account information was due; the catalogue stays as is.
    }
}

void AppState::_saveAccount(const QString &profileId, const AccountInfo &info) const
{
    // Owner-only like the stream lists beside it.
    const QString folder = _catalogDir(profileId);
    makePrivateDir(folder);
    PrivateFile file(folder, QLatin1String(AccountInfo::fileName));
    const QByteArray json = QJsonDocument(info.toJson()).toJson(QJsonDocument::Compact);
    if (file.device()->write(json) != json.size())
        throw std::runtime_error("cannot write account.json: " + file.device()->errorString().toStdString());
    file.commit();
}

void AppState::_loadAccountCache(const QString &folder)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(AccountInfo::fileName));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return;
    if (std::optional<AccountInfo> info = AccountInfo::fromJson(doc.object()))
        _setAccountInfo(std::move(info));
}

// ---- closing and deleting --------------------------------------------------

void AppState::_closeActive()
{
    ++_generation;
    _openingId.reset();
    if (_source)
        _source->close();
    _source.reset();
    _profile.reset();
    if (SyncService *sync = SyncService::instance())
        sync->detach();
    if (RatingService *ratings = RatingService::instance())
        ratings->detach();
    DeviceIdentity::instance().setSyncAccount(std::nullopt);
    _userStore.reset();
    _earlyCatalog = 0;
    _catalog = Catalog::empty();
    emit catalogChanged();
    _accountInfo.reset();
    emit accountInfoChanged();
    _lastError.reset();
    _setProgress({});
    _setLoadPhase(LoadPhase::idle);
    if (_settings)
        _settings->setLastProfileId(std::nullopt);
    _notify();
}

QCoro::Task<void> AppState::deleteProfile(Profile profile)
{
    QPointer<AppState> self(this);
    const QString id = profile.id();
    // An account whose id names no file of ours is only taken off the list.
    const bool hasFiles = isSafeProfileId(id);

    // First, so that a list that cannot be saved leaves the account listed,
    // open and with all of its files.
    co_await _profiles->remove(id);
    if (!self)
        co_return;
    // Asked after the removal, which may wait for earlier changes of the
    // list: an account opened meanwhile is the one to close.
    const bool wasCurrent = (_profile && _profile->id() == id) || _openingId == id;

    std::shared_ptr<UserStore> kept;
    if (_profile && _profile->id() == id)
        kept = _userStore;
    if (wasCurrent)
        _closeActive();
    if (_settings && _settings->lastProfileId() == id)
        _settings->setLastProfileId(std::nullopt);

    if (onProfileRemoved) {
        const ProfileRemovedHook hook = onProfileRemoved;
        try {
            QList<qint64> reminderIds;
            if (kept) {
                reminderIds = UserStore::reminderIdsOf(kept->reminders());
            } else if (hasFiles) {
                QList<qint64> read = co_await UserStore::reminderIdsIn(_userPath(id));
                reminderIds = read;
            }
            QCoro::Task<void> removed = hook(id, reminderIds);
            co_await removed;
        } catch (...) {
            _capture(std::current_exception());
        }
        if (!self)
            co_return;
    }
    if (kept) {
        co_await kept->wipe();
        kept->dispose();
        if (!self)
            co_return;
    }
    if (hasFiles) {
        const QString folder = _catalogDir(id);
        const QString userPath = _userPath(id);
        // a catalogue snapshot still being written would land in the folder
        QFuture<void> snapshot = pendingCatalogSnapshot(folder);
        co_await snapshot;
        QDir(folder).removeRecursively();
        QFile::remove(userPath);
        // The copy an earlier run moved aside holds this account's data too.
        QFile::remove(userPath + QStringLiteral(".bad"));
        if (!self)
            co_return;
    }

    if (wasCurrent && !_profile && !_openingId && !_profiles->profiles().isEmpty()) {
        const Profile first = _profiles->profiles().first();
        co_await openProfile(first);
    }
}

QCoro::Task<void> AppState::flushAll()
{
    QPointer<AppState> self(this);
    QStringList failed;
    if (const std::shared_ptr<UserStore> store = _userStore) {
        // The user store is kept alive here even when an account switch
        // lets go of it meanwhile.
        const bool written = co_await store->flush();
        if (!written) {
            zlog("state", QStringLiteral("the user data was not saved to %1").arg(store->path()),
                 LogLevel::warning);
            failed.append(store->path());
        }
    }
    if (!self || !self->_settings)
        throw std::logic_error("no settings to flush");
    SettingsStore *settings = _settings;
    const QString settingsPath = _settingsPath();
    const bool written = co_await settings->flush();
    if (!written) {
        zlog("state", QStringLiteral("the settings were not saved to %1").arg(settingsPath),
             LogLevel::warning);
        failed.append(settingsPath);
    }
    if (!failed.isEmpty())
        throw std::runtime_error(("not saved: " + failed.join(QStringLiteral(", "))).toStdString());
}

// ---- languages -------------------------------------------------------------

LangPrefs AppState::langPrefs()
{
    if (!_langPrefs)
        _langPrefs = _settings ? _settings->langPrefs() : LangPrefs{};
    return *_langPrefs;
}

void AppState::invalidateLang()
{
    _langPrefs.reset();
    _langMatches.clear();
}

std::optional<LangInfo> AppState::langFor(const CatalogItem &item) const
{
    if (_userStore) {
        if (std::optional<LangInfo> stored = _userStore->langInfo(item.key))
            return stored;
    }
    if (const auto *movie = dynamic_cast<const Movie *>(&item))
        return movie->langHint;
    if (const auto *series = dynamic_cast<const Series *>(&item))
        return series->langHint;
    return std::nullopt;
}

std::optional<LangMatch> AppState::langMatch(const CatalogItem &item)
{
    if (item.section == Section::live)
        return std::nullopt;
    const LangPrefs prefs = langPrefs();
    if (!prefs.active())
        return std::nullopt;
    const qint64 rev = _userStore ? _userStore->langVersion() : 0;
    if (rev != _langRev) {
        _langMatches.clear();
        _langRev = rev;
    }
    const auto found = _langMatches.constFind(item.key);
    if (found != _langMatches.constEnd())
        return *found;
    const LangMatch match = evaluateLang(langFor(item), prefs);
    _langMatches.insert(item.key, match);
    return match;
}

} // namespace zelvo
