// zelvo-tool episodes prints the episodes of a get_series_info answer in the
// series page's order, and refuses a file that is not JSON.
#include "support/testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_episodes_tool {

// Feeds series answers to the built tool and checks the tab-separated lines it prints: season,
// episode number, id and title. The run helper writes each answer to a temporary file, starts the
// tool on it and hands back the output, the exit code and, on request, the error text. The display
// test takes its rows from a data table, and the refusal test passes one HTML page.
class EpisodesToolTest : public QObject {
    Q_OBJECT
private:
    QByteArray run(const QByteArray &content, int *exitCode, QByteArray *errors = nullptr)
    {
        // The folder is deleted when this object goes out of scope, so it has to live until the
        // tool has ended.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("series_info.json")));
        if (!file.open(QIODevice::WriteOnly))
            return "cannot write";
        file.write(content);
        file.close();
        QProcess tool;
        tool.start(QStringLiteral(ZELVO_TOOL_PATH), {QStringLiteral("episodes"), file.fileName()});
        if (!tool.waitForFinished(10000)) {
            tool.kill();
            tool.waitForFinished(5000);
        }
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        if (errors)
            *errors = tool.readAllStandardError();
        return tool.readAllStandardOutput();
    }

private Q_SLOTS:
    void printsInDisplayOrder_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("output");
        // The key "specials" is no number, so its episode lands in season 1. An episode without a
        // number counts as 0 and comes first, and the title " B " is trimmed. Sorting by season
        // and then number gives 1/0, 1/2, 1/3, 2/1.
        QTest::newRow("map, one key no number")
            << QByteArray(R"({"episodes": {"2": [{"id": "21", "episode_num": 1, "title": "Two"}],
                             "specials": [{"id": "s1", "episode_num": 3, "title": "Extra"}],
                             "1": [{"id": "12", "episode_num": 2, "title": " B "}, {"id": "10", "title": "Start"}]}})")
            << QByteArray("1\t0\t10\tStart\n1\t2\t12\tB\n1\t3\ts1\tExtra\n2\t1\t21\tTwo\n");
        // The first list counts as season 1, while the season field of b puts it in 3. The JSON
        // escape in the first title is a real tab, printed as a space because tabs separate the
        // columns. A missing title leaves the last column empty.
        QTest::newRow("list of lists, own season kept")
            << QByteArray(R"({"episodes": [[{"id": "a", "episode_num": 1, "title": "Tab\there"}],
                                          [{"id": "b", "episode_num": 1, "season": 3}]]})")
            << QByteArray("1\t1\ta\tTab here\n3\t1\tb\t\n");
        // An answer without episodes is no error: nothing is printed and the exit code is still 0.
        QTest::newRow("no episodes") << QByteArray(R"({"info": {}})") << QByteArray();
    }
    void printsInDisplayOrder()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, output);
        int exitCode = -1;
        QCOMPARE(run(answer, &exitCode), output);
        QCOMPARE(exitCode, 0);
    }

    void refusesNonJson()
    {
        int exitCode = -1;
        QByteArray errors;
        // The message goes to standard error, so standard output holds only episode lines.
        QCOMPARE(run("<html>not json</html>", &exitCode, &errors), QByteArray());
        QCOMPARE(exitCode, 1);
        QVERIFY(errors.contains("not JSON"));
    }
};

ZELVO_TEST_GUILESS_MAIN(EpisodesToolTest)

#include "tst_episodes_tool.moc"
} // namespace tst_episodes_tool
