// The script that runs the tests with their services: what it started for
// a command is gone when the command ends, and the command's exit code is
// the script's.
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
};

ZELVO_TEST_GUILESS_MAIN(TestServicesScript)

#include "tst_testservices.moc"
} // namespace tst_testservices
