// zelvo-tool redact passes every line of its input through the redaction,
// line by line, and keeps each line's end.
#include "support/testmain.h"

#include <QProcess>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_redact_tool {

class RedactToolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void redactsEachLine()
    {
        const QByteArray input =
            "open http://h:8080/live/alice/s3cret/123.ts\n"
            "GET http://h/player_api.php?username=alice&password=s3cret&action=x\r\n"
            "{\"username\":\"alice\",\"password\":\"s3cret\"}\n"
            "nothing secret here";
        QProcess tool;
        tool.start(QStringLiteral(ZELVO_TOOL_PATH), {QStringLiteral("redact")});
        QVERIFY(tool.waitForStarted(5000));
        tool.write(input);
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        const QByteArray out = tool.readAllStandardOutput();
        for (const char *secret : {"alice", "s3cret"})
            QVERIFY2(!out.contains(secret), out.constData());
        QVERIFY(out.startsWith("open http://h:8080/live/***/***/123.ts\n"));
        QVERIFY(out.contains("player_api.php\r\n"));
        QVERIFY(out.endsWith("nothing secret here"));
        QCOMPARE(out.count('\n'), 3);
    }

    void refusesArguments()
    {
        QProcess tool;
        tool.start(QStringLiteral(ZELVO_TOOL_PATH), {QStringLiteral("redact"), QStringLiteral("x")});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 2);
    }
};

ZELVO_TEST_GUILESS_MAIN(RedactToolTest)

#include "tst_redact_tool.moc"
} // namespace tst_redact_tool
