#include "app/startuptv.h"

#include "app/desktopexit.h"
#include "app/entry.h"
#include "app/startup.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/syncservice.h"
#include "features/adult/adultlock.h"
#include "features/downloads/downloadservice.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/subtitles/subtitleservices.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "state/devicewatchservice.h"
#include "state/nativechannel.h"
#include "state/platformkind.h"
#include "tv/autostart/xdgautostartchannel.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/media/tvmediaadapter.h"
#include "tv/media/tvusbmediabackend.h"
#include "tv/ui/player/tvplayeropen.h"
#include "tv/recorder/tvrecorder.h"
#include "tv/storage/tvstorage.h"
#include "tv/storage/udisksstoragechannel.h"
#include "tv/ui/shell/tvautostart.h"
#include "tv/ui/shell/tvnotes.h"
#include "tv/ui/shell/tvruntime.h"
#include "tv/ui/shell/tvwindowlifecycle.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <stdexcept>

namespace zelvo {

namespace {

const QString kEntry = QStringLiteral("runTvApp");

QCoro::Task<void> callMulticast(QString method)
{
    try {
        QCoro::Task<QVariant> call =
            NativeChannel::named(QStringLiteral("zelvoiptv/multicast")).invoke(std::move(method));
        co_await call;
    } catch (...) {
        // Discovery runs without the lock where the host refuses it.
    }
}

QCoro::Task<void> initDownloads(std::shared_ptr<TvDownloadsAdapter> downloads)
{
    // Without an adapter there is nothing to start.
    if (!downloads)
        co_return;
    QCoro::Task<void> starting = downloads->init();
    co_await starting;
    TvDownloadsAdapter::setActive(downloads);
}

// As the desktop chooses it, but the lookup needs the settings store: its
// absence is a failure of the step.
std::optional<Profile> tvStartProfile()
{
    AppState &state = AppState::instance();
    if (!state.hasSettings())
        throw std::runtime_error("no settings store");
    return StartUp::_startProfile(state);
}

} // namespace

std::function<QCoro::Task<void>(AppState &state)> &tvSeedDevProfile()
{
    static std::function<QCoro::Task<void>(AppState &)> seed = [](AppState &) -> QCoro::Task<void> { co_return; };
    return seed;
}

void _wireAndroidTvMulticastLock()
{
    TvMediaAdapter::beforeLanScan = [] { return callMulticast(QStringLiteral("acquire")); };
    TvMediaAdapter::afterLanScan = [] { return callMulticast(QStringLiteral("release")); };
}

QCoro::Task<QQuickWindow *> runTvApp(std::shared_ptr<TvDownloadsAdapter> downloads, QQmlApplicationEngine *engine)
{
    // The view system exists with the application object (prepareProcess);
    // the adult lock reads the application state from the start, as on the
    // desktop.
    StartUp::_wireAdultLock();

    // The video engines, the platform, the media backend.
    installTvVideoFactory();
    installTvPlayer();
    setPlatformKind(QStringLiteral("android-tv"));
    // USB disks in front of the saved home servers; a test's backend stays.
    if (!tvMediaBackendMaker()) {
        tvMediaBackendMaker() = []() -> std::shared_ptr<TvMediaBackend> {
            return std::make_shared<TvUsbMediaBackend>(
                std::make_shared<TvMediaAdapter>(MediaSourceService::instance()));
        };
    }
    makeTvMediaBackend();

    // The application state: the settings file awaited; the saved
    // accounts read behind the first frame (they need secure storage, which
    // may wait on an unlock prompt or never answer).
    AppState &state = AppState::instance();
    StartUp::_stepSync(QStringLiteral("accounts.read"), [] { AppState::instance().readAccounts(); }, kEntry);
    QCoro::Task<void> appInit =
        StartUp::_step(QStringLiteral("app.init"), [] { return AppState::instance().initSettings(); }, kEntry);
    co_await appInit;
    if (!state.root().isEmpty())
        SubtitleServices::instance().setCacheDir(state.root() + QStringLiteral("/online_subtitles"));

    // The PIN record comes from secure storage too: not awaited; until it
    // is read, a PIN the settings know of guards (AdultLock::load).
    StartUp::_step(QStringLiteral("adult.load"), [] { return AdultLock::instance().load(); }, kEntry);

    // Usage statistics as a television, behind the start.
    StartUp::_step(
        QStringLiteral("analytics.init"),
        [] {
            return StartUp::_initAnalytics(&AppState::instance(),
                                           AnalyticsContext::detect(false, QStringLiteral("android-tv")));
        },
        kEntry);

    // The re-lock after time away; Back on the bare gate page leaves.
    StartUp::_stepSync(QStringLiteral("adult.watch"), [] { AdultLock::instance().watchApp(true); }, kEntry);

    // The platform's start-on-boot follows the stored setting at every
    // start; unguarded and not awaited.
    if (state.hasSettings())
        TvAutostart::setEnabled(state.settings().autostartOnBoot());

    // Removable disks, then downloads; the adapter is published only
    // once its start succeeded.
    QCoro::Task<void> storage =
        StartUp::_step(QStringLiteral("storage.init"), [] { return TvStorage::instance().init(); }, kEntry);
    co_await storage;
    QCoro::Task<void> downloadsInit = StartUp::_step(
        QStringLiteral("downloads.init"), [downloads] { return initDownloads(downloads); }, kEntry);
    co_await downloadsInit;

    // The device id and secret live in secure storage: not awaited.
    StartUp::_step(
        QStringLiteral("identity.init"), [] { return DeviceIdentity::instance().init(QStringLiteral("android-tv")); },
        kEntry);

    // Sync, ratings, the device watch.
    StartUp::_stepSync(
        QStringLiteral("sync.init"),
        [] {
            StartUp::_installSync();
            AppState &state = AppState::instance();
            // The desktop's runs on without a settings store; here the step
            // fails and is logged.
            if (!state.hasSettings())
                throw std::runtime_error("no settings store");
            SyncService::instance()->init(&state.settings(), false);
        },
        kEntry);
    StartUp::_stepSync(
        QStringLiteral("rating.init"),
        [] {
            StartUp::_installRatings();
            RatingService::instance()->init();
        },
        kEntry);
    StartUp::_stepSync(QStringLiteral("devices.init"), [] { DeviceWatchService::instance().init(); }, kEntry);

    // The recordings list, behind the start.
    StartUp::_step(QStringLiteral("recordings.load"), [] { return TvRecorder::instance().load(); }, kEntry);

    QCoro::Task<void> seed = StartUp::_step(
        QStringLiteral("seedDevProfile"), [] { return tvSeedDevProfile()(AppState::instance()); }, kEntry);
    co_await seed;

    // Once the saved accounts were read: the downloads of accounts
    // that are gone go (the adapter's start saw no list yet), and the start
    // account opens, its catalogue loading in the background.
    StartUp::_whenAccountsRead([] {
        AppState &state = AppState::instance();
        if (TvDownloadsAdapter *adapter = tvDownloads(); adapter && !state.profiles().profiles().isEmpty()) {
            QStringList ids;
            for (const Profile &profile : state.profiles().profiles())
                ids.append(profile.id());
            QPointer<DownloadService> manager(&adapter->downloads());
            StartUp::_step(
                QStringLiteral("downloads.detach"),
                [manager, ids]() -> QCoro::Task<void> {
                    if (!manager)
                        co_return;
                    QCoro::Task<void> detaching = manager->detachProfilesExcept(ids);
                    co_await detaching;
                },
                kEntry);
        }
        std::optional<Profile> chosen;
        StartUp::_stepSync(QStringLiteral("start-profile"), [&chosen] { chosen = tvStartProfile(); }, kEntry);
        if (chosen)
            state.openProfile(*chosen);
    });

    // The disk and recorder notes, once for the run.
    TvNotes::install();
    // A quit signal or the window's close flushes what is open, as on the desktop.
    DesktopExit::instance().install();

    QQuickWindow *window = loadRootView(*engine, EntryKind::Television);
    TvWindowLifecycle::install(window);
    co_return window;
}

QCoro::Task<QQuickWindow *> mainAndroidTv(QQmlApplicationEngine *engine)
{
    // The player library is ready once the application object exists
    // (prepareProcess).
    _wireAndroidTvMulticastLock();
    // Removable disks come from UDisks2 on this platform, start-on-boot
    // from an XDG autostart entry.
    NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), std::make_unique<UDisksStorageChannel>());
    NativeChannel::install(QString::fromLatin1(TvAutostart::kChannel), std::make_unique<XdgAutostartChannel>());
    auto downloads = std::make_shared<TvDownloadsAdapter>(DownloadService::instance());
    QQuickWindow *window = co_await runTvApp(std::move(downloads), engine);
    co_return window;
}

void resetTvStartForTest()
{
    TvDownloadsAdapter::setActive(nullptr);
    tvVideoFactory() = {};
    tvMediaBackend().reset();
    tvMediaBackendMaker() = {};
    tvSeedDevProfile() = [](AppState &) -> QCoro::Task<void> { co_return; };
    TvNotes::resetForTest();
    TvStorage::resetInstanceForTest();
    TvRecorder::resetInstanceForTest();
}

} // namespace zelvo
