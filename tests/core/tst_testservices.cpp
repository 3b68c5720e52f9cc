// The scripts that run the tests with their services: what they started
// for a command is gone when the command ends, also when a signal ended
// it, and the command's exit code (or signal) is the script's. A window
// test's display is its own, not the run's.
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_testservices {

using namespace zelvo::test;

namespace {

QString commandOf(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0));
}

// The processes that hold a file under the folder open (the X server
// writes its log there).
QList<qint64> processesHolding(const QString &folder)
{
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        const QStringList links = fds.entryList(QDir::Files | QDir::System);
        for (const QString &link : links) {
            if (QFile::symLinkTarget(fds.filePath(link)).startsWith(folder + u'/')) {
                pids.append(pid);
                break;
            }
        }
    }
    return pids;
}

} // namespace

class TestServicesScript : public QObject {
    Q_OBJECT

    QList<qint64> _xvfb;
    QString _root;

private slots:
    void cleanup()
    {
        // What a broken script left behind must not outlive this test.
        for (const qint64 pid : std::as_const(_xvfb)) {
            if (commandOf(pid) == QLatin1String("Xvfb"))
                ::kill(static_cast<pid_t>(pid), SIGTERM);
        }
        if (_root.startsWith(QLatin1String("/tmp/zelvo-test.")))
            QDir(_root).removeRecursively();
        _xvfb.clear();
        _root.clear();
    }

    void endsWithTheCommand_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("command succeeds") << 0;
        QTest::newRow("command fails") << 7;
    }

    void endsWithTheCommand()
    {
        QFETCH(int, exitCode);
        const QString script = QDir(fixturesDir()).filePath(QStringLiteral("../support/with-services"));
        QVERIFY2(QFileInfo(script).isExecutable(), qPrintable(script));

        // The command tells its private HOME and waits until the test has
        // seen what runs for it.
        QProcess run;
        run.start(script, {QStringLiteral("bash"), QStringLiteral("-c"),
                           QStringLiteral("echo \"$HOME\"; read -r _; exit %1").arg(exitCode)});
        QVERIFY(run.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(run.canReadLine() || run.state() == QProcess::NotRunning, 30000);
        const QString home = QString::fromLocal8Bit(run.readLine()).trimmed();
        QVERIFY2(!home.isEmpty(), run.readAllStandardError().constData());
        _root = QFileInfo(home).path();
        for (const qint64 pid : processesHolding(_root)) {
            if (commandOf(pid) == QLatin1String("Xvfb"))
                _xvfb.append(pid);
        }
        QCOMPARE(_xvfb.size(), 1);

        run.write("\n");
        run.closeWriteChannel();
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), exitCode);
        QVERIFY2(!QFileInfo::exists(_root), qPrintable(_root + QStringLiteral(" is left")));
        QCOMPARE(commandOf(_xvfb.constFirst()), QString());
    }

    void displayOfItsOwn_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("crashed");
        QTest::newRow("command succeeds") << QStringLiteral("exit 0") << 0 << false;
        QTest::newRow("command fails") << QStringLiteral("exit 7") << 7 << false;
        QTest::newRow("command killed") << QStringLiteral("kill -TERM $$") << int(SIGTERM) << true;
    }

    void displayOfItsOwn()
    {
        QFETCH(QString, end);
        QFETCH(int, exitCode);
        QFETCH(bool, crashed);
        const QString script = QDir(fixturesDir()).filePath(QStringLiteral("../support/with-display"));
        QVERIFY2(QFileInfo(script).isExecutable(), qPrintable(script));
        // The server's files go to the runtime folder: this test's own.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        _root = runtime.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":the-run's"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(script, {QStringLiteral("bash"), QStringLiteral("-c"),
                           QStringLiteral("echo \"$DISPLAY\"; read -r _; %1").arg(end)});
        QVERIFY(run.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(run.canReadLine() || run.state() == QProcess::NotRunning, 30000);
        const QString display = QString::fromLocal8Bit(run.readLine()).trimmed();
        QVERIFY2(display.startsWith(u':') && display != QStringLiteral(":the-run's"),
                 qPrintable(display + QString::fromLocal8Bit(run.readAllStandardError())));
        for (const qint64 pid : processesHolding(_root)) {
            if (commandOf(pid) == QLatin1String("Xvfb"))
                _xvfb.append(pid);
        }
        QCOMPARE(_xvfb.size(), 1);
        // The display's socket is a path, which another network namespace reaches.
        QVERIFY(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + display.mid(1)));

        run.write("\n");
        run.closeWriteChannel();
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitStatus(), crashed ? QProcess::CrashExit : QProcess::NormalExit);
        QCOMPARE(run.exitCode(), exitCode);
        QCOMPARE(commandOf(_xvfb.constFirst()), QString());
        QCOMPARE(QDir(_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        _root.clear();
    }
};

ZELVO_TEST_GUILESS_MAIN(TestServicesScript)

#include "tst_testservices.moc"
} // namespace tst_testservices
