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
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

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
    // The count of the last "<n> digits entered" the pad announced; -1: none.
    int lastDigitCount()
    {
        static const QRegularExpression spoken(QStringLiteral("\\[ZELVO\\]\\[tv\\] announce (\\d) digits entered\\n"));
        int count = -1;
        for (auto it = spoken.globalMatch(QString::fromUtf8(output())); it.hasNext();)
            count = it.next().captured(1).toInt();
        return count;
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

    // Started with its window shown and given the keyboard (there is no
    // window manager on the test's display to do it).
    bool startTv(QProcess &tv, XClient &x, xcb_window_t *window)
    {
        startProgram(tv, QStringLiteral(ZELVO_TV_PATH), _support.path(), environment());
        if (tv.waitForStarted(5000))
            *window = waitForWindow(x, tv, 30000);
        if (!*window) {
            qWarning().noquote() << tv.readAll();
            return false;
        }
        return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(*window)});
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

    // PIN 2468 at launch: four wrong digits, OK held on "0" until five
    // zeros went, what is typed then deleted, the right PIN; the consent
    // dialog two seconds after the gate went, "Don't Allow" stored; the
    // provider's lists fetched meanwhile.
    void launchPinThenConsent()
    {
        XClient x;
        QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
        QProcess tv;
        xcb_window_t window = 0;
        QVERIFY(startTv(tv, x, &window));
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
        QVERIFY(expect(QStringLiteral("announce 0 digits entered")));

        // Held, OK repeats on "0": five zeros are sent at once, and the
        // repeats after them type on (up to three wrong tries in all: the
        // lock does not wait yet).
        QVERIFY(keys({"Left"}));
        QVERIFY(expect(QStringLiteral("focus tvPinKey.0")));
        QVERIFY(hold(QStringLiteral("Return"), 1000));
        QVERIFY(expect(QStringLiteral("announce 5 digits entered")));
        QVERIFY(expect(QStringLiteral("announce Wrong PIN")));
        QTest::qWait(300);
        for (int left = trace.lastDigitCount(); left > 0; --left) {
            QVERIFY(keys({"BackSpace"}));
            QVERIFY(expect(QStringLiteral("announce %1 digits entered").arg(left - 1)));
        }
        // However many were left, one more typed: BackSpace takes it.
        QVERIFY(keys({"9"}));
        QVERIFY(expect(QStringLiteral("announce 1 digits entered")));
        QVERIFY(keys({"BackSpace"}));
        QVERIFY(expect(QStringLiteral("announce 0 digits entered")));

        QVERIFY(keys({"2", "4", "6", "8"}));
        QVERIFY(expect(QStringLiteral("focus tvPinKey.ok")));
        QElapsedTimer sinceGate;
        QVERIFY(keys({"Return"}));
        sinceGate.start();
        QVERIFY(expect(QStringLiteral("focus tvAnalyticsConsentAllow")));
        QVERIFY2(sinceGate.elapsed() >= 1800, qPrintable(QString::number(sinceGate.elapsed())));
        QVERIFY(keys({"Left"}));
        QVERIFY(expect(QStringLiteral("focus tvAnalyticsConsentDeny")));
        QVERIFY(keys({"Return"}));

        // The account opened behind the gate: its lists were fetched.
        const auto fetched = [this](const char *action) {
            const QList<HttpRequest> requests = _provider->requests();
            return std::any_of(requests.cbegin(), requests.cend(), [action](const HttpRequest &request) {
                return request.queryValue(QStringLiteral("action")) == QLatin1String(action);
            });
        };
        for (const char *action : {"get_live_categories", "get_live_streams", "get_vod_streams", "get_series"})
            QTRY_VERIFY2_WITH_TIMEOUT(fetched(action), action, 15000);

        // Ended the platform's way, what it stored is on disk.
        ::kill(pid_t(tv.processId()), SIGTERM);
        QVERIFY(tv.waitForFinished(10000));
        const QJsonObject settings = settingsFile();
        QVERIFY2(settings.contains(QStringLiteral("usageAnalytics")), trace.output().constData());
        QCOMPARE(settings.value(QStringLiteral("usageAnalytics")).toBool(true), false);
        QVERIFY(!settings.contains(QStringLiteral("usageAnalyticsConsent")));
    }

    // Started again, the gate page is up; Back on it ends the program.
    void escapeOnTheGateLeaves()
    {
        XClient x;
        QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
        QProcess tv;
        xcb_window_t window = 0;
        QVERIFY(startTv(tv, x, &window));
        Trace trace(tv);
        QVERIFY2(trace.next(QStringLiteral("focus tvPinKey.1"), 30000), trace.output().constData());
        QVERIFY(keys({"Escape"}));
        QVERIFY2(tv.waitForFinished(10000), trace.output().constData());
        QCOMPARE(tv.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tv.exitCode(), 0);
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
