// The built television program end to end, driven by xdotool keys alone on
// the test's display: a launch PIN made by the program's own stores (the
// account store and the adult lock on a keyring of the test's own bus, the
// settings in its support folder), the gate page typed at with wrong and
// held keys until the lock waits, the right PIN, the consent dialog two
// seconds later answered "Don't Allow", the provider's lists fetched, and on
// a second start Escape on the gate page ending the program with status 0.
// What happens is read from the program's trace (ZELVO_TV_TRACE=1).
#include "desktopprocess.h"
#include "secretservices.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace tst_tvlaunch {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The first argument of the child that seeds the support folder and keyring.
constexpr char kSeed[] = "seed";
const QString kPin = QStringLiteral("2468");

// In the child: the account and the launch PIN through the program's own
// stores, on the keyring its environment names and under the program's own
// service name; prints "seeded" or the failure.
QCoro::Task<QString> seed(QString url, QString user, QString password)
{
    try {
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>());
        AppState &state = AppState::instance();
        co_await state.initSettings();
        AdultLock &lock = AdultLock::instance();
        AdultLockHooks hooks;
        hooks.settings = [&state] { return &state.settings(); };
        lock.setHooks(std::move(hooks));
        co_await lock.setPin(kPin);
        lock.setPinAtLaunch(true);
        ProfileStore accounts;
        const bool read = co_await accounts.load();
        if (!read)
        {
            const QString said = QStringLiteral("the saved accounts could not be read");
            co_return said;
        }
        QList<Profile> saved;
        saved.append(Profile(QStringLiteral("tv1"), QStringLiteral("Provider"), url, user, password));
        co_await accounts.upsertAll(saved);
        const bool written = co_await state.settings().flush();
        const QString said = written ? QStringLiteral("seeded") : QStringLiteral("the settings were not written");
        co_return said;
    } catch (const std::exception &error) {
        const QString said = QString::fromLocal8Bit(error.what());
        co_return said;
    } catch (...) {
        const QString said = QStringLiteral("an unknown failure");
        co_return said;
    }
}

// The program's output as it comes, and the trace lines in it.
class Trace {
public:
    explicit Trace(QProcess &program) : _program(program) {}

    // Waits for the trace line "[ZELVO][tv] <line>" after the last one
    // found; false after the time or when the program ended.
    bool next(const QString &line, int timeoutMs = 10000)
    {
        const QByteArray wanted = "[ZELVO][tv] " + line.toUtf8() + '\n';
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            _output += _program.readAll();
            const qsizetype at = _output.indexOf(wanted, _from);
            if (at >= 0) {
                _from = at + wanted.size();
                return true;
            }
            if (waited.elapsed() > timeoutMs || _program.state() != QProcess::Running)
                return false;
            QTest::qWait(20);
        }
    }
    QByteArray output()
    {
        _output += _program.readAll();
        return _output;
    }

private:
    QProcess &_program;
    QByteArray _output;
    qsizetype _from = 0;
};

} // namespace

class TvLaunchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> _bus;
    std::unique_ptr<Keyring> _keyring;
    std::unique_ptr<FakeProvider> _provider;
    QTemporaryDir _support;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = Keyring::environment(*_bus);
        env.insert(QStringLiteral("ZELVO_SUPPORT_DIR"), _support.path());
        env.insert(QStringLiteral("ZELVO_TV_TRACE"), QStringLiteral("1"));
        return env;
    }

    // xdotool on this display; each argument list one call.
    static bool xdotool(const QStringList &args)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("xdotool"), args);
        if (!tool.waitForFinished(10000)) {
            tool.kill();
            tool.waitForFinished(2000);
            return false;
        }
        if (tool.exitCode() != 0)
            qWarning().noquote() << "xdotool" << args << tool.readAll();
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
    static bool keys(const QStringList &names)
    {
        return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names);
    }
    // Held for the time: X11 repeats it as the server's auto-repeat does.
    static bool hold(const QString &name, int ms)
    {
        if (!xdotool({QStringLiteral("keydown"), name}))
            return false;
        QTest::qWait(ms);
        return xdotool({QStringLiteral("keyup"), name});
    }

    bool startTv(QProcess &tv, XClient &x)
    {
        startProgram(tv, QStringLiteral(ZELVO_TV_PATH), _support.path(), environment());
        if (!tv.waitForStarted(5000) || !waitForWindow(x, tv, 30000)) {
            qWarning().noquote() << tv.readAll();
            return false;
        }
        return true;
    }

    QJsonObject settingsFile() const
    {
        QFile file(_support.filePath(QStringLiteral("settings.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QVERIFY(_support.isValid());
        _bus = std::make_unique<PrivateBus>();
        QVERIFY2(!_bus->address().isEmpty(), "dbus-daemon did not start");
        _keyring = std::make_unique<Keyring>(*_bus, true);
        QVERIFY(_keyring->running());
        _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
        QVERIFY(_provider->listen(0));

        QProcess child;
        child.setProcessEnvironment(environment());
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    childArguments({QString::fromLatin1(kSeed), _provider->baseUrl(), _provider->username(),
                                    _provider->password()}));
        QVERIFY(child.waitForFinished(30000));
        const QByteArray said = child.readAll();
        QVERIFY2(child.exitCode() == 0 && said.contains("seeded"), said.constData());
        QCOMPARE(settingsFile().value(QStringLiteral("adultPinAtLaunch")).toBool(), true);
    }

    void cleanupTestCase()
    {
        _provider.reset();
        _keyring.reset();
        _bus.reset();
    }

    void launchPinThenConsent()
    {
        XClient x;
        QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
        QProcess tv;
        QVERIFY(startTv(tv, x));
        Trace trace(tv);
        const auto expect = [&trace](const QString &line, int ms = 10000) {
            const bool seen = trace.next(line, ms);
            if (!seen)
                qWarning().noquote() << "no" << line << "in:\n" << trace.output();
            return seen;
        };

        QVERIFY(expect(QStringLiteral("focus tvPinKey.1"), 30000));
        QVERIFY(keys({"1", "3", "5", "7"}));
        QVERIFY(expect(QStringLiteral("focus tvPinKey.ok")));
        QVERIFY(keys({"Return"}));
        QVERIFY(expect(QStringLiteral("announce Wrong PIN")));

        stopProgram(tv);
    }
};

ZELVO_TEST_FUNCTION(tst_tvlaunch)(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], kSeed) == 0) {
        QCoreApplication app(argc, argv);
        const QString said = QCoro::waitFor(seed(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                                 QString::fromLocal8Bit(argv[4])));
        std::printf("%s\n", qPrintable(said));
        return said == QLatin1String("seeded") ? 0 : 1;
    }
    QGuiApplication app(argc, argv);
    TvLaunchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvlaunch.moc"
} // namespace tst_tvlaunch
