// zelvo-tool shortcuts reads a settings object the way the player does and
// prints the result as one line of compact JSON in the stored key order.

#include "support/testmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_shortcuts_tool {

namespace {

// Expected output as exact text, compared byte for byte. Key order and number form therefore
// count: holdSpeed must print as 2.0, not 2.
const QByteArray kDefaults = R"({"v":3,"skipEnabled":true,"single":5,"doubleEnabled":true,"double":30,)"
                             R"("hold":true,"holdSpeed":2.0,"brightness":true,"volume":true,)"
                             R"("swipeVolume":true,"subDelayGesture":false,"tapSeek":false,)"
                             R"("seekPreview":true,"preview":"medium","liveArrows":"channelVolume",)"
                             R"("focusPanelOnLive":true,"controlsHide":4,"channelInfo":4})";

// The -1 matches none of the exit codes compared below (0, 1 and 2), so a run that gave no result
// cannot pass for one.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(ZELVO_TOOL_PATH), QStringList{QStringLiteral("shortcuts")} + args);
    // On a timeout the default Run goes back with exit code -1, and the QProcess destructor kills
    // a tool that is still running.
    if (!tool.waitForFinished(10000))
        return {};
    return {tool.exitCode(), tool.readAllStandardOutput(), tool.readAllStandardError()};
}

} // namespace

class ShortcutsToolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsWhatThePlayerReads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty object") << QByteArray("{}") << kDefaults;
        QTest::newRow("not JSON") << QByteArray("single=10") << kDefaults;
        QTest::newRow("a list") << QByteArray(R"([{"single":10}])") << kDefaults;
        QTest::newRow("empty file") << QByteArray() << kDefaults;
        QByteArray migrated = kDefaults;
        migrated.replace(R"("single":5,)", R"("single":60,)").replace(R"("double":30,)", R"("double":60,)");
        migrated.replace(R"("controlsHide":4)", R"("controlsHide":8)");
        // single 60 stays, and double 30 comes out as 60, so it is not below single. controlsHide
        // 7 becomes 8, holdSpeed as a string falls back to 2.0, and the unknown key extra is
        // dropped.
        QTest::newRow("ranges and snapping")
            << QByteArray(R"({"v":3,"single":60,"double":30,"controlsHide":7,"holdSpeed":"3","extra":1})")
            << migrated;
    }
    void printsWhatThePlayerReads()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile out(dir.filePath(QStringLiteral("shortcuts.json")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file), file.size());
        // Closing flushes the buffered bytes, so the tool, a separate process, reads the whole
        // file.
        out.close();
        const Run run = runTool({out.fileName()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected + '\n');
    }

    void unreadableFileFails()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The second path is the folder itself: it exists but cannot be read as a file, and must
        // fail just like the missing one.
        for (const QString &path : {dir.filePath(QStringLiteral("missing.json")), dir.path()}) {
            const Run run = runTool({path});
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QByteArray());
            QVERIFY2(run.err.contains("cannot read"), run.err.constData());
        }
        // Without a path the command line itself is wrong, which has its own code, 2, apart from 1
        // for a file that cannot be read.
        QCOMPARE(runTool({}).exitCode, 2);
    }
};

ZELVO_TEST_GUILESS_MAIN(ShortcutsToolTest)

#include "tst_shortcuts_tool.moc"
} // namespace tst_shortcuts_tool
