// zelvo-tool browse runs a browse section's state on an account folder and
// prints its rows and items: the stdout shape, the locked adult category,
// the user data's favourites and continue list, and its refusals.
#include "support/testmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_browse_tool {

namespace {

struct Run {
    int exitCode = -1;
    // Standard output without its empty lines, so the final newline adds no entry.
    QStringList lines;
    QByteArray err;
};

Run runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(ZELVO_TOOL_PATH), QStringList{QStringLiteral("browse")} + args);
    // A timeout gives the default Run, with exit code -1 and no text, which fails the exit code
    // checks; the QProcess destructor then kills the tool.
    if (!tool.waitForFinished(20000))
        return {};
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    return {tool.exitCode(), out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), tool.readAllStandardError()};
}

QString account() { return QStringLiteral(ZELVO_TOOL_FIXTURES "/catalog-account"); }

// Keeps the order of the lines, so comparing the result also checks how the tool sorted them.
QStringList withPrefix(const QStringList &lines, const QString &prefix)
{
    QStringList out;
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            out.append(line);
    }
    return out;
}

} // namespace

class BrowseToolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsRowsThenItems_data()
    {
        // A row line holds a key, a title and a count, an item line a key and a title. In the
        // locked case the six items fit the count of __all, not the 1 of category 12. With za,
        // Alpha 10 stands before alpha 2 because numbers in names compare by value: as plain text,
        // 2 would come first.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("items");
        // Categories without items are still listed, as 5 with its count of 0 shows, and so are
        // the empty favourites and recent rows.
        QTest::newRow("live")
            << QStringList{QStringLiteral("live")}
            << QStringList{"row\t__all\tAll\t5", "row\t__fav\tFavorites\t0", "row\t__cont\tRecently Watched\t0",
                           "row\t1\tUK | General\t1", "row\t2\tSports\t1", "row\t4\tTR: Ulusal\t2",
                           "row\t5\tDE • Kinder\t0"}
            << QStringList{"item\tlive:uk#bbc one\tBBC One", "item\tlive:sky sports\tSky Sports",
                           "item\tlive:tr: kanal d\tTR: Kanal D", "item\tlive:tr#kanal d\tKANAL D",
                           "item\tlive:trt 1\tTRT 1"};
        // The query reaches past the chosen category 10 and ignores case and outer spaces. During
        // a search __all changes its title, and the favourites and continue rows are gone.
        QTest::newRow("search from a category")
            << QStringList{QStringLiteral("movie"), "--category", "10", "--query", " ALPHA"}
            << QStringList{"row\t__all\tAll Results\t2", "row\t__top\tTop 20\t2", "row\t__new\tRecently Added\t2",
                           "row\t11\tKids Zone\t2"}
            << QStringList{"item\tmovie:56\tAlpha 10", "item\tmovie:55\talpha 2"};
        // Locked: the adult category stays listed, its items are away and
        // picking it falls back to everything.
        QTest::newRow("locked adult category")
            << QStringList{QStringLiteral("movie"), "--locked", "--category", "12", "--sort", "za"}
            << QStringList{"row\t__all\tAll\t6", "row\t__fav\tFavorites\t0", "row\t__top\tTop 20\t6",
                           "row\t__new\tRecently Added\t6", "row\t__cont\tContinue Watching\t0",
                           "row\t10\tAction\t4", "row\t11\tKids Zone\t3", "row\t12\t18+ Movies\t1"}
            << QStringList{"item\tmovie:9\tZed", "item\tmovie:30\tZed", "item\tmovie:12\tThe Matrix (1999)",
                           "item\tmovie:7\tInception (2010)", "item\tmovie:56\tAlpha 10",
                           "item\tmovie:55\talpha 2"};
    }
    void listsRowsThenItems()
    {
        QFETCH(QStringList, args);
        // The tool takes the account folder first, before the section and its flags.
        args.prepend(account());
        const Run run = runTool(args);
        QCOMPARE(run.exitCode, 0);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, items);
        // Rows and items are compared apart; the sum of their sizes below then rules out lines of
        // another kind.
        QCOMPARE(withPrefix(run.lines, "row\t"), rows);
        QCOMPARE(withPrefix(run.lines, "item\t"), items);
        QCOMPARE(run.lines.size(), rows.size() + items.size()); // nothing else on stdout
    }

    void readsTheUserData()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("user.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The pieces join into one JSON text. Progress is in milliseconds: movie:7 stands at 60 s
        // of two hours, movie:12 at 15 s. Both are favourites and recent, so progress is what
        // tells them apart in the second run.
        const QByteArray json = R"({"fav":["movie:12","movie:7"],"recent":[{"k":"movie:7","t":5},)"
                                R"({"k":"movie:12","t":4}],"prog":{"movie:7":{"p":60000,"d":7200000,"t":5},)"
                                R"("movie:12":{"p":15000,"d":7200000,"t":4}}})";
        file.write(json);
        // Has to be closed before the tool starts, or the text may still sit in QFile's buffer.
        file.close();
        Run run = runTool({account(), "movie", "--user-data", file.fileName(), "--category", "__fav"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains("row\t__fav\tFavorites\t2"));
        // The favourites name movie:12 first, yet movie:7 is printed first: the output does not
        // follow the order of the stored list.
        QCOMPARE(withPrefix(run.lines, "item\t"),
                 (QStringList{"item\tmovie:7\tInception (2010)", "item\tmovie:12\tThe Matrix (1999)"}));
        // 15 s of progress is not enough to continue.
        run = runTool({account(), "movie", "--user-data", file.fileName(), "--category", "__cont"});
        // The count of the row must agree with the filtered items, so movie:12 is missing from
        // both.
        QVERIFY(run.lines.contains("row\t__cont\tContinue Watching\t1"));
        QCOMPARE(withPrefix(run.lines, "item\t"), QStringList{"item\tmovie:7\tInception (2010)"});
        // The input is left as it was.
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even a rewrite with the same meaning would fail.
        QCOMPARE(file.readAll(), json);
    }

    void refuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // A wrong section, folder or user data file exits with 1, a value that an option does not
        // accept with 2.
        QTest::newRow("bad section") << QStringList{account(), "films"} << 1;
        QTest::newRow("missing folder") << QStringList{account() + "-gone", "live"} << 1;
        QTest::newRow("unreadable user data") << QStringList{account(), "live", "--user-data", account() + "/nope"} << 1;
        QTest::newRow("bad watch filter") << QStringList{account(), "movie", "--watch", "seen"} << 2;
    }
    void refuses()
    {
        QFETCH(QStringList, args);
        const Run run = runTool(args);
        QTEST(run.exitCode, "exitCode");
        // A refusal must come before any row is printed, so that a reader of standard output never
        // gets half a listing.
        QVERIFY(run.lines.isEmpty());
        // The prefix shows that the browse command itself refused.
        QVERIFY(run.err.startsWith("browse: "));
    }
};

ZELVO_TEST_MAIN(BrowseToolTest)

#include "tst_browse_tool.moc"
} // namespace tst_browse_tool
