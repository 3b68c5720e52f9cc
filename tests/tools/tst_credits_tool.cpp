// zelvo-tool credits reads a libmpv chapter list and prints where the end
// credits start and when the up-next card is due.
#include "support/testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_credits_tool {

// Runs the built tool as a child process and compares its exact standard output and exit code. The
// data functions fill tables of inputs and expected results, and Qt Test calls the slot of the
// same name once per row. Both slots go through run, which adds the credits subcommand and waits
// for the tool to end. A good duration with a chapter file gives exit code 0 even when no credits
// are found, while a bad call prints nothing and gives 1 or 2.
class CreditsToolTest : public QObject {
    Q_OBJECT
private:
    QByteArray run(const QStringList &args, int *exitCode)
    {
        QProcess tool;
        tool.start(QStringLiteral(ZELVO_TOOL_PATH), QStringList{QStringLiteral("credits")} + args);
        // A hung tool is killed after ten seconds. The second wait collects the killed process, so
        // the exit status read below is final: a crash or a kill gives -1, which no row expects.
        if (!tool.waitForFinished(10000)) {
            tool.kill();
            tool.waitForFinished(5000);
        }
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        return tool.readAllStandardOutput();
    }

private Q_SLOTS:
    void printsCreditsAndUpNext_data()
    {
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QByteArray>("chapters");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("end credits near the end")
            << "7200" << QByteArray(R"([{"title":"Intro","time":0},{"title":"End Credits","time":6600}])")
            << QByteArray("credits\t6600\nupnext\t6600\n");
        // The title matches, but 1800 of 7200 seconds is only a quarter of the way in, so the
        // chapter is not taken. The card then falls back to ten seconds before the end: 7200 - 10
        // = 7190.
        QTest::newRow("credits too early")
            << "7200" << QByteArray(R"([{"title":"End Credits","time":1800}])")
            << QByteArray("credits\tnone\nupnext\t7190\n");
        // The time may be a string as well as a number, and the chapters need not be in time
        // order. 4800.1204 rounds to 4800.120 and prints as 4800.12.
        QTest::newRow("three decimals, no trailing zeros")
            << "5400.5" << QByteArray(R"([{"title":"ED 2","time":"4800.1204"},{"title":"x","time":4000.5}])")
            << QByteArray("credits\t4800.12\nupnext\t4800.12\n");
        QTest::newRow("fallback with decimals")
            << "100.25" << QByteArray("[]") << QByteArray("credits\tnone\nupnext\t90.25\n");
        QTest::newRow("empty file is no chapters")
            << "60" << QByteArray("\n") << QByteArray("credits\tnone\nupnext\t50\n");
        // The fallback would be 20 - 10 = 10 here, yet such a short duration gets no card at all.
        QTest::newRow("too short") << "20" << QByteArray("[]") << QByteArray("credits\tnone\nupnext\tnone\n");
        // Valid JSON that is no array adds a chapters line, so a caller can tell it from an empty
        // list. There is also no fallback card, although the duration alone would allow one.
        QTest::newRow("not a list") << "7200" << QByteArray(R"({"title":"End Credits","time":6600})")
                                    << QByteArray("chapters\tnone\ncredits\tnone\nupnext\tnone\n");
        QTest::newRow("not json") << "7200" << QByteArray("End Credits 6600")
                                  << QByteArray("chapters\tnone\ncredits\tnone\nupnext\tnone\n");
    }
    void printsCreditsAndUpNext()
    {
        QFETCH(QString, duration);
        QFETCH(QByteArray, chapters);
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("chapters.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(chapters);
        // Closing flushes the buffered bytes, and the tool could otherwise read an empty file.
        file.close();
        int exitCode = -1;
        QCOMPARE(run({duration, file.fileName()}, &exitCode), output);
        QCOMPARE(exitCode, 0);
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("nothing") << QStringList{} << 2;
        QTest::newRow("no file") << QStringList{"7200"} << 2;
        // The test never creates x, so code 2 instead of 1 shows that the bad duration is reported
        // ahead of the missing file.
        QTest::newRow("duration not a number") << QStringList{"2h", "x"} << 2;
        QTest::newRow("negative duration") << QStringList{"-1", "x"} << 2;
        QTest::newRow("missing file") << QStringList{"7200", "/nonexistent/chapters.json"} << 1;
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        int code = -1;
        QVERIFY(run(args, &code).isEmpty());
        QCOMPARE(code, exitCode);
    }
};

ZELVO_TEST_GUILESS_MAIN(CreditsToolTest)

#include "tst_credits_tool.moc"
} // namespace tst_credits_tool
