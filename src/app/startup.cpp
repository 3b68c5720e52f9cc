#include "app/startup.h"

#include "analytics/analytics.h"
#include "analytics/analyticscontext.h"
#include "app/desktopexit.h"
#include "app/entry.h"
#include "ui/homemedia/player/subtitlepicker.h"
#include "ui/subtitles/subtitlebridge.h"
#include "ui/homemedia/browser/fetchedcopies.h"
#include "ui/homemedia/player/offlineplayer.h"
#include "ui/multiview/multiviewbridge.h"
#include "ui/downloads/downloadsbridge.h"
#include "ui/player/sheets/guidesheetmodel.h"
#include "ui/player/sheets/playersheetbridge.h"
#include "core/apppaths.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/telemetry.h"
#include "data/settings/settingsstore.h"
#include "features/follow/followservice.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/syncservice.h"
#include "features/adult/adultlock.h"
#include "features/subtitles/subtitleservices.h"
#include "features/mediasources/mediasourceservice.h"
#include "player/slots/dualplayer.h"
#include "player/pip/playerpip.h"
#include "player/slots/playerslot.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "state/devicewatchservice.h"
#include "features/downloads/downloadservice.h"
#include "features/downloads/openaccounturl.h"
#include "features/sync/ratingsync.h"
#include "features/sync/usersync.h"
#include "ui/settings/analyticsconsentgate.h"
#include "ui/settings/settingshooks.h"
#include "ui/kit/cards/watchmarkrules.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>
#include <exception>
#include <stdexcept>

namespace zelvo {

namespace {

QString errorText(const std::exception_ptr &error)
{
    return QString::fromUtf8(RedactedError(error).what());
}

// C++ keeps no stack trace with an exception; what there is to tell is the
// chain of errors nested inside it.
QString causesOf(const std::exception_ptr &error)
{
    QStringList causes;
    std::exception_ptr current = error;
    for (int depth = 0; current && depth < 8; ++depth) {
        try {
            std::rethrow_exception(current);
        } catch (const std::nested_exception &nested) {
            current = nested.nested_ptr();
            if (current)
                causes.append(QStringLiteral("  caused by ") + errorText(current));
        } catch (...) {
            current = nullptr;
        }
    }
    return causes.isEmpty() ? QStringLiteral("  (no stack trace)") : causes.join(QLatin1Char('\n'));
}

bool takesUploads(MediaSourceType type)
{
    return type == MediaSourceType::webdav || type == MediaSourceType::ftp;
}

} // namespace

// ---- guarded steps ---------------------------------------------------------

void StartUp::_logFailure(const QString &prefix, const std::exception_ptr &error)
{
    // zlog masks the credentials a stream URL in the error text may carry.
    zlog("startup", prefix + errorText(error) + QLatin1Char('\n') + causesOf(error));
}

QCoro::Task<void> StartUp::_step(QString name, Action action, QString entry)
{
    try {
        if (name == _failingStep)
            throw std::runtime_error(_failingMessage.toStdString());
        QCoro::Task<void> running = action();
        co_await running;
    } catch (...) {
        _logFailure(entry + QLatin1Char(' ') + name + QStringLiteral(" failed: "), std::current_exception());
    }
}

void StartUp::_stepSync(const QString &name, const SyncAction &action, const QString &entry)
{
    try {
        if (name == _failingStep)
            throw std::runtime_error(_failingMessage.toStdString());
        action();
    } catch (...) {
        _logFailure(entry + QLatin1Char(' ') + name + QStringLiteral(" failed: "), std::current_exception());
    }
}

void StartUp::failStepForTest(const QString &name, const QString &message)
{
    _failingStep = name;
    _failingMessage = message.isEmpty() ? QStringLiteral("failure made for a test") : message;
}

void StartUp::failStepFromEnvironment()
{
    const QString spec = qEnvironmentVariable("ZELVO_TEST_FAIL_STEP").trimmed();
    if (spec.isEmpty())
        return;
    const qsizetype blank = spec.indexOf(QLatin1Char(' '));
    if (blank < 0)
        failStepForTest(spec);
    else
        failStepForTest(spec.left(blank), spec.mid(blank + 1));
}

QCoro::Task<void> StartUp::_startAnalytics(QPointer<AppState> state)
{
    try {
        QCoro::Task<void> started = _initAnalytics(state, AnalyticsContext::detect(true));
        co_await started;
    } catch (...) {
        _logFailure(QStringLiteral("analytics init failed: "), std::current_exception());
    }
}

QCoro::Task<void> StartUp::_initAnalytics(QPointer<AppState> state, AnalyticsContext context)
{
    if (!state || !state->hasSettings())
        co_return;
    const QPointer<SettingsStore> settings(&state->settings());
    const QString root = state->root().isEmpty() ? _supportDir() : state->root();
    // Asked anew at each question: the answer follows the setting.
    Analytics::ConsentGetter enabled = [settings]() -> std::optional<bool> {
        return settings && settings->usageAnalytics();
    };
    QCoro::Task<void> started = Analytics::instance().init(std::move(enabled), settings.data(), std::move(context), root);
    co_await started;
}

QString StartUp::_supportDir()
{
    const QString root = AppState::instance().root();
    return root.isEmpty() ? AppPaths::supportDir() : root;
}

// ---- the sequence ----------------------------------------------------------

QCoro::Task<QQuickWindow *> StartUp::_bootstrap(QQmlApplicationEngine *engine)
{
    co_await _services();
    // Here, not among the services: view tests start those and install
    // their own stand-ins for the settings page's hooks.
    installMultiviewSettingsBridge();
    installPlayerSheetBridge();
    installSubtitlePages();
    NetworkSubtitlePicker::installForPlayer();
    installDownloadsSettingsBridge();
    installOfflinePlayer();
    QQuickWindow *window = loadRootView(*engine, EntryKind::Desktop);
    // What the workers finished during the load (the user file, the
    // catalogue) is taken in before the window's first frame; otherwise that
    // frame comes first and the catalogue waits for it.
    QCoreApplication::sendPostedEvents();
    Telemetry::reporterRunning = false;
    co_return window;
}

QCoro::Task<void> StartUp::_services()
{
    // The user-interface binding and the player library are ready once the
    // application object exists (prepareProcess).
    AppState::instance();
    // Installed before the state's start, which hands it the show-hidden setting.
    MediaSourceService::instance();
    _wireAdultLock();

    // Nothing the first frame waits for needs secure storage: a missing
    // secret service, a locked keyring waiting on its prompt or one that
    // never answers would otherwise keep the window from ever showing. The
    // saved accounts are read from the start on; the screens show their
    // loading state until they are there.
    _stepSync(QStringLiteral("accounts.read"), [] { AppState::instance().readAccounts(); });
    QCoro::Task<void> appInit = _step(QStringLiteral("app.init"), [] { return AppState::instance().initSettings(); });
    co_await appInit;
    // The catalogue is what the first screen waits for longest: its read
    // starts as soon as the accounts are known and runs while the other
    // services start. The opening below takes it.
    _whenAccountsRead([] {
        _stepSync(QStringLiteral("catalog.readAhead"), [] {
            if (const std::optional<Profile> chosen = _startProfile(AppState::instance()))
                AppState::instance().readAhead(*chosen);
        });
    });
    // Picked subtitles are cached in the support folder once it is known.
    if (!AppState::instance().root().isEmpty())
        SubtitleServices::instance().setCacheDir(AppState::instance().root() + QStringLiteral("/online_subtitles"));
    // The PIN record lives in secure storage; until it is read, a PIN the
    // settings know of guards adult content (AdultLock::load).
    _step(QStringLiteral("adult.load"), [] { return AdultLock::instance().load(); });

    _startAnalytics(&AppState::instance());

    _stepSync(QStringLiteral("adult.watch"), [] {
        AdultLock &lock = AdultLock::instance();
        lock.setKeepUnlocked([] { return PlayerPip::instance().active(); });
        lock.watchApp();
        QObject::connect(&PlayerPip::instance(), &PlayerPip::activeChanged, &lock, [&lock] { lock.stillShown(); });
    });

    _installPlayerHooks();

    // The device id and secret come from secure storage as well.
    _step(QStringLiteral("identity.init"), [] { return DeviceIdentity::instance().init(QStringLiteral("desktop")); });
    QCoro::Task<void> downloads =
        _step(QStringLiteral("downloads.init"), [] { return DownloadService::instance().init(_supportDir()); });
    co_await downloads;

    _installAccountHooks();

    _step(QStringLiteral("servers.load"), []() -> QCoro::Task<void> {
        MediaSourceStore &store = MediaSourceService::instance().store();
        if (!store.loaded()) {
            QCoro::Task<void> loading = store.load();
            co_await loading;
        }
    });

    _installUploadHooks();

    _step(QStringLiteral("follow.init"), [] {
        GuideSheetModel::toggleReminder = [](ChannelPtr channel, EpgProgram programme) {
            return FollowService::instance().toggleReminder(std::move(channel), std::move(programme));
        };
        return FollowService::instance().init();
    });
    _stepSync(QStringLiteral("sync.init"), [] {
        _installSync();
        AppState &state = AppState::instance();
        SyncService::instance()->init(state.hasSettings() ? &state.settings() : nullptr, true);
    });
    _stepSync(QStringLiteral("rating.init"), [] {
        _installRatings();
        RatingService::instance()->init();
    });
    _stepSync(QStringLiteral("devices.init"), [] { DeviceWatchService::instance().init(); });
    // Copies fetched for playing outlive a reboot in the cache folder: the
    // last run's go now.
    _stepSync(QStringLiteral("fetched.clear"), [] { FetchedCopies::pruneFetched(FetchedCopies::root()); });

    // Only a list that was read: an unread one is empty, and would detach
    // every account's downloads.
    _whenAccountsRead([] {
        if (!AppState::instance().profiles().profiles().isEmpty()) {
            _step(QStringLiteral("downloads.detach"), [] {
                QStringList ids;
                for (const Profile &profile : AppState::instance().profiles().profiles())
                    ids.append(profile.id());
                return DownloadService::instance().detachProfilesExcept(ids);
            });
        }
        std::optional<Profile> chosen;
        _stepSync(QStringLiteral("startProfile"), [&chosen] { chosen = _startProfile(AppState::instance()); });
        if (chosen)
            AppState::instance().openProfile(*chosen);
    });

    DesktopExit::instance().install();
}

void StartUp::_whenAccountsRead(const SyncAction &action)
{
    AppState &state = AppState::instance();
    if (state.accountsRead() == AppState::AccountsRead::read) {
        action();
        return;
    }
    // Also a read the user asks for again after secure storage failed, or
    // one that answers late.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&state, &AppState::accountsReadChanged, &state, [connection, action] {
        if (AppState::instance().accountsRead() != AppState::AccountsRead::read)
            return;
        QObject::disconnect(*connection);
        action();
    });
}

std::optional<Profile> StartUp::_startProfile(AppState &state)
{
    const ProfileStore &store = state.profiles();
    if (state.hasSettings()) {
        if (const std::optional<QString> last = state.settings().lastProfileId()) {
            if (std::optional<Profile> found = store.byId(*last))
                return found;
        }
    }
    if (!store.profiles().isEmpty())
        return store.profiles().first();
    return std::nullopt;
}

// ---- hooks -----------------------------------------------------------------

void StartUp::_wireAdultLock()
{
    AdultLockHooks hooks;
    hooks.settings = []() -> SettingsStore * {
        AppState &state = AppState::instance();
        return state.hasSettings() ? &state.settings() : nullptr;
    };
    hooks.openAccount = [] { return AppState::instance().profile(); };
    hooks.savedAccounts = [] { return AppState::instance().profiles().profiles(); };
    hooks.catalog = [] { return AppState::instance().catalog(); };
    hooks.catalogDir = [](const QString &accountId) { return AppState::instance().catalogDirOf(accountId); };
    hooks.rebuildFromCache = [] { return AppState::instance().rebuildFromCache(); };
    AdultLock::instance().setHooks(std::move(hooks));
    // Adult items get no watched marks while guarded or while the setting
    // hides them.
    WatchMark::hiddenFromWatched = &hiddenFromWatched;
}

void StartUp::_installPlayerHooks()
{
    // No crash reporter runs in this build: the hooks stay without effect.
    Telemetry::installReporter({});
    AppState::captureHook = [](const RedactedError &error) { Telemetry::capture(error); };
    DualPlayer::videoOutputSwaps = [] { return false; };
    // The usage-statistics dialog waits while a player screen is open.
    installConsentGateBusyTest();
}

void StartUp::_installAccountHooks()
{
    AppState &state = AppState::instance();
    state.onProfileOpened = [](const QString &profileId) {
        DownloadService &downloads = DownloadService::instance();
        downloads.setCurrentProfile(profileId);
        downloads.pump();
    };
    state.onProfileRemoved = [](QString profileId, QList<qint64> reminderIds) -> QCoro::Task<void> {
        QCoro::Task<void> detached = DownloadService::instance().detachProfile(profileId);
        co_await detached;
        QCoro::Task<void> cancelled = FollowService::instance().cancelRemindersOf(profileId, reminderIds);
        co_await cancelled;
    };
    PlayerSlot::headersFor = [](const QString &url) -> std::optional<PlayerSlot::Headers> {
        const IptvSource *source = AppState::instance().source();
        return source ? source->headersFor(url) : std::nullopt;
    };
    DownloadService::instance().streamUrlHook = &StartUp::_resolveDownloadUrl;
}

std::optional<QString> StartUp::_resolveDownloadUrl(const OfflineItem &item)
{
    return openAccountStreamUrl(item);
}

void StartUp::_installUploadHooks()
{
    // Each reads the saved servers at the moment it is asked.
    DownloadService &downloads = DownloadService::instance();
    downloads.destinationsHook = [] {
        MediaSourceStore &store = MediaSourceService::instance().store();
        QList<ConnDestination> destinations;
        for (const MediaConnection &server : store.servers()) {
            if (takesUploads(server.type))
                destinations.append(ConnDestination(server, &store));
        }
        return destinations;
    };
    downloads.otherServersHook = [] {
        QList<QPair<bool, QString>> others;
        for (const MediaConnection &server : MediaSourceService::instance().store().servers()) {
            if (!takesUploads(server.type))
                others.append({server.type == MediaSourceType::dlna, server.name});
        }
        return others;
    };
    downloads.writeCheckHook = &DownloadService::writeProblem;
    downloads.destinationByIdHook = [](const QString &serverId) -> std::optional<ConnDestination> {
        MediaSourceStore &store = MediaSourceService::instance().store();
        const std::optional<MediaConnection> server = store.byId(serverId);
        if (!server || !takesUploads(server->type))
            return std::nullopt;
        return ConnDestination(*server, &store);
    };
    DeviceIdentity::retentionDaysHook = [](int days) {
        DownloadService::instance().applyRetentionDays(days);
    };
}

void StartUp::_installSync()
{
    // A service a test installed stays.
    if (SyncService::instance())
        return;
    auto sync = std::make_unique<UserDataSync>();
    UserDataSync *installed = sync.get();
    SyncService::setInstance(std::move(sync));
    // A finished run has the settings page read its time again.
    SettingsHooks &hooks = SettingsHooks::instance();
    QObject::connect(installed, &UserDataSync::lastSyncChanged, &hooks, &SettingsHooks::notify);
}

void StartUp::_installRatings()
{
    if (!RatingService::instance())
        RatingService::setInstance(std::make_unique<RatingSync>());
}

// ---- tests -----------------------------------------------------------------

void StartUp::resetForTest()
{
    DesktopExit::instance().resetForTest();
    AppState::setInstanceForTest(nullptr);
    AppState::captureHook = nullptr;
    AdultLock::resetInstanceForTest();
    WatchMark::hiddenFromWatched = nullptr;
    Analytics::resetInstanceForTest();
    AnalyticsConsentGateState::setBusyTest({});
    DownloadService::setInstance(nullptr);
    DeviceIdentity::setInstance(nullptr);
    DeviceIdentity::retentionDaysHook = nullptr;
    DeviceWatchService::setInstance(nullptr);
    MediaSourceService::setInstanceForTest(nullptr);
    FollowService::setInstance(nullptr);
    GuideSheetModel::toggleReminder = nullptr;
    SyncService::setInstance(nullptr);
    RatingService::setInstance(nullptr);
    PlayerPip::resetInstanceForTest();
    Telemetry::reset();
    PlayerSlot::headersFor = &PlayerSlot::_noHeaders;
    DualPlayer::videoOutputSwaps = &DualPlayer::_never;
    _failingStep.clear();
    _failingMessage.clear();
}

} // namespace zelvo
