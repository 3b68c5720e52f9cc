// The desktop start-up run for real: the named steps in their order, a
// failing step that is logged once (credentials masked) while the sequence
// still reaches the root view, the account it opens, and the hooks that tie
// the services together.
#include "tv/ui/shell/tvruntime.h"
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "app/desktopexit.h"
#include "app/startup.h"
#include "app/startuptv.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/syncservice.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "player/slots/dualplayer.h"
#include "player/slots/playerslot.h"
#include "startupfakes.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "state/platformkind.h"
#include "features/mediasources/mediasourceservice.h"
#include "support/fakeprovider.h"
#include "support/heldstorage.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_startup {

using namespace zelvo;
using namespace zelvo::test;

namespace {

const QString kSecretUrl = QStringLiteral("http://demo:s3cr3t@127.0.0.1:9/live/demo/s3cr3t/7.ts");

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SupportDir> _dir;
    std::unique_ptr<FakeProvider> _provider;
    std::unique_ptr<LogCollector> _log;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    MemorySecureStorage *_storage = nullptr;
    FakeDownloads *_downloads = nullptr;

    Profile account(const QString &id) const
    {
        return Profile(id, id, _provider->baseUrl(), QStringLiteral("demo"), QStringLiteral("demo-pass"));
    }

    void saveAccounts(const QList<Profile> &accounts)
    {
        ProfileStore store(*_storage);
        for (const Profile &profile : accounts)
            QVERIFY(QCoro::waitFor(succeeds(store.upsert(profile))));
    }

    void writeSettings(const QJsonObject &settings)
    {
        QFile file(_dir->file(QStringLiteral("settings.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(settings).toJson());
    }

    void writeCachedMovie(const QString &id)
    {
        const QString folder = _dir->file(QStringLiteral("catalog/") + id);
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/get_vod_streams.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"([{"stream_id": 900, "name": "Cached Movie", "category_id": "1"}])");
    }

    QStringList failureLines() const { return LogCollector::matching(QStringLiteral("desktop start ")); }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _dir = std::make_unique<SupportDir>();
        _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
        QVERIFY(_provider->listen(0));
        StartUp::resetForTest();
        auto storage = std::make_unique<MemorySecureStorage>();
        _storage = storage.get();
        SecureStorage::setInstanceForTest(std::move(storage));
        auto downloads = std::make_unique<FakeDownloads>();
        _downloads = downloads.get();
        DownloadService::setInstance(std::move(downloads));
        _log = std::make_unique<LogCollector>();
    }

    static QCoro::Task<void> flushQuietly()
    {
        try {
            co_await AppState::instance().flushAll();
        } catch (...) {
        }
    }

    void cleanup()
    {
        _engine.reset();
        // Debounced writes of this case land before its folder goes.
        if (AppState::instance().hasSettings())
            QCoro::waitFor(flushQuietly());
        StartUp::resetForTest();
        QTest::qWait(20);
        _log.reset();
        _provider.reset();
        SecureStorage::setInstanceForTest(nullptr);
        _dir.reset();
    }

    void aFailingStepIsLoggedOnceAndTheRootViewShows_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("servers.load (not awaited)") << QStringLiteral("servers.load");
        QTest::newRow("app.init (awaited)") << QStringLiteral("app.init");
        QTest::newRow("adult.watch (in place)") << QStringLiteral("adult.watch");
    }

    void aFailingStepIsLoggedOnceAndTheRootViewShows()
    {
        QFETCH(QString, step);
        StartUp::failStepForTest(step, QStringLiteral("cannot reach ") + kSecretUrl);
        _engine = std::make_unique<QQmlApplicationEngine>();
        QQuickWindow *window = QCoro::waitFor(StartUp::_bootstrap(_engine.get()));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(findItem(window->contentItem(), QStringLiteral("rootNavigator")));
        // The steps after the failing one ran: the exit handler is in place.
        QVERIFY(DesktopExit::instance().installed());
        // The television's media backend is the television entry's alone.
        QVERIFY(!tvMediaBackend());

        QTest::qWait(50);
        const QStringList lines = failureLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("desktop start ") + step + QStringLiteral(" failed: ")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QLatin1String("cannot reach")), qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(QLatin1String("s3cr3t")), qPrintable(lines.first()));
    }

    void withoutAccountsNothingIsDetachedOrOpened()
    {
        QCoro::waitFor(StartUp::_services());
        QTest::qWait(50);
        QCOMPARE(_downloads->calls, QStringList{QStringLiteral("init")});
        QVERIFY(!AppState::instance().profile());
        QCOMPARE(AppState::instance().catalogStatusNotifier(), CatalogStatus::noAccount);
        QVERIFY(failureLines().isEmpty());
    }

    void opensTheLastAccountElseTheFirst_data()
    {
        QTest::addColumn<QString>("lastProfile");
        QTest::addColumn<QString>("opened");
        QTest::newRow("last one used") << QStringLiteral("a") << QStringLiteral("a");
        QTest::newRow("last one gone") << QStringLiteral("gone") << QStringLiteral("b");
        QTest::newRow("none used yet") << QString() << QStringLiteral("b");
    }

    void opensTheLastAccountElseTheFirst()
    {
        QFETCH(QString, lastProfile);
        QFETCH(QString, opened);
        saveAccounts({account(QStringLiteral("b")), account(QStringLiteral("a"))});
        if (!lastProfile.isEmpty())
            writeSettings({{QStringLiteral("lastProfile"), lastProfile}});

        QCoro::waitFor(StartUp::_services());
        QTRY_VERIFY(AppState::instance().profile());
        QCOMPARE(AppState::instance().profile()->id(), opened);
        // Downloads of accounts that no longer exist are detached; the
        // opened account becomes the download manager's active one.
        QVERIFY(_downloads->calls.contains(QStringLiteral("detachExcept:b,a")));
        QCOMPARE(_downloads->currentProfile(), std::optional<QString>(opened));
        QVERIFY(_downloads->calls.contains(QStringLiteral("pump")));
        QTRY_COMPARE(AppState::instance().loadPhase(), LoadPhase::idle);
    }

    void opensTheCachedCatalogueThenRefreshes()
    {
        saveAccounts({account(QStringLiteral("a"))});
        writeCachedMovie(QStringLiteral("a"));
        // What the screens see, in order: the phase and the catalogue size.
        QStringList seen;
        AppState &state = AppState::instance();
        connect(&state, &AppState::catalogChanged, this,
                [&seen, &state] { seen.append(QStringLiteral("movies %1").arg(state.catalog()->movies.size())); });
        connect(&state, &AppState::loadPhaseChanged, this,
                [&seen, &state] { seen.append(QStringLiteral("phase %1").arg(int(state.loadPhase()))); });

        _engine = std::make_unique<QQmlApplicationEngine>();
        QQuickWindow *window = QCoro::waitFor(StartUp::_bootstrap(_engine.get()));
        QVERIFY(window);
        QTRY_COMPARE(state.catalog()->movies.size(), 2);
        QTRY_COMPARE(state.loadPhase(), LoadPhase::idle);
        QCOMPARE(state.catalogStatusNotifier(), CatalogStatus::ready);
        QVERIFY(state.catalog()->item(QStringLiteral("movie:1001")));

        seen.removeAll(QStringLiteral("movies 0"));
        const QString cached = QStringLiteral("movies 1");
        const QString refreshing = QStringLiteral("phase %1").arg(int(LoadPhase::refreshing));
        const QString fresh = QStringLiteral("movies 2");
        QVERIFY2(seen.contains(cached) && seen.contains(refreshing) && seen.contains(fresh), qPrintable(seen.join(", ")));
        QVERIFY2(seen.indexOf(cached) < seen.indexOf(refreshing), qPrintable(seen.join(", ")));
        QVERIFY2(seen.indexOf(refreshing) < seen.indexOf(fresh), qPrintable(seen.join(", ")));
        QVERIFY(failureLines().isEmpty());
    }

    void hooksTieTheServicesTogether()
    {
        auto follow = std::make_unique<FakeFollow>();
        FakeFollow *follows = follow.get();
        FollowService::setInstance(std::move(follow));
        const auto server = [](const QString &id, const QString &name, MediaSourceType type) {
            MediaConnection connection;
            connection.id = id;
            connection.name = name;
            connection.type = type;
            return connection;
        };
        MediaSourceService::setInstanceForTest(std::make_unique<MediaSourceService>(std::make_unique<FixedServers>(
            QList<MediaConnection>{server(QStringLiteral("w"), QStringLiteral("Web"), MediaSourceType::webdav),
                                   server(QStringLiteral("d"), QStringLiteral("Tv box"), MediaSourceType::dlna),
                                   server(QStringLiteral("s"), QStringLiteral("Share"), MediaSourceType::smb),
                                   server(QStringLiteral("f"), QStringLiteral("Ftp"), MediaSourceType::ftp)})));
        saveAccounts({account(QStringLiteral("a")), account(QStringLiteral("b"))});
        writeSettings({{QStringLiteral("lastProfile"), QStringLiteral("a")}});
        QCOMPARE(PlayerSlot::headersFor(QStringLiteral("http://x/1.ts")), std::nullopt);

        QCoro::waitFor(StartUp::_services());
        AppState &state = AppState::instance();
        QTRY_VERIFY(state.source());
        QCOMPARE(state.profile()->id(), QStringLiteral("a"));
        QVERIFY(!DualPlayer::videoOutputSwaps());

        // Queued downloads get their address from the open account only.
        const auto resolve = [](const QString &profileId, const QString &sourceId, bool episode) {
            OfflineItem item;
            item.profile = profileId;
            item.item = QStringLiteral("movie:") + sourceId;
            item.ext = QStringLiteral("mp4");
            if (episode) {
                QCborMap ep;
                ep.insert(QStringLiteral("id"), sourceId);
                item.ep = ep;
            }
            return DownloadService::instance().streamUrlHook(item);
        };
        QCOMPARE(resolve(QStringLiteral("a"), QStringLiteral("1001"), false),
                 std::optional<QString>(_provider->movieUrl(1001, QStringLiteral("mp4"))));
        QCOMPARE(resolve(QStringLiteral("a"), QStringLiteral("5001"), true),
                 std::optional<QString>(_provider->episodeUrl(QStringLiteral("5001"), QStringLiteral("mp4"))));
        QCOMPARE(resolve(QStringLiteral("a"), QStringLiteral("x1"), false), std::nullopt);
        QCOMPARE(resolve(QStringLiteral("b"), QStringLiteral("1001"), false), std::nullopt);

        // Upload destinations and other servers, read from the saved list.
        QStringList destinations;
        for (const ConnDestination &destination : DownloadService::instance().destinations())
            destinations.append(destination.connection().id);
        QCOMPARE(destinations, (QStringList{QStringLiteral("w"), QStringLiteral("f")}));
        QCOMPARE(DownloadService::instance().otherServers(),
                 (QList<QPair<bool, QString>>{{true, QStringLiteral("Tv box")}, {false, QStringLiteral("Share")}}));
        QCOMPARE(DownloadService::instance().destinationByIdHook(QStringLiteral("f"))->connection().name,
                 QStringLiteral("Ftp"));
        QVERIFY(!DownloadService::instance().destinationByIdHook(QStringLiteral("d")));
        QVERIFY(!DownloadService::instance().destinationByIdHook(QStringLiteral("nope")));

        DeviceIdentity::retentionDaysHook(30);
        QVERIFY(_downloads->calls.contains(QStringLiteral("retention:30")));

        // The adult lock reads the application state.
        const AdultLockHooks &hooks = AdultLock::instance().hooks();
        QCOMPARE(hooks.settings(), &state.settings());
        QCOMPARE(hooks.openAccount()->id(), QStringLiteral("a"));
        QCOMPARE(hooks.savedAccounts().size(), 2);
        QCOMPARE(hooks.catalogDir(QStringLiteral("b")), state.catalogDirOf(QStringLiteral("b")));
        QCOMPARE(hooks.catalog(), state.catalog());

        // Deleting an account detaches its downloads, then its reminders.
        QVERIFY(QCoro::waitFor(succeeds(state.deleteProfile(account(QStringLiteral("b"))))));
        QVERIFY(_downloads->calls.contains(QStringLiteral("detach:b")));
        QCOMPARE(follows->cancelled, QStringList{QStringLiteral("b:0")});
        QTRY_COMPARE(state.loadPhase(), LoadPhase::idle);
    }

    // A secret service that does not answer (a keyring waiting on its unlock
    // prompt, or one that takes calls and never replies): the window comes
    // and the exit handler is in place; the screens show the loading state,
    // a PIN the settings know of guards meanwhile, and once secure storage
    // answers the last account opens and the others' downloads stay.
    void theStartWaitsForNoSecretService_data()
    {
        QTest::addColumn<bool>("television");
        QTest::newRow("desktop") << false;
        QTest::newRow("television") << true;
    }
    void theStartWaitsForNoSecretService()
    {
        QFETCH(bool, television);
        saveAccounts({account(QStringLiteral("a")), account(QStringLiteral("b"))});
        writeSettings({{QStringLiteral("lastProfile"), QStringLiteral("b")},
                       {QStringLiteral("showAdult"), true},
                       {QStringLiteral("adultPinSet"), true},
                       {QStringLiteral("adultPinAtLaunch"), true}});
        auto held = std::make_unique<HeldStorage>();
        HeldStorage *storage = held.get();
        storage->values() = _storage->values;
        SecureStorage::setInstanceForTest(std::move(held));

        _engine = std::make_unique<QQmlApplicationEngine>();
        const QString platform = platformKind();
        QQuickWindow *window = QCoro::waitFor(television ? runTvApp(nullptr, _engine.get())
                                                         : StartUp::_bootstrap(_engine.get()));
        setPlatformKind(platform);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(DesktopExit::instance().installed());
        AppState &state = AppState::instance();
        QVERIFY(state.hasSettings());
        QCOMPARE(state.catalogStatusNotifier(), CatalogStatus::loading);
        QVERIFY(!state.profile());
        QVERIFY(storage->calls() > 0);
        if (!television) {
            QVERIFY(AdultLock::instance().guarding());
            QVERIFY(AdultLock::instance().gateRaised());
        }

        storage->release();
        QTRY_COMPARE(state.accountsRead(), AppState::AccountsRead::read);
        QCOMPARE(state.profiles().profiles().size(), 2);
        if (television)
            return;
        QTRY_VERIFY(state.profile());
        QCOMPARE(state.profile()->id(), QStringLiteral("b"));
        QVERIFY(_downloads->calls.contains(QStringLiteral("detachExcept:a,b")));
        QTRY_COMPARE(state.loadPhase(), LoadPhase::idle);
        QVERIFY(failureLines().isEmpty());
    }

    void theDesktopExecutableRunsTheSteps()
    {
        // The built program, with one step made to fail: it logs that step
        // once, masked, and keeps running with its window.
        QProcess desktop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVO_SUPPORT_DIR"), _dir->path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), _dir->file(QStringLiteral("cache")));
        env.insert(QStringLiteral("QML_DISABLE_DISK_CACHE"), QStringLiteral("1"));
        env.insert(QStringLiteral("ZELVO_TEST_FAIL_STEP"), QStringLiteral("servers.load no route to ") + kSecretUrl);
        desktop.setProcessEnvironment(env);
        desktop.setProcessChannelMode(QProcess::MergedChannels);
        desktop.start(QStringLiteral(ZELVO_DESKTOP_PATH), {});
        QVERIFY(desktop.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += desktop.readAll()).contains("desktop start servers.load failed"), 20000);
        QTest::qWait(500);
        output += desktop.readAll();
        QCOMPARE(desktop.state(), QProcess::Running);
        desktop.kill();
        desktop.waitForFinished();
        QCOMPARE(output.count("desktop start "), 1);
        QVERIFY2(!output.contains("s3cr3t"), output.constData());
    }
};

ZELVO_TEST_FUNCTION(tst_startup)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    StartUpTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
} // namespace tst_startup
