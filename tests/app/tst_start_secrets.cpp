// Both built programs started without a working secret service: with no
// session bus at all, on a bus whose secret service never answers, and with
// a locked keyring that cannot be unlocked. Each time the window comes within
// 3 s, the user is told that the saved accounts cannot be read (where the
// service is missing or locked), SIGTERM or the window's close ends the
// program cleanly within 2 s and nothing in the support folder was written; with the keyring back the
// saved accounts are all there.
#include "desktopprocess.h"
#include "secretservices.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_start_secrets {

using namespace zelvo::test;

namespace {

constexpr int kWindowMs = 3000;
constexpr int kQuitMs = 2000;
// What the program logs when it tells the user.
const QByteArray kUnreadable = "[ZELVO][state] the saved accounts cannot be read";
// The test puts the program's cache folder (the GL shader cache) inside the
// support folder; it is not the program's data.
const QString kCache = QStringLiteral("cache");

void copyFolder(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir source(from);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(path, target);
    }
}

// Started, its window waited for, then SIGTERM or the window manager's
// close: how long each took and what it said.
struct Run {
    qint64 windowMs = -1;
    qint64 quitMs = -1;
    bool cleanExit = false;
    QByteArray output;
};

Run runAndQuit(const QString &program, const QString &supportDir, const QProcessEnvironment &env,
               const QByteArray &waitFor = {}, bool byClose = false)
{
    Run run;
    XClient x;
    if (!x.error().isEmpty()) {
        run.output = x.error().toUtf8();
        return run;
    }
    QProcess process;
    QElapsedTimer started;
    started.start();
    startProgram(process, program, supportDir, env);
    if (!process.waitForStarted(5000))
        return run;
    const xcb_window_t window = waitForWindow(x, process, 10000);
    if (window)
        run.windowMs = started.elapsed();
    // What the user is told comes once the program has given up waiting.
    if (!waitFor.isEmpty()) {
        QElapsedTimer waited;
        waited.start();
        while (!(run.output += process.readAll()).contains(waitFor) && waited.elapsed() < 10000
               && process.state() == QProcess::Running)
            QTest::qWait(50);
    } else {
        QTest::qWait(500);
    }
    QElapsedTimer quitting;
    quitting.start();
    if (byClose && window)
        x.requestClose(window);
    else
        ::kill(pid_t(process.processId()), SIGTERM);
    if (process.waitForFinished(8000))
        run.quitMs = quitting.elapsed();
    run.output += process.readAll();
    stopProgram(process);
    run.cleanExit = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

QString describe(const Run &run)
{
    return QStringLiteral("window after %1 ms, quit after %2 ms, clean %3; output:\n%4")
        .arg(run.windowMs)
        .arg(run.quitMs)
        .arg(run.cleanExit)
        .arg(QString::fromUtf8(run.output));
}

} // namespace

class StartSecretsTest : public QObject {
    Q_OBJECT

    // The accounts' keyring, and a support folder the desktop program wrote
    // with it: its settings name the last account used.
    std::unique_ptr<PrivateBus> _home;
    std::unique_ptr<QTemporaryDir> _seeded;

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        _home = std::make_unique<PrivateBus>();
        QVERIFY2(!_home->address().isEmpty(), "dbus-daemon did not start");
        _seeded = std::make_unique<QTemporaryDir>();
        Keyring keyring(*_home, true);
        QVERIFY(keyring.running());
        QCOMPARE(keychainTool(*_home, {QStringLiteral("save"), QStringLiteral("a"), QStringLiteral("b")}),
                 QStringLiteral("saved"));
        const Run seeding = runAndQuit(QStringLiteral(ZELVO_DESKTOP_PATH), _seeded->path(), Keyring::environment(*_home));
        QVERIFY2(seeding.windowMs >= 0 && seeding.cleanExit, qPrintable(describe(seeding)));
        QVERIFY2(!seeding.output.contains(kUnreadable), seeding.output.constData());
        QVERIFY(QFile::exists(_seeded->filePath(QStringLiteral("settings.json"))));
    }

    void cleanupTestCase()
    {
        _seeded.reset();
        _home.reset();
    }

    void theWindowComesWhateverTheSecretServiceDoes_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("told");
        // Closed by its window instead of SIGTERM.
        QTest::addColumn<bool>("byClose");
        for (const auto &[name, path] : {std::pair{"desktop", ZELVO_DESKTOP_PATH}, std::pair{"television", ZELVO_TV_PATH}}) {
            QTest::addRow("%s, no session bus", name)
                << QString::fromUtf8(path) << QStringLiteral("none") << true << false;
            QTest::addRow("%s, a service that never answers, closed", name)
                << QString::fromUtf8(path) << QStringLiteral("silent") << false << true;
            QTest::addRow("%s, a locked keyring", name)
                << QString::fromUtf8(path) << QStringLiteral("locked") << true << false;
        }
    }

    void theWindowComesWhateverTheSecretServiceDoes()
    {
        QFETCH(QString, program);
        QFETCH(QString, service);
        QFETCH(bool, told);
        QFETCH(bool, byClose);
        QTemporaryDir support;
        copyFolder(_seeded->path(), support.path());
        const QMap<QString, QByteArray> before = fileHashes(support.path(), kCache);

        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        std::unique_ptr<SilentSecrets> silent;
        std::unique_ptr<Keyring> locked;
        QProcessEnvironment env = Keyring::environment(*_home);
        if (service == QLatin1String("none")) {
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        } else if (service == QLatin1String("silent")) {
            silent = std::make_unique<SilentSecrets>(bus);
            QVERIFY(silent->registered());
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        } else {
            // The accounts' own keyring, locked.
            locked = std::make_unique<Keyring>(*_home, false);
            QVERIFY(locked->running());
        }

        const Run run = runAndQuit(program, support.path(), env, told ? kUnreadable : QByteArray(), byClose);
        QVERIFY2(run.windowMs >= 0 && run.windowMs <= kWindowMs, qPrintable(describe(run)));
        if (told)
            QVERIFY2(run.output.contains(kUnreadable), qPrintable(describe(run)));
        QVERIFY2(run.quitMs >= 0 && run.quitMs <= kQuitMs, qPrintable(describe(run)));
        QVERIFY2(run.cleanExit, qPrintable(describe(run)));
        QCOMPARE(fileHashes(support.path(), kCache), before);
    }

    // Run after the failed starts: nothing was written into the keyring, and
    // the program finds every account.
    void withTheKeyringBackEveryAccountIsThere()
    {
        Keyring keyring(*_home, true);
        QVERIFY(keyring.running());
        QCOMPARE(keychainTool(*_home, {QStringLiteral("list")}), QStringLiteral("ids: a,b"));
        QTemporaryDir support;
        copyFolder(_seeded->path(), support.path());
        const Run run = runAndQuit(QStringLiteral(ZELVO_DESKTOP_PATH), support.path(), Keyring::environment(*_home));
        QVERIFY2(run.windowMs >= 0 && run.cleanExit, qPrintable(describe(run)));
        QVERIFY2(!run.output.contains(kUnreadable), run.output.constData());
        QCOMPARE(keychainTool(*_home, {QStringLiteral("list")}), QStringLiteral("ids: a,b"));
    }
};

ZELVO_TEST_GUILESS_MAIN(StartSecretsTest)

#include "tst_start_secrets.moc"
} // namespace tst_start_secrets
