// Runs the built zelvo-tool on small account folders and compares its lines
// with expectations written from the catalogue's rules.
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_catalog_tool {

namespace {

using Files = QMap<QString, QByteArray>;

// Keeps a timeout, a crash and an exit code apart, so a test can ask for a normal end before it
// trusts the code.
struct ToolRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(ZELVO_TOOL_PATH), QStringList{QStringLiteral("catalog")} + args);
    ToolRun run;
    // QProcess collects both output streams while it waits, so a tool that prints megabytes does
    // not block on a full pipe.
    run.finished = process.waitForFinished(120000);
    // The fields below are filled after a timeout too, so tests look at finished first.
    if (!run.finished)
        process.kill();
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString fixture(const QString &name)
{
    return QStringLiteral(ZELVO_TOOL_FIXTURES "/") + name;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A QFAIL would only leave a void function, so a fixture that cannot be read ends the whole
    // program.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

bool writeFiles(const QString &dir, const Files &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(QDir(dir).filePath(it.key()));
        // A short write counts as a failure too. Each QFile closes at the end of its turn, so the
        // files are complete before the tool runs.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

// Line by line, so that a failure names the first line that differs.
void compareLines(const QByteArray &actual, const QByteArray &expected)
{
    // Text that ends in a newline gives a last empty part, so a missing final newline shows up as
    // a difference in size.
    const QList<QByteArray> got = actual.split('\n');
    const QList<QByteArray> want = expected.split('\n');
    // Runs over the common length only; the size check after it catches lines missing or added at
    // the end. A failure returns just from this helper, which is why callers use it as their last
    // step.
    for (qsizetype i = 0; i < qMin(got.size(), want.size()); ++i) {
        if (got.at(i) != want.at(i))
            QFAIL(qPrintable(QStringLiteral("line %1\n   actual: %2\n expected: %3")
                                 .arg(i + 1)
                                 .arg(QString::fromUtf8(got.at(i)), QString::fromUtf8(want.at(i)))));
    }
    QCOMPARE(got.size(), want.size());
}

// The order lines of a catalogue with no films or series and at most one live entry. A list that
// short is the same in all five modes, so one key text serves them all: with live:only one, the az
// line of live ends in that key and the az line of movies ends in an empty field.
QByteArray emptyOrders(const QByteArray &liveKeys)
{
    QByteArray text;
    // The nesting gives the order of the lines: all modes of live, then of movies, then of series.
    for (const char *section : {"live", "movies", "series"}) {
        for (const char *mode : {"provider", "az", "za", "recent", "rating"}) {
            text += QByteArray("order\t") + section + '\t' + mode + '\t';
            // Compares the characters, as == on two char pointers would compare addresses.
            if (qstrcmp(section, "live") == 0)
                text += liveKeys;
            text += '\n';
        }
    }
    return text;
}

} // namespace

class TestCatalogTool : public QObject {
    Q_OBJECT

private slots:
    void output_data();
    void output();
    void summary();
    void damagedFolder_data();
    void damagedFolder();
    void largeOutputIsComplete();
    void usageErrors_data();
    void usageErrors();
};

void TestCatalogTool::output_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("expected");
    // Without flags the tool merges and hides adult entries; the second case turns both off.
    QTest::newRow("merged, adult hidden") << QStringList{}
                                          << QStringLiteral("catalog-account.expected");
    QTest::newRow("unmerged, adult shown")
        << QStringList{QStringLiteral("--no-merge"), QStringLiteral("--show-adult")}
        << QStringLiteral("catalog-account.no-merge.show-adult.expected");
}

void TestCatalogTool::output()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, expected);
    const ToolRun run = runTool(flags + QStringList{fixture(QStringLiteral("catalog-account"))});
    QVERIFY(run.finished);
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // A plain run leaves standard error empty; the build time appears there only with --summary.
    QCOMPARE(run.err, QByteArray());
    compareLines(run.out, readFile(fixture(expected)));
}

void TestCatalogTool::summary()
{
    const ToolRun run = runTool({QStringLiteral("--summary"), fixture(QStringLiteral("catalog-account"))});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // With --summary the total is all that standard output holds. The build time differs from run
    // to run, so it goes to standard error and is checked by its form alone.
    QCOMPARE(run.out, QByteArray("total\tlive=5 movies=6 series=3\n"));
    static const QRegularExpression buildMs(QStringLiteral("^build_ms=\\d+\\n$"));
    QVERIFY2(buildMs.match(QString::fromUtf8(run.err)).hasMatch(), run.err.constData());
}

void TestCatalogTool::damagedFolder_data()
{
    // Maps file names to their bytes. A file not named here does not exist in the folder, which is
    // no error by itself.
    QTest::addColumn<Files>("files");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QByteArray>("expected"); // stdout when the build succeeds

    // What follows the order lines when nothing was read: no hidden entries and three zero totals.
    const QByteArray emptyTail = "hidden\t0\t\ntotal\tlive=0 movies=0 series=0\n";
    QTest::newRow("empty folder") << Files{} << false << emptyOrders({}) + emptyTail;

    // Unreadable JSON and top levels that are neither array nor object give
    // empty lists; the one readable entry still arrives.
    QTest::newRow("broken JSON and odd top levels")
        << Files{{"get_live_categories.json", R"({"category_id": "1")"},
                 {"get_vod_categories.json", "42"},
                 {"get_series_categories.json", R"("just text")"},
                 {"get_live_streams.json", R"([1, "x", null, [], {"stream_id": 7, "name": "Only One"}])"},
                 {"get_vod_streams.json", ""},
                 {"get_series.json", R"([{"series_id": 3, "name": "S"})"}}
        << false
        << QByteArray("live\tlive:only one\tOnly One\t0\t\t\t7/Standart/600/\n")
               + emptyOrders("live:only one") + "hidden\t0\t\ntotal\tlive=1 movies=0 series=0\n";

    // The JSON is whole, but 0xE9 followed by a quote is not valid UTF-8. Unlike broken JSON,
    // which only empties its own list, this fails the whole run.
    QTest::newRow("Latin-1 byte in a name")
        << Files{{"get_vod_categories.json", "[]"},
                 {"get_vod_streams.json", "[{\"stream_id\": 1, \"name\": \"Caf\xe9\"}]"}}
        << true << QByteArray();
    // 0xE2 0x80 begins a three-byte character whose last byte is missing. The file is broken JSON
    // as well, which alone would be forgiven, so the encoding has to be judged apart from the
    // parsing. The good live file does not save the run.
    QTest::newRow("sequence cut off at the end of unreadable JSON")
        << Files{{"get_live_streams.json", "[{\"stream_id\": 1, \"name\": \"A\"}]"},
                 {"get_series_categories.json", "[\xe2\x80"}}
        << true << QByteArray();
}

void TestCatalogTool::damagedFolder()
{
    QFETCH(Files, files);
    QFETCH(bool, fails);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFiles(dir.path(), files));

    const ToolRun run = runTool({dir.path()});
    QVERIFY(run.finished);
    // Needed for the failing cases: a crash could also leave a code other than 0 and would pass as
    // a refusal.
    QCOMPARE(run.status, QProcess::NormalExit);
    if (fails) {
        QVERIFY(run.exitCode != 0);
        QCOMPARE(run.out, QByteArray());
        QVERIFY(run.err.startsWith("catalog: "));
    } else {
        QVERIFY2(run.exitCode == 0, run.err.constData());
        compareLines(run.out, expected);
    }
}

// Far more output than one write chunk: nothing may be lost between chunks.
void TestCatalogTool::largeOutputIsComplete()
{
    // Enough for about 3.3 MB of movie lines, plus five orders that each repeat some 0.7 MB of
    // keys: close to 6.8 MB in all, above the size asked for below.
    constexpr int count = 60000;
    QByteArray movies = "[";
    QByteArray expected;
    QByteArray keys;
    // Builds the input, the expected movie lines and the key list in step, so all three share the
    // provider order. The commas go before every entry but the first.
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i > 1) {
            movies += ',';
            keys += ',';
        }
        movies += R"({"stream_id":)" + n + R"(,"name":"Film )" + n + R"(","added":)" + n + "}";
        // "Film 1999" ends in a year: the title loses it and the year is set.
        const bool year = i >= 1920 && i <= 2039;
        // Title and year are two columns, and both forms hold the one tab between them: 1999 gives
        // the title Film and the year 1999, while 2040 gives the title Film 2040 and an empty
        // year.
        const QByteArray titleAndYear = year ? "Film\t" + n : "Film " + n + '\t';
        expected += "movie\tmovie:" + n + "\tFilm " + n + '\t' + titleAndYear + "\t0.000\t" + n
                    + "\t\t\n";
        keys += "movie:" + n;
    }
    movies += ']';
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFiles(dir.path(), {{"get_vod_streams.json", movies}}));

    const ToolRun run = runTool({dir.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(run.out.size() > 6 * 1024 * 1024); // more than one 4 MB chunk
    // The movie lines come first, so everything before the first order line must equal the
    // expected text exactly.
    const qsizetype moviesEnd = run.out.indexOf("order\t");
    QVERIFY(moviesEnd > 0);
    QVERIFY(run.out.left(moviesEnd) == expected);
    // Names "Film 1" .. "Film 60000" sort by number, so A-Z is provider order.
    QVERIFY(run.out.contains("\norder\tmovies\tprovider\t" + keys + "\norder\tmovies\taz\t" + keys
                             + '\n'));
    // The last line has to arrive too, which shows that the output was not cut off at its end.
    QVERIFY(run.out.endsWith("\ntotal\tlive=0 movies=60000 series=0\n"));
}

void TestCatalogTool::usageErrors_data()
{
    // A folder that works in the other tests, so the unknown flag or the second folder is the only
    // thing wrong in its case.
    const QString dir = fixture(QStringLiteral("catalog-account"));
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no folder") << QStringList{};
    QTest::newRow("flags but no folder") << QStringList{QStringLiteral("--summary")};
    QTest::newRow("unknown flag") << QStringList{QStringLiteral("--bogus"), dir};
    QTest::newRow("two folders") << QStringList{dir, dir};
}

void TestCatalogTool::usageErrors()
{
    QFETCH(QStringList, args);
    const ToolRun run = runTool(args);
    QVERIFY(run.finished);
    QCOMPARE(run.status, QProcess::NormalExit);
    // The exact code is left open; what counts is an orderly end, an empty standard output and the
    // usage text.
    QVERIFY(run.exitCode != 0);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(run.err.contains("usage: zelvo-tool catalog"));
}

ZELVO_TEST_GUILESS_MAIN(TestCatalogTool)

#include "tst_catalog_tool.moc"
} // namespace tst_catalog_tool
