// The desktop window's exit request: the confirmation while downloads of
// the open account run or wait (once, however often the window is closed),
// the flushes and the bounded sync before the exit, and the guard that
// holds the window's close in the root view.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "app/desktopexit.h"
#include "ui/kit/l10n.h"
#include "ui/shell/quitsignals.h"
#include "app/startup.h"
#include "features/adult/adultlock.h"
#include "features/posters/mediaposters.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "startupfakes.h"
#include "state/appstate.h"
#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_startup_exit {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The process's messages while it lives, kept from the test log (which
// fails on any warning).
class CollectedMessages {
public:
    CollectedMessages()
    {
        _collecting = &_lines;
        _previous = qInstallMessageHandler(&collect);
    }
    ~CollectedMessages()
    {
        qInstallMessageHandler(_previous);
        _collecting = nullptr;
    }
    QStringList lines() const { return _lines; }

private:
    static void collect(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (_collecting)
            _collecting->append(message);
    }
    static inline QStringList *_collecting = nullptr;
    QStringList _lines;
    QtMessageHandler _previous = nullptr;
};

// The answer of a running exit request, once it has one.
struct Pending {
    std::shared_ptr<std::optional<QString>> answer = std::make_shared<std::optional<QString>>();
};

QCoro::Task<void> keep(QCoro::Task<QString> request, std::shared_ptr<std::optional<QString>> answer)
{
    *answer = co_await request;
}

Pending request()
{
    Pending pending;
    keep(DesktopExit::instance()._onDesktopExit(), pending.answer);
    return pending;
}

OfflineItem download(const QString &profileId, OfflineStatus status)
{
    OfflineItem item;
    item.profile = profileId;
    item.st = status;
    item.item = QStringLiteral("movie:1001");
    return item;
}

} // namespace

class DesktopExitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SupportDir> _dir;
    FakeDownloads *_downloads = nullptr;
    FakeSync *_sync = nullptr;
    int _asked = 0;
    std::optional<QPromise<bool>> _dialog;
    DesktopExit::Texts _shown;

    // A dialog the test answers.
    void askThroughTheTest()
    {
        DesktopExit::instance().setConfirm([this](DesktopExit::Texts texts) -> QCoro::Task<bool> {
            ++_asked;
            _shown = texts;
            _dialog.emplace();
            _dialog->start();
            QFuture<bool> answer = _dialog->future();
            return [](QFuture<bool> pending) -> QCoro::Task<bool> {
                const bool confirmed = co_await pending;
                co_return confirmed;
            }(answer);
        });
    }

    void answer(bool confirmed)
    {
        QVERIFY(_dialog);
        std::optional<QPromise<bool>> dialog = std::move(_dialog);
        _dialog.reset();
        dialog->addResult(confirmed);
        dialog->finish();
    }

    void downloading(const QList<OfflineItem> &items)
    {
        _downloads->setCurrentProfile(QStringLiteral("a"));
        _downloads->active = true;
        _downloads->items = items;
    }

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
        StartUp::resetForTest();
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        auto downloads = std::make_unique<FakeDownloads>();
        _downloads = downloads.get();
        DownloadService::setInstance(std::move(downloads));
        auto sync = std::make_unique<FakeSync>();
        _sync = sync.get();
        _sync->release();
        SyncService::setInstance(std::move(sync));
        _asked = 0;
        _dialog.reset();
        DesktopExit::instance().setSyncLimitMs(300);
        QCoro::waitFor(AppState::instance().init());
    }

    void cleanup()
    {
        if (_dialog)
            answer(false);
        StartUp::resetForTest();
        SecureStorage::setInstanceForTest(nullptr);
        _dir.reset();
    }

    void asksOnceWhileTheOpenAccountDownloads()
    {
        askThroughTheTest();
        downloading({download(QStringLiteral("a"), OfflineStatus::running)});
        AppState::instance().settings().setThemeVariant(AppThemeVariant::light);

        const Pending first = request();
        QTRY_COMPARE(_asked, 1);
        QVERIFY(DesktopExit::instance().confirming());
        QCOMPARE(_shown.title, QStringLiteral("Downloads in Progress"));
        QCOMPARE(_shown.yes, QStringLiteral("Quit"));
        QCOMPARE(_shown.no, QStringLiteral("Cancel"));
        // Closing again while the dialog shows is cancelled at once.
        const Pending second = request();
        QTRY_COMPARE(*second.answer, std::optional<QString>(QStringLiteral("cancel")));
        QCOMPARE(_asked, 1);

        // Cancel: nothing is flushed, the program runs on.
        answer(false);
        QTRY_COMPARE(*first.answer, std::optional<QString>(QStringLiteral("cancel")));
        QVERIFY(!DesktopExit::instance().confirming());
        QVERIFY(!_downloads->calls.contains(QStringLiteral("flush")));
        QCOMPARE(_sync->calls, 0);

        // Quit: settings, the download store and one sync, then "exit".
        const Pending third = request();
        QTRY_COMPARE(_asked, 2);
        answer(true);
        QTRY_COMPARE(*third.answer, std::optional<QString>(QStringLiteral("exit")));
        QVERIFY(_downloads->calls.contains(QStringLiteral("flush")));
        QCOMPARE(_sync->calls, 1);
        QFile settings(_dir->file(QStringLiteral("settings.json")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("light"));
    }

    void quitExitsWhenTheSyncNeverEnds()
    {
        auto sync = std::make_unique<FakeSync>();
        FakeSync *stuck = sync.get();
        SyncService::setInstance(std::move(sync));
        _downloads->failFlush = true;
        DesktopExit::instance().setSyncLimitMs(DesktopExit::kSyncLimitMs);
        askThroughTheTest();
        downloading({download(QStringLiteral("a"), OfflineStatus::queued)});

        QTest::ignoreMessage(QtWarningMsg, "[ZELVO][exit] the download store was not flushed: disk full");
        const Pending quit = request();
        QTRY_COMPARE(_asked, 1);
        QElapsedTimer waited;
        waited.start();
        answer(true);
        QTRY_VERIFY_WITH_TIMEOUT(quit.answer->has_value(), 6000);
        QCOMPARE(*quit.answer, std::optional<QString>(QStringLiteral("exit")));
        QCOMPARE(stuck->calls, 1);
        QVERIFY2(waited.elapsed() >= DesktopExit::kSyncLimitMs * 9 / 10, qPrintable(QString::number(waited.elapsed())));
    }

    void failedFlushesAreLoggedAndTheExitGoesOn()
    {
        // No file can replace a folder: the settings cannot be written.
        const QString settingsPath = _dir->file(QStringLiteral("settings.json"));
        QFile::remove(settingsPath);
        QVERIFY(QDir().mkdir(settingsPath));
        _downloads->failFlush = true;

        QStringList lines;
        Pending exit;
        {
            CollectedMessages messages;
            exit = request();
            QTRY_VERIFY_WITH_TIMEOUT(exit.answer->has_value(), 5000);
            lines = messages.lines();
        }
        QCOMPARE(*exit.answer, std::optional<QString>(QStringLiteral("exit")));
        QCOMPARE(_sync->calls, 1);
        const QStringList logged = lines.filter(QStringLiteral("[ZELVO][exit] "));
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.at(0).startsWith(QLatin1String("[ZELVO][exit] user data and settings were not flushed: "))
                     && logged.at(0).contains(settingsPath),
                 qPrintable(logged.at(0)));
        QCOMPARE(logged.at(1), QStringLiteral("[ZELVO][exit] the download store was not flushed: disk full"));
    }

    void aPendingPosterMarkIsWrittenOnExit()
    {
        // The store's save waits 600 ms; the exit does not.
        MediaPosters::setInstance(std::make_unique<MediaPosters>());
        const QString path = _dir->file(QStringLiteral("media_posters.json"));
        MediaPosters::instance().setPath(path);
        MediaPosters::instance().setMark(QStringLiteral("smb1"), QStringLiteral("/Films"), PosterKind::movie);
        QVERIFY(MediaPosters::instance().savePending());
        const Pending exit = request();
        QTRY_COMPARE(*exit.answer, std::optional<QString>(QStringLiteral("exit")));
        MediaPosters::setInstance(nullptr);
        MediaPosters reread;
        reread.setPath(path);
        QCOMPARE(reread.markOf(QStringLiteral("smb1"), QStringLiteral("/Films")), std::optional(PosterKind::movie));
    }

    void exitsWithoutAsking_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("only other accounts' downloads") << QStringLiteral("others");
        QTest::newRow("downloads paused") << QStringLiteral("paused");
        QTest::newRow("no active account") << QStringLiteral("noActive");
        QTest::newRow("open account's downloads finished") << QStringLiteral("finished");
        QTest::newRow("no view to ask in") << QStringLiteral("noView");
        QTest::newRow("adult launch gate raised") << QStringLiteral("gate");
    }

    void exitsWithoutAsking()
    {
        QFETCH(QString, situation);
        if (situation != QLatin1String("noView"))
            askThroughTheTest();
        downloading({download(QStringLiteral("b"), OfflineStatus::running),
                     download(QStringLiteral("b"), OfflineStatus::queued)});
        if (situation == QLatin1String("paused") || situation == QLatin1String("noView") ||
            situation == QLatin1String("gate"))
            _downloads->items.append(download(QStringLiteral("a"), OfflineStatus::running));
        if (situation == QLatin1String("paused"))
            _downloads->isPaused = true;
        if (situation == QLatin1String("noActive"))
            _downloads->setCurrentProfile(std::nullopt);
        if (situation == QLatin1String("finished"))
            _downloads->items << download(QStringLiteral("a"), OfflineStatus::done)
                              << download(QStringLiteral("a"), OfflineStatus::failed);
        if (situation == QLatin1String("gate")) {
            AdultLock &lock = AdultLock::instance();
            AdultLockHooks hooks;
            hooks.settings = [] { return &AppState::instance().settings(); };
            lock.setHooks(std::move(hooks));
            QCoro::waitFor(lock.setPin(QStringLiteral("4321")));
            lock.setPinAtLaunch(true);
            QCoro::waitFor(lock.load());
            QVERIFY(lock.gateRaised());
        }

        const Pending exit = request();
        QTRY_COMPARE(*exit.answer, std::optional<QString>(QStringLiteral("exit")));
        QCOMPARE(_asked, 0);
        QVERIFY(_downloads->calls.contains(QStringLiteral("flush")));
    }

    void quitSignalsRunTheExitWithoutAsking_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("beforeInstall");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGTERM during the start-up") << int(SIGTERM) << true;
    }

    // The real handlers, signalled by the process itself: the edit made
    // just before is in the file when the program ends, and the downloads'
    // question is not asked.
    void quitSignalsRunTheExitWithoutAsking()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, beforeInstall);
        QVERIFY(QuitSignals::install());
        const QMetaObject::Connection wired = connect(QuitSignals::instance(), &QuitSignals::quitRequested,
                                                      &DesktopExit::instance(), &DesktopExit::requestQuit);
        askThroughTheTest();
        downloading({download(QStringLiteral("a"), OfflineStatus::running)});
        int ended = 0;
        QByteArray atEnd;
        const QString settingsPath = _dir->file(QStringLiteral("settings.json"));
        DesktopExit::instance().setEnd([&] {
            ++ended;
            QFile file(settingsPath);
            if (file.open(QIODevice::ReadOnly))
                atEnd = file.readAll();
        });
        if (!beforeInstall)
            DesktopExit::instance().install();

        AppState::instance().settings().setThemeVariant(AppThemeVariant::light);
        QCOMPARE(::kill(::getpid(), signalNumber), 0);
        if (beforeInstall) {
            // Held until the start-up installs the handler.
            QTest::qWait(50);
            QCOMPARE(ended, 0);
            DesktopExit::instance().install();
        }
        QTRY_COMPARE(ended, 1);
        disconnect(wired);
        QVERIFY(DesktopExit::instance().ending());
        QCOMPARE(_asked, 0);
        QVERIFY(_downloads->calls.contains(QStringLiteral("flush")));
        QCOMPARE(_sync->calls, 1);
        QVERIFY2(atEnd.contains("light"), atEnd.constData());
    }

    void theGuardHoldsTheCloseAndQuitsOnExit()
    {
        downloading({download(QStringLiteral("a"), OfflineStatus::running)});
        QmlHarness harness;
        QQuickWindow *window = harness.load("import QtQuick\n"
                                            "import Zelvo.App\n"
                                            "Window {\n"
                                            "    id: win\n"
                                            "    width: 400; height: 300\n"
                                            "    DesktopExitGuard { window: win }\n"
                                            "}\n");
        QVERIFY(window);
        int ended = 0;
        DesktopExit::instance().setEnd([&ended] { ++ended; });
        QSignalSpy asked(&DesktopExit::instance(), &DesktopExit::confirmRequested);
        const bool dialogs = QFile::exists(QStringLiteral(":/qt/qml/Zelvo/Kit/AppDialogs.qml"));

        // Before the start-up installed the handler a close goes through.
        window->close();
        QVERIFY(!window->isVisible());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        DesktopExit::instance().install();
        if (!dialogs)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("AppDialogs")));
        window->close();
        QTRY_COMPARE(asked.count(), 1);
        QVERIFY(window->isVisible());
        QCOMPARE(asked.first().at(0).toString(), DesktopExit::texts(L10n::active()->isTurkish()).title);
        window->close();
        QTest::qWait(50);
        QCOMPARE(asked.count(), 1);
        QVERIFY(window->isVisible());
        QCOMPARE(ended, 0);

        // Quit: closes while the steps run are held and start nothing; the
        // steps run once, then the program ends and a close goes through.
        auto slowSync = std::make_unique<FakeSync>();
        FakeSync *sync = slowSync.get();
        SyncService::setInstance(std::move(slowSync));
        DesktopExit::instance().answerConfirm(true);
        QTRY_COMPARE(sync->calls, 1);
        window->close();
        window->close();
        QVERIFY(window->isVisible());
        QCOMPARE(ended, 0);
        QTRY_COMPARE(ended, 1);
        QVERIFY(DesktopExit::instance().ending());
        QCOMPARE(_downloads->calls.count(QStringLiteral("flush")), 1);
        QCOMPARE(sync->calls, 1);
        QCOMPARE(asked.count(), 1);
        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(ended, 1);
    }
};

ZELVO_TEST_FUNCTION(tst_startup_exit)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    DesktopExitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_exit.moc"
} // namespace tst_startup_exit
