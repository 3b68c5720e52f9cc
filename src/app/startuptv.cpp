#include "app/startuptv.h"

#include "app/desktopexit.h"
#include "app/entry.h"
#include "app/startup.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/syncservice.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "features/downloads/downloadservice.h"
#include "state/nativechannel.h"
#include "state/platformkind.h"
#include "state/tvmediaadapter.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/storage/tvstorage.h"
#include "tv/storage/udisksstoragechannel.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace zelvo {

namespace {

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

// The adapter lives as long as the television screens.
std::shared_ptr<TvDownloadsAdapter> &downloadsAdapter()
{
    static std::shared_ptr<TvDownloadsAdapter> adapter;
    return adapter;
}

} // namespace

void _wireAndroidTvMulticastLock()
{
    TvMediaAdapter::multicastAcquire = [] { return callMulticast(QStringLiteral("acquire")); };
    TvMediaAdapter::multicastRelease = [] { return callMulticast(QStringLiteral("release")); };
}

QCoro::Task<QQuickWindow *> runTvApp(std::shared_ptr<TvDownloadsAdapter> downloads, QQmlApplicationEngine *engine)
{
    downloadsAdapter() = std::move(downloads);
    setPlatformKind(QStringLiteral("android-tv"));
    const QString entry = QStringLiteral("runTvApp");
    // As on the desktop, nothing before the first frame waits for secure
    // storage: the accounts and the device identity are read behind it.
    StartUp::_stepSync(QStringLiteral("accounts.read"), [] { AppState::instance().readAccounts(); }, entry);
    QCoro::Task<void> appInit =
        StartUp::_step(QStringLiteral("app.init"), [] { return AppState::instance().initSettings(); }, entry);
    co_await appInit;
    StartUp::_step(
        QStringLiteral("identity.init"), [] { return DeviceIdentity::instance().init(QStringLiteral("android-tv")); },
        entry);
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
        entry);
    StartUp::_stepSync(
        QStringLiteral("rating.init"),
        [] {
            StartUp::_installRatings();
            RatingService::instance()->init();
        },
        entry);
    // A quit signal or the window's close flushes what is open, as on the desktop.
    DesktopExit::instance().install();
    co_return loadRootView(*engine, EntryKind::Television);
}

QCoro::Task<QQuickWindow *> mainAndroidTv(QQmlApplicationEngine *engine)
{
    // The player library is ready once the application object exists
    // (prepareProcess).
    _wireAndroidTvMulticastLock();
    // Removable disks come from UDisks2 on this platform.
    NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), std::make_unique<UDisksStorageChannel>());
    auto downloads = std::make_shared<TvDownloadsAdapter>(DownloadService::instance());
    QQuickWindow *window = co_await runTvApp(std::move(downloads), engine);
    co_return window;
}

} // namespace zelvo
