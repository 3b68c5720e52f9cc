// The built desktop program and a real close request: the window manager's
// close (WM_DELETE_WINDOW) ends the process within seconds, and the exit
// writes settings.json at most once.
#include "desktopprocess.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_exit_close {

using namespace zelvo::test;

class ExitCloseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void closeRequestEndsTheProgram()
    {
        SupportDir dir;
        FileWrites settingsWrites(dir.path(), "settings.json");
        QVERIFY(settingsWrites.watching());
        XClient x;
        QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));

        QProcess desktop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVO_SUPPORT_DIR"), dir.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.file(QStringLiteral("cache")));
        env.insert(QStringLiteral("QML_DISABLE_DISK_CACHE"), QStringLiteral("1"));
        desktop.setProcessEnvironment(env);
        desktop.setProcessChannelMode(QProcess::MergedChannels);
        desktop.start(QStringLiteral(ZELVO_DESKTOP_PATH), {});
        QVERIFY(desktop.waitForStarted());
        const auto output = [&desktop] { return QString::fromLocal8Bit(desktop.readAll()); };

        xcb_window_t window = 0;
        QElapsedTimer waited;
        waited.start();
        while (!window && waited.elapsed() < 30000 && desktop.state() == QProcess::Running) {
            QTest::qWait(50);
            window = x.shownWindowOf(desktop.processId());
        }
        QVERIFY2(window, qPrintable(output()));
        // Let the start-up's own writes pass; only the exit's count.
        QTest::qWait(1000);
        settingsWrites.take();

        QElapsedTimer closing;
        closing.start();
        x.requestClose(window);
        const bool ended = desktop.waitForFinished(8000);
        const int writes = settingsWrites.take();
        if (!ended) {
            desktop.kill();
            desktop.waitForFinished();
        }
        QVERIFY2(ended, qPrintable(QStringLiteral("still running %1 ms after the close; settings.json written %2 times")
                                       .arg(closing.elapsed())
                                       .arg(writes)));
        QCOMPARE(desktop.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.exitCode(), 0);
        QVERIFY2(writes <= 1, qPrintable(QStringLiteral("settings.json written %1 times").arg(writes)));
    }
};

ZELVO_TEST_GUILESS_MAIN(ExitCloseTest)

#include "tst_exit_close.moc"
} // namespace tst_exit_close
