// The committed list set of an account folder: a commit replaces the lists
// and the index whole, and every reader (the catalogue build, the adult
// keys, the M3U index) sees the old set or the new one, never a mix: not
// when a commit stops part-way, not when a rename fails, not while commits
// run beside it. A folder from before the manifest reads as it is.
#include "core/privatefile.h"
#include "data/catalog/catalogbuild.h"
#include "data/catalog/listset.h"
#include "data/m3u/m3uindex.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

// Its own namespace: the files of a test folder compile together.
namespace tst_listset {

using namespace zelvo;

namespace {

// The files of an M3U account's set.
QStringList setFiles()
{
    return ListSet::listFiles() + QStringList{QStringLiteral("m3u_index.json")};
}

// No test macros: the committer thread writes too.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A whole set whose every file names tag: a category per section, one
// channel, movie and series, and an index whose guide list is the tag.
// With slowFirst the first file a build reads holds many categories, so
// that a build spends its time there, before the files that follow.
bool writeSet(const QString &dir, const QByteArray &tag, bool slowFirst = false)
{
    const QByteArray category = R"({"category_id":"1","category_name":")" + tag + R"("})";
    QByteArray live = "[" + category;
    for (int i = 0; slowFirst && i < 5000; ++i)
        live += "," + category;
    live += "]";
    const QDir folder(dir);
    return writeAll(folder.filePath("get_live_categories.json"), live)
        && writeAll(folder.filePath("get_vod_categories.json"), "[" + category + "]")
        && writeAll(folder.filePath("get_series_categories.json"), "[" + category + "]")
        && writeAll(folder.filePath("get_live_streams.json"),
                    R"([{"stream_id":1,"name":")" + tag + R"( live","category_id":"1"}])")
        && writeAll(folder.filePath("get_vod_streams.json"),
                    R"([{"stream_id":2,"name":")" + tag + R"( movie","category_id":"1"}])")
        && writeAll(folder.filePath("get_series.json"),
                    R"([{"series_id":3,"name":")" + tag + R"( series","category_id":"1"}])")
        && writeAll(folder.filePath("m3u_index.json"), R"({"v":1,"epg":[")" + tag + R"("]})");
}

// The tags that a build of the folder shows: one when all of it came from
// one set.
QStringList builtTags(const QString &dir)
{
    QSet<QString> tags;
    const CatalogPtr catalog = buildCatalogFromDir(dir, true, true);
    for (const QList<Category> *list : {&catalog->liveCategories, &catalog->movieCategories, &catalog->seriesCategories}) {
        for (const Category &category : *list)
            tags.insert(category.name);
    }
    for (const ItemList &items : {asItems(catalog->channels), asItems(catalog->movies), asItems(catalog->series)}) {
        for (const ItemPtr &item : items)
            tags.insert(item->name.section(u' ', 0, 0));
    }
    QStringList sorted(tags.cbegin(), tags.cend());
    sorted.sort();
    return sorted;
}

// The set of the folder as each reader sees it; each read on its own, so
// that a commit may come between two of them.
QStringList tagsIn(const QString &dir)
{
    QStringList tags = builtTags(dir);
    const std::optional<M3uIndex> index = M3uIndex::read(dir);
    if (!index || !tags.contains(index->epg.value(0)))
        tags.append(index ? index->epg.value(0) : QStringLiteral("<no index>"));
    return tags;
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestListSet : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setReplaceFailureForTest(nullptr); }

    void readsOneWholeSet_data();
    void readsOneWholeSet();
    void readersNeverSeeAMix();
};

void TestListSet::readsOneWholeSet_data()
{
    QTest::addColumn<QString>("refused"); // the one replace that fails; "" none
    QTest::addColumn<bool>("blocked");    // a folder stands where the movie list goes
    QTest::addColumn<QString>("seen");    // the set readers see after the commit
    QTest::newRow("committed") << "" << false << "B";
    QTest::newRow("refused at the commit point") << "list_set.json" << false << "A";
    QTest::newRow("stopped before the first move") << "get_live_categories.json" << false << "B";
    QTest::newRow("stopped half-way") << "get_live_streams.json" << false << "B";
    QTest::newRow("stopped before the index") << "m3u_index.json" << false << "B";
    QTest::newRow("a folder in the way of a move") << "" << true << "B";
}

// The folder holds set A as an earlier version left it (no manifest); set
// B is committed over it, however far that gets; then set C.
void TestListSet::readsOneWholeSet()
{
    QFETCH(QString, refused);
    QFETCH(bool, blocked);
    QFETCH(QString, seen);
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("acc"));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(writeSet(dir, "A"));
    QCOMPARE(tagsIn(dir), QStringList{"A"});

    if (blocked) {
        const QString movies = QDir(dir).filePath("get_vod_streams.json");
        QVERIFY(QFile::remove(movies));
        QVERIFY(QDir().mkpath(movies + QStringLiteral("/inside")));
    }
    const QString staging = ListSet::makeStaging(dir, QStringLiteral(".staging_"));
    QVERIFY(writeSet(staging, "B"));
    if (!refused.isEmpty()) {
        const QString target = QDir(dir).filePath(refused);
        setReplaceFailureForTest([target](const QString &path) { return path == target; });
    }
    // A move that fails after the commit point is logged, not thrown.
    if (blocked || (!refused.isEmpty() && seen == "B"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("committed but not all moved")));
    bool thrown = false;
    try {
        ListSet::commit(dir, staging, setFiles());
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    setReplaceFailureForTest(nullptr);
    // Only a commit that never reached its commit point fails.
    QCOMPARE(thrown, seen == "A");
    QCOMPARE(tagsIn(dir), QStringList{seen});
    QVERIFY(adultTitleKeysInDir(dir).isEmpty());
    if (thrown)
        QVERIFY(QDir(staging).removeRecursively()); // the caller's to remove

    if (blocked)
        QVERIFY(QDir(QDir(dir).filePath("get_vod_streams.json")).removeRecursively());
    const QString next = ListSet::makeStaging(dir, QStringLiteral(".staging_"));
    QVERIFY(writeSet(next, "C"));
    ListSet::commit(dir, next, setFiles());
    QCOMPARE(tagsIn(dir), QStringList{"C"});
    // Every file in its place, no staging folder left over.
    QStringList expected = setFiles() + QStringList{QLatin1String(ListSet::manifestName)};
    expected.sort();
    QCOMPARE(entries(dir), expected);
}

// Commits of two sets in turn on another thread while builds and index
// reads run here: every one of them sees one set.
void TestListSet::readersNeverSeeAMix()
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("acc"));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(writeSet(dir, "A", true));
    std::atomic_bool done{false};
    std::atomic_int commits{0};
    std::atomic_int reads{0};
    std::thread committer([&] {
        for (int i = 0; i < 20; ++i) {
            const QString staging = ListSet::makeStaging(dir, QStringLiteral(".staging_"));
            if (!writeSet(staging, i % 2 ? "A" : "B", true))
                break;
            try {
                ListSet::commit(dir, staging, setFiles());
            } catch (const std::exception &) {
                break; // counted short
            }
            ++commits;
            // Not faster than the reader: each commit meets a read.
            const int seen = reads;
            for (int wait = 0; wait < 1000 && reads == seen; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    QStringList mixed;
    // Bounded by the committer, which ends after its 20 commits.
    while (!done) {
        try {
            const QStringList tags = builtTags(dir);
            if (tags.size() != 1)
                mixed = tags;
        } catch (const std::exception &error) {
            mixed = QStringList{QString::fromUtf8(error.what())};
        }
        if (!M3uIndex::read(dir))
            mixed = QStringList{QStringLiteral("no index")};
        ++reads;
    }
    committer.join();
    QVERIFY2(mixed.isEmpty(), qPrintable(mixed.join(u',')));
    QVERIFY(reads >= 20);
    QCOMPARE(commits.load(), 20);
}

ZELVO_TEST_GUILESS_MAIN(TestListSet)

#include "tst_listset.moc"
} // namespace tst_listset
