// The television start-up run for real on a private support folder: its
// steps in their order as the stand-ins record them, a failing step logged
// (masked) while the next ones run, the downloads adapter published only
// after its start, the start account, what fails without a settings store,
// and the start-on-boot entry that follows the setting at every start.
#include "tv/media/tvusbmediabackend.h"
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "app/startup.h"
#include "app/startuptv.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/ratingservice.h"
#include "data/userstore/syncservice.h"
#include "features/adult/adultlock.h"
#include "features/downloads/downloadservice.h"
#include "startupfakes.h"
#include "state/appstate.h"
#include "state/nativechannel.h"
#include "state/platformkind.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "tv/autostart/xdgautostartchannel.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/recorder/tvrecorder.h"
#include "tv/storage/tvstorage.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "tv/ui/shell/tvautostart.h"
#include "tv/ui/shell/tvruntime.h"
#include "tv/ui/shell/tvwindowlifecycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_startuptv {

using namespace Qt::StringLiterals;
using namespace zelvo;
using namespace zelvo::test;

const QString kSecretUrl = u"http://demo:s3cr3t@127.0.0.1:9/live/demo/s3cr3t/7.ts"_s;

// What the stand-ins saw, in order.
QStringList &journal()
{
    static QStringList seen;
    return seen;
}

class JournalStorage : public MemorySecureStorage {
public:
    QCoro::Task<Result> read(QString key) override
    {
        journal().append(u"read "_s + key);
        return MemorySecureStorage::read(std::move(key));
    }
};

// A native channel that notes each call; `error` set: every call throws it.
class JournalChannel : public NativeChannel {
public:
    explicit JournalChannel(QString name, std::function<void()> error = {})
        : _name(std::move(name))
        , _error(std::move(error))
    {
    }
    QCoro::Task<QVariant> invoke(QString method, QVariant argument) override
    {
        journal().append(_name + u' ' + method + u' ' + argument.toString());
        if (_error)
            _error();
        co_return method == u"volumes" ? QVariant(QVariantList()) : QVariant();
    }

private:
    QString _name;
    std::function<void()> _error;
};

class JournalDownloads : public DownloadService {
public:
    QCoro::Task<void> init(QString root) override
    {
        journal().append(u"downloads.init"_s);
        if (fail)
            throw std::runtime_error("the download store cannot be read");
        co_await DownloadService::init(root);
    }
    QCoro::Task<void> detachProfilesExcept(QStringList ids) override
    {
        journal().append(u"detachExcept:"_s + ids.join(u','));
        co_await DownloadService::detachProfilesExcept(ids);
    }
    bool fail = false;
};

class JournalSync : public FakeSync {
public:
    void init(SettingsStore *settings, bool desktop) override
    {
        journal().append(u"sync.init"_s);
        FakeSync::init(settings, desktop);
    }
};

class JournalRatings : public RatingService {
public:
    void init() override { journal().append(u"rating.init"_s); }
    void attach(const Profile &, UserStore *) override {}
    void detach() override {}
    QCoro::Task<void> pull(bool) override { co_return; }
    QCoro::Task<void> flush() override { co_return; }
};

QCoro::Task<void> flushQuietly()
{
    try {
        co_await AppState::instance().flushAll();
    } catch (...) {
    }
}

class StartUpTvTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SupportDir> _dir;
    std::unique_ptr<QTemporaryDir> _config;
    std::unique_ptr<FakeProvider> _provider;
    std::unique_ptr<LogCollector> _log;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    JournalStorage *_storage = nullptr;
    JournalSync *_sync = nullptr;
    std::shared_ptr<TvDownloadsAdapter> _adapter;
    JournalDownloads *_downloads = nullptr;
    QString _platform;
    QByteArray _xdgConfig;

    Profile account(const QString &id) const
    {
        return Profile(id, id, _provider->baseUrl(), u"demo"_s, u"demo-pass"_s);
    }

    void saveAccounts(const QList<Profile> &accounts)
    {
        ProfileStore store(*_storage);
        for (const Profile &profile : accounts)
            QVERIFY(QCoro::waitFor(succeeds(store.upsert(profile))));
    }

    void writeSettings(const QJsonObject &settings)
    {
        QFile file(_dir->file(u"settings.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(settings).toJson());
    }

    // The services each start touches back to their first state, the
    // stand-ins installed anew; the support folder and secure storage stay.
    void freshServices()
    {
        StartUp::resetForTest();
        resetTvStartForTest();
        auto downloads = std::make_unique<JournalDownloads>();
        _downloads = downloads.get();
        DownloadService::setInstance(std::move(downloads));
        _adapter = std::make_shared<TvDownloadsAdapter>(DownloadService::instance());
        auto sync = std::make_unique<JournalSync>();
        _sync = sync.get();
        SyncService::setInstance(std::move(sync));
        RatingService::setInstance(std::make_unique<JournalRatings>());
        tvSeedDevProfile() = [](AppState &) -> QCoro::Task<void> {
            journal().append(u"seedDevProfile"_s);
            co_return;
        };
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel),
                               std::make_unique<JournalChannel>(u"storage"_s));
        NativeChannel::install(QString::fromLatin1(TvAutostart::kChannel),
                               std::make_unique<JournalChannel>(u"autostart"_s));
        journal().clear();
    }

    QQuickWindow *start()
    {
        _engine = std::make_unique<QQmlApplicationEngine>();
        return QCoro::waitFor(runTvApp(_adapter, _engine.get()));
    }

    // Ends a start: its engine closed and its debounced writes landed.
    void stop()
    {
        _engine.reset();
        if (AppState::instance().hasSettings())
            QCoro::waitFor(flushQuietly());
    }

    static QStringList failureLines() { return LogCollector::matching(u"runTvApp "_s); }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        _platform = platformKind();
        _xdgConfig = qgetenv("XDG_CONFIG_HOME");
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        _dir = std::make_unique<SupportDir>();
        _config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", _config->path().toUtf8());
        _provider = std::make_unique<FakeProvider>(fixturesDir() + u"/provider"_s);
        QVERIFY(_provider->listen(0));
        auto storage = std::make_unique<JournalStorage>();
        _storage = storage.get();
        SecureStorage::setInstanceForTest(std::move(storage));
        freshServices();
        _log = std::make_unique<LogCollector>();
    }

    void cleanup()
    {
        stop();
        StartUp::resetForTest();
        resetTvStartForTest();
        _adapter.reset();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), nullptr);
        NativeChannel::install(QString::fromLatin1(TvAutostart::kChannel), nullptr);
        setPlatformKind(_platform);
        QTest::qWait(20);
        _log.reset();
        _provider.reset();
        SecureStorage::setInstanceForTest(nullptr);
        qputenv("XDG_CONFIG_HOME", _xdgConfig);
        _config.reset();
        _dir.reset();
    }

    void stepsRunInOrder()
    {
        saveAccounts({account(u"a"_s)});
        journal().clear();
        QQuickWindow *window = start();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(platformKind(), u"android-tv"_s);
        QVERIFY(tvVideoFactory());
        // USB disks in front of the home servers.
        QVERIFY(dynamic_cast<TvUsbMediaBackend *>(tvMediaBackend().get()));
        QVERIFY(AdultLock::instance().gateBack() && AdultLock::instance().gateBack()->backLeaves);
        QTRY_VERIFY(AppState::instance().profile());
        // The root window's hide and show are watched, and recorder events
        // become notes.
        QVERIFY(window->findChild<TvWindowLifecycle *>());
        TvMessenger::instance().setAttached(true);
        TvRecording saved;
        saved.channel = u"Kanal D"_s;
        saved.target = u"tv"_s;
        Q_EMIT TvRecorder::instance().events(TvRecordEvent::saved, saved);
        QCOMPARE(TvMessenger::instance().text(), u"Recording of Kanal D saved to This TV"_s);
        TvMessenger::instance().resetForTest();

        const QStringList order = {u"read profiles_v1"_s,
                                   u"read adult_pin_v1"_s,
                                   u"autostart setEnabled false"_s,
                                   u"storage formatCaps "_s,
                                   u"downloads.init"_s,
                                   u"read zelvoiptv_device_id"_s,
                                   u"sync.init"_s,
                                   u"rating.init"_s,
                                   u"seedDevProfile"_s};
        qsizetype last = -1;
        for (const QString &step : order) {
            const qsizetype at = journal().indexOf(step);
            QVERIFY2(at > last, qPrintable(step + u" in "_s + journal().join(u", "_s)));
            last = at;
        }
        QCOMPARE(failureLines(), QStringList());
    }

    void aFailingStepIsLoggedAndTheNextRuns_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("next");
        QTest::newRow("storage.init (awaited)") << u"storage.init"_s << u"downloads.init"_s;
        QTest::newRow("adult.watch (in place)") << u"adult.watch"_s << u"storage formatCaps "_s;
        QTest::newRow("rating.init (in place)") << u"rating.init"_s << u"seedDevProfile"_s;
    }
    void aFailingStepIsLoggedAndTheNextRuns()
    {
        QFETCH(QString, step);
        QFETCH(QString, next);
        StartUp::failStepForTest(step, u"cannot reach "_s + kSecretUrl);
        QQuickWindow *window = start();
        QVERIFY(window);
        QVERIFY2(journal().contains(next), qPrintable(journal().join(u", "_s)));
        QTest::qWait(50);
        const QStringList lines = failureLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(u"runTvApp "_s + step + u" failed: "_s + u"std::runtime_error: cannot reach"_s),
                 qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(u"s3cr3t"_s), qPrintable(lines.first()));
    }

    void theAdapterIsPublishedOnlyAfterItsStart_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("started") << false;
        QTest::newRow("failed") << true;
    }
    void theAdapterIsPublishedOnlyAfterItsStart()
    {
        QFETCH(bool, fail);
        _downloads->fail = fail;
        QVERIFY(start());
        QCOMPARE(tvDownloads(), fail ? nullptr : _adapter.get());
        const QStringList lines = failureLines();
        QCOMPARE(lines.size(), fail ? 1 : 0);
        if (fail)
            QVERIFY2(lines.first().contains(u"runTvApp downloads.init failed: "_s), qPrintable(lines.first()));
    }

    void opensTheLastAccountElseTheFirst_data()
    {
        QTest::addColumn<QString>("lastProfile");
        QTest::addColumn<QString>("opened");
        QTest::newRow("last one used") << u"a"_s << u"a"_s;
        QTest::newRow("last one gone") << u"gone"_s << u"b"_s;
        QTest::newRow("none used yet") << QString() << u"b"_s;
    }
    void opensTheLastAccountElseTheFirst()
    {
        QFETCH(QString, lastProfile);
        QFETCH(QString, opened);
        saveAccounts({account(u"b"_s), account(u"a"_s)});
        writeSettings(lastProfile.isEmpty() ? QJsonObject() : QJsonObject{{u"lastProfile"_s, lastProfile}});
        QVERIFY(start());
        QTRY_VERIFY(AppState::instance().profile());
        QCOMPARE(AppState::instance().profile()->id(), opened);
        // The adapter's hooks: the opened account is the downloads' own, and
        // the downloads of accounts that are gone are detached.
        QTRY_COMPARE(DownloadService::instance().currentProfile(), std::optional<QString>(opened));
        QVERIFY2(journal().contains(u"detachExcept:b,a"_s), qPrintable(journal().join(u", "_s)));
        QTRY_COMPARE(AppState::instance().loadPhase(), LoadPhase::idle);
        QCOMPARE(failureLines(), QStringList());
    }

    void withoutAccountsNoneOpens()
    {
        QVERIFY(start());
        QTRY_COMPARE(AppState::instance().accountsRead(), AppState::AccountsRead::read);
        QTest::qWait(50);
        QVERIFY(!AppState::instance().profile());
        QCOMPARE(AppState::instance().catalogStatusNotifier(), CatalogStatus::noAccount);
        QCOMPARE(failureLines(), QStringList());
    }

    // Without a settings store: no statistics and no start-on-boot push; the
    // sync step and the start account's lookup fail and are logged, and no
    // account opens.
    void whatNeedsTheSettingsStore_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::newRow("with settings") << true;
        QTest::newRow("without settings") << false;
    }
    void whatNeedsTheSettingsStore()
    {
        QFETCH(bool, settings);
        saveAccounts({account(u"a"_s)});
        if (!settings)
            StartUp::failStepForTest(u"app.init"_s);
        QVERIFY(start());
        QVERIFY(RatingService::instance());
        AppState &state = AppState::instance();
        if (settings) {
            QTRY_VERIFY(state.profile());
            QCOMPARE(_sync->inits, (QList<std::pair<SettingsStore *, bool>>{{&state.settings(), false}}));
            QVERIFY(journal().contains(u"autostart setEnabled false"_s));
            QCOMPARE(failureLines(), QStringList());
            return;
        }
        QTRY_COMPARE(failureLines().size(), 3);
        const QStringList lines = failureLines();
        QVERIFY2(lines.at(0).contains(u"runTvApp app.init failed: "_s), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(u"runTvApp sync.init failed: std::runtime_error: no settings store"_s),
                 qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).contains(u"runTvApp start-profile failed: std::runtime_error: no settings store"_s),
                 qPrintable(lines.at(2)));
        QVERIFY(_sync->inits.isEmpty());
        QVERIFY(journal().filter(u"autostart"_s).isEmpty());
        QVERIFY(!state.profile());
    }

    // The Linux side: the entry is written at a start with the setting on
    // and deleted at the next start with it off.
    void theAutostartEntryFollowsTheSettingAtEachStart()
    {
        const QString entry = _config->filePath(u"autostart/zelvo-tv.desktop"_s);
        QCOMPARE(XdgAutostartChannel::entryPath(), entry);
        for (const bool on : {true, false, true, false}) {
            freshServices();
            NativeChannel::install(QString::fromLatin1(TvAutostart::kChannel), std::make_unique<XdgAutostartChannel>());
            writeSettings({{u"autostartOnBoot"_s, on}});
            QVERIFY(start());
            QTRY_COMPARE(QFile::exists(entry), on);
            if (on) {
                QFile file(entry);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(QString::fromUtf8(file.readAll()),
                         u"[Desktop Entry]\nType=Application\nName=Zelvo Player\nExec=env \"ZELVO_SUPPORT_DIR="_s
                             + _dir->path() + u"\" \""_s + QCoreApplication::applicationFilePath() + u"\"\n"_s);
                QCOMPARE(QDir(_config->filePath(u"autostart"_s)).entryList(QDir::Files | QDir::Hidden),
                         QStringList{u"zelvo-tv.desktop"_s});
            }
            stop();
        }
        QCOMPARE(failureLines(), QStringList());
    }

    void execArgumentsAreQuoted_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("supportDir");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << u"/opt/zelvo/zelvo-tv"_s << QString() << u"\"/opt/zelvo/zelvo-tv\""_s;
        QTest::newRow("blanks, support folder")
            << u"/opt/my apps/zelvo-tv"_s << u"/home/u/Zelvo data"_s
            << u"env \"ZELVO_SUPPORT_DIR=/home/u/Zelvo data\" \"/opt/my apps/zelvo-tv\""_s;
        QTest::newRow("quote, dollar, backquote, backslash")
            << u"/opt/a\"b$c`d\\e"_s << QString() << u"\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\""_s;
        QTest::newRow("percent") << u"/opt/100%/tv"_s << QString() << u"\"/opt/100%%/tv\""_s;
    }
    void execArgumentsAreQuoted()
    {
        QFETCH(QString, program);
        QFETCH(QString, supportDir);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostartChannel::execLine(program, supportDir), exec);
    }

    // What a desktop launcher makes of the entry: GLib's reading of the
    // Desktop Entry rules runs a program whose path and support folder hold
    // every character that needs quoting, with both intact.
    void aLauncherRunsTheQuotedEntry()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(u"odd \"dir\" $HOME `x` \\ 100%"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + u"/run me.sh"_s;
        const QString out = root.filePath(u"out.txt"_s);
        {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s\\n%s\\n' \"$0\" \"$ZELVO_SUPPORT_DIR\" > \"$(dirname \"$0\")/../out.txt\"\n");
            script.close();
            QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        }
        const QString support = folder + u"/support $1"_s;
        const QString entry = root.filePath(u"t.desktop"_s);
        QFile file(entry);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write((u"[Desktop Entry]\nType=Application\nName=T\nExec="_s + XdgAutostartChannel::execLine(program, support)
                    + u"\n"_s)
                       .toUtf8());
        file.close();
        QProcess gio;
        gio.start(u"gio"_s, {u"launch"_s, entry});
        QVERIFY(gio.waitForFinished(20000));
        QCOMPARE(gio.exitCode(), 0);
        // The program runs on after gio returned.
        const auto written = [&out] {
            QFile result(out);
            return result.open(QIODevice::ReadOnly) ? QString::fromUtf8(result.readAll()) : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(written().count(u'\n'), 2, 10000);
        QCOMPARE(written(), program + u'\n' + support + u'\n');
    }

    void aMissingOrFailingNativeSideIsSilent_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("passedOn");
        QTest::newRow("no channel") << -1 << false;
        QTest::newRow("no native side") << 0 << false;
        QTest::newRow("platform error") << 1 << false;
        QTest::newRow("other error") << 2 << true;
    }
    void aMissingOrFailingNativeSideIsSilent()
    {
        QFETCH(int, error);
        QFETCH(bool, passedOn);
        const QString name = QString::fromLatin1(TvAutostart::kChannel);
        const std::function<void()> errors[] = {
            [] { throw NativeChannelMissing(); },
            [] { throw NativePlatformError("refused"); },
            [] { throw std::runtime_error("broken"); },
        };
        NativeChannel::install(name, error < 0 ? nullptr : std::make_unique<JournalChannel>(u"autostart"_s, errors[error]));
        QCOMPARE(QCoro::waitFor(succeeds(TvAutostart::setEnabled(true))), !passedOn);
        if (error >= 0)
            QCOMPARE(journal(), QStringList{u"autostart setEnabled true"_s});
    }
};

ZELVO_TEST_FUNCTION(tst_startuptv)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    StartUpTvTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startuptv.moc"
} // namespace tst_startuptv
