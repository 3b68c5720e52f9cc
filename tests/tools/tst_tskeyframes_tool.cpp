// zelvo-tool ts-keyframes prints the keyframe packet offsets of a transport
// stream, as ffprobe finds them, then their count.
#include "support/fakemedia.h"
#include "support/testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tst_tskeyframes_tool {

// The exit code starts at -1, which neither test expects, so a run that timed out fails the
// comparison.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runTool(const QString &file)
{
    QProcess tool;
    tool.start(QStringLiteral(ZELVO_TOOL_PATH), {QStringLiteral("ts-keyframes"), file});
    Run run;
    // Returns the untouched Run on a timeout; the QProcess destructor then ends the process.
    if (!tool.waitForFinished(20000))
        return run;
    run.exitCode = tool.exitCode();
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

class TsKeyframesToolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsFfprobesKeyframes()
    {
        QString error;
        const QString ts = zelvo::test::FakeMedia::liveTsOf(zelvo::test::FakeMedia::Video::H264, &error);
        // An empty path means that the stream could not be made; the error text then says why.
        QVERIFY2(!ts.isEmpty(), qPrintable(error));
        const QList<qint64> reference = zelvo::test::FakeMedia::keyframePositions(ts, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Without this check an empty reference would let a tool that finds nothing pass with a
        // total of 0.
        QVERIFY(!reference.isEmpty());
        QByteArray expected;
        // Builds the exact output, in the order of the reference. Positions 0 and 1880, for
        // example, would give "key\t0", "key\t1880" and "total\t2", each on its own line.
        for (const qint64 position : reference)
            expected += "key\t" + QByteArray::number(position) + '\n';
        expected += "total\t" + QByteArray::number(reference.size()) + '\n';
        const Run run = runTool(ts);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected);
    }

    void withoutSyncBytesAndMissing()
    {
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("plain.txt"));
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A transport stream packet starts with the byte 0x47. The letter a is 0x61, so these 4096
        // bytes contain no packet start. Finding nothing is a valid result: total 0 and exit code
        // 0.
        file.write(QByteArray(4096, 'a'));
        file.close();
        Run run = runTool(plain);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("total\t0\n"));

        // A file that cannot be opened is a failure, unlike one without keyframes: code 1, no
        // total line, and the file's name in the message.
        run = runTool(dir.filePath(QStringLiteral("missing.ts")));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.contains("missing.ts"));
    }
};

ZELVO_TEST_GUILESS_MAIN(TsKeyframesToolTest)

#include "tst_tskeyframes_tool.moc"
} // namespace tst_tskeyframes_tool
