// The built desktop program started twice on one support folder: the second
// start brings the running window forward and ends without touching the
// stores; a lock left by a killed program does not keep the next one out.
// And the quit signals of a session (SIGTERM, SIGINT, SIGHUP) end the
// program as its window's close does, with the stores flushed.
#include "desktopprocess.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_instance {

using namespace zelvo::test;

class InstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void aSecondStartBringsTheFirstForward()
    {
        SupportDir dir;
        XClient x;
        QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
        QProcess first;
        startDesktop(first, dir);
        QVERIFY(first.waitForStarted());
        const xcb_window_t window = waitForWindow(x, first);
        QVERIFY2(window, first.readAll().constData());

        QProcess second;
        startDesktop(second, dir);
        QVERIFY(second.waitForStarted());
        const bool ended = second.waitForFinished(15000);
        const QByteArray said = second.readAll();
        stopProgram(second);
        QVERIFY2(ended, said.constData());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(said.contains("already running"), said.constData());
        // The first one was asked for its window and still shows it.
        QByteArray firstSaid;
        QTRY_VERIFY_WITH_TIMEOUT((firstSaid += first.readAll()).contains("another start asked for the window"),
                                 5000);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(x.shownWindowOf(first.processId()), window);
        stopProgram(first);
    }

    void aKilledProgramsLockIsTakenOver()
    {
        SupportDir dir;
        XClient x;
        QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
        QProcess first;
        startDesktop(first, dir);
        QVERIFY(first.waitForStarted());
        QVERIFY2(waitForWindow(x, first), first.readAll().constData());
        first.kill();
        QVERIFY(first.waitForFinished(5000));
        QVERIFY(QFile::exists(dir.file(QStringLiteral("instance.lock"))));

        QProcess next;
        startDesktop(next, dir);
        QVERIFY(next.waitForStarted());
        const xcb_window_t window = waitForWindow(x, next);
        const QByteArray said = next.readAll();
        stopProgram(next);
        QVERIFY2(window, said.constData());
    }

    void quitSignalsEndTheProgramAsACloseDoes_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void quitSignalsEndTheProgramAsACloseDoes()
    {
        QFETCH(int, signalNumber);
        SupportDir dir;
        FileWrites settingsWrites(dir.path(), "settings.json");
        QVERIFY(settingsWrites.watching());
        XClient x;
        QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
        QProcess desktop;
        startDesktop(desktop, dir);
        QVERIFY(desktop.waitForStarted());
        QVERIFY2(waitForWindow(x, desktop), desktop.readAll().constData());
        settingsWrites.take();

        QVERIFY(::kill(pid_t(desktop.processId()), signalNumber) == 0);
        const bool ended = desktop.waitForFinished(8000);
        const QByteArray said = desktop.readAll();
        stopProgram(desktop);
        QVERIFY2(ended, said.constData());
        // Not cut off by the signal: the close's steps ran (the settings
        // were written once more) and the program ended by itself.
        QCOMPARE(desktop.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.exitCode(), 0);
        QVERIFY2(settingsWrites.take() >= 1, said.constData());
        // The next start is the first one again.
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("instance.socket"))));
    }
};

ZELVO_TEST_GUILESS_MAIN(InstanceTest)

#include "tst_instance.moc"
} // namespace tst_instance
