/*
 * Checks the rules of the catalogue's plain data functions: what an empty catalogue answers, how
 * items and episodes are ordered, when a playback position counts as rewatching and what a watch
 * filter keeps. The table-driven tests pair a _data slot, which Qt Test runs first to fill the
 * rows, with the slot of the same name that checks one row per run. Several ordering cases set
 * lower-ranked fields against the expected result, so a comparison that takes the fields in the
 * wrong order fails.
 */
#include "data/catalog/catalog.h"
#include "support/testmain.h"

#include <QtTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_catalog_model {

using namespace zelvo;

namespace {

// Sets only the fields the name comparison needs here and derives the key from the id, so id 12
// gives "movie:12"; the other fields keep their defaults.
std::shared_ptr<Movie> movie(qint64 id, const QString &name)
{
    auto m = std::make_shared<Movie>();
    m->section = Section::movies;
    m->streamId = id;
    m->key = QStringLiteral("movie:") + QString::number(id);
    m->name = name;
    return m;
}

class FakeWatched : public WatchedLookup {
public:
    QSet<QString> watched;
    bool hasWatched(const QString &itemKey) const override { return watched.contains(itemKey); }
};

} // namespace

class TestCatalogModel : public QObject {
    Q_OBJECT

private slots:
    void emptyCatalogue()
    {
        const CatalogPtr catalog = Catalog::empty();
        QVERIFY(catalog->isEmpty());
        QCOMPARE(catalog->updatedAt.toMSecsSinceEpoch(), qint64(0));
        for (Section section : kSections) {
            QVERIFY(catalog->categories(section).isEmpty());
            QVERIFY(catalog->itemsInCategory(section, "1").isEmpty());
            for (SortMode mode : kSortModes)
                QVERIFY(catalog->orderedItems(section, mode).isEmpty());
        }
        QVERIFY(!catalog->item("movie:1"));
        QVERIFY(!catalog->isAdultKey("movie:1"));
        QVERIFY(!catalog->isAdultChannelFolder("Anything"));
    }

    void compareByNameTiesByKey()
    {
        // equal names: the keys decide, code unit by code unit
        const auto m12 = movie(12, "Film");
        const auto m7 = movie(7, "Film");
        // The character 1 sorts before 7, so "movie:12" comes before "movie:7" although 12 is the
        // larger number.
        QCOMPARE(compareByName(*m12, *m7), -1);
        QCOMPARE(compareByName(*m7, *m12), 1);
        QCOMPARE(compareByName(*m7, *m7), 0);
        // otherwise the natural order of the names
        QCOMPARE(compareByName(*movie(1, "Episode 10"), *movie(2, "Episode 2")), 1);
        // The keys alone would give 1 here, so the -1 has to come from the names; ç must sort
        // before D although its code unit is higher.
        QCOMPARE(compareByName(*movie(9, "çay"), *movie(1, "Dizi")), -1);
    }

    void compareEpisodes_data()
    {
        QTest::addColumn<int>("seasonA");
        QTest::addColumn<int>("numberA");
        QTest::addColumn<QString>("titleA");
        QTest::addColumn<QString>("idA");
        QTest::addColumn<int>("seasonB");
        QTest::addColumn<int>("numberB");
        QTest::addColumn<QString>("titleB");
        QTest::addColumn<QString>("idB");
        QTest::addColumn<int>("result");
        // The titles, "b" against "a", would give 1; the -1 shows that the number is compared
        // before the title.
        QTest::newRow("episode 9 before 10") << 1 << 9 << "b" << "1" << 1 << 10 << "a" << "2" << -1;
        // Episode 1 against 10 would give -1 by number, so the season has to be compared first.
        QTest::newRow("season 2 after season 1") << 2 << 1 << "a" << "1" << 1 << 10 << "b" << "2" << 1;
        QTest::newRow("then title") << 1 << 1 << "Part 2" << "9" << 1 << 1 << "Part 10" << "1" << -1;
        // id10 after id9 needs runs of digits compared as numbers; by code units the order would
        // be reversed.
        QTest::newRow("then id") << 1 << 1 << "x" << "id10" << 1 << 1 << "x" << "id9" << 1;
        QTest::newRow("equal") << 1 << 1 << "x" << "5" << 1 << 1 << "x" << "5" << 0;
    }
    void compareEpisodes()
    {
        QFETCH(int, seasonA);
        QFETCH(int, numberA);
        QFETCH(QString, titleA);
        QFETCH(QString, idA);
        QFETCH(int, seasonB);
        QFETCH(int, numberB);
        QFETCH(QString, titleB);
        QFETCH(QString, idB);
        QFETCH(int, result);
        Episode a{idA, seasonA, numberA, titleA};
        Episode b{idB, seasonB, numberB, titleB};
        QCOMPARE(zelvo::compareEpisodes(a, b), result);
        QCOMPARE(zelvo::compareEpisodes(b, a), -result);
    }

    void rewatchingAt_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("rewatching");
        QTest::newRow("first 15 s") << qint64(15000) << qint64(3600000) << false;
        QTest::newRow("just past 15 s") << qint64(15001) << qint64(3600000) << true;
        // Five minutes are 300000 ms, so the end zone of this title begins at 3300000, that
        // position included.
        QTest::newRow("exactly 5 min left") << qint64(3300000) << qint64(3600000) << false;
        QTest::newRow("just over 5 min left") << qint64(3299999) << qint64(3600000) << true;
        // Five minutes are longer than this whole title; a tenth of it is 20000 ms, so the end
        // zone begins only at 180000.
        QTest::newRow("short title, end zone a tenth") << qint64(100000) << qint64(200000) << true;
        QTest::newRow("110 s title at 20 s") << qint64(20000) << qint64(110000) << true;
        QTest::newRow("110 s title in its last tenth") << qint64(99000) << qint64(110000) << false;
        QTest::newRow("60 s title in its first 3 s") << qint64(3000) << qint64(60000) << false;
        // 95 percent is 9500000 here, earlier than the 9700000 that five minutes before the end
        // would give, and the earlier limit counts.
        QTest::newRow("95 percent of a long title") << qint64(9500000) << qint64(10000000) << false;
        QTest::newRow("just below 95 percent") << qint64(9499999) << qint64(10000000) << true;
        QTest::newRow("no duration") << qint64(60000) << qint64(0) << false;
        QTest::newRow("negative duration") << qint64(60000) << qint64(-5) << false;
    }
    void rewatchingAt()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, rewatching);
        QCOMPARE(zelvo::rewatchingAt(position, duration), rewatching);
    }

    void watchFilter()
    {
        FakeWatched store;
        store.watched = {"movie:1"};
        QVERIFY(watchFilterKeeps(WatchFilter::all, nullptr, "movie:1"));
        // Without a store nothing is known to be watched: unwatched keeps the item and watched
        // drops it.
        QVERIFY(watchFilterKeeps(WatchFilter::unwatched, nullptr, "movie:1"));
        QVERIFY(!watchFilterKeeps(WatchFilter::watched, nullptr, "movie:1"));
        QVERIFY(!watchFilterKeeps(WatchFilter::unwatched, &store, "movie:1"));
        QVERIFY(watchFilterKeeps(WatchFilter::unwatched, &store, "movie:2"));
        QVERIFY(watchFilterKeeps(WatchFilter::watched, &store, "movie:1"));
        QVERIFY(!watchFilterKeeps(WatchFilter::watched, &store, "movie:2"));

        QCOMPARE(watchFilterOf("movie"), WatchFilter::all);
        watchFilterSession().insert("movie", WatchFilter::watched);
        QCOMPARE(watchFilterOf("movie"), WatchFilter::watched);
        QCOMPARE(watchFilterOf("series"), WatchFilter::all);
        // Entries stay in the map between calls, so one left here would change what later calls of
        // watchFilterOf return.
        watchFilterSession().clear();
    }
};

ZELVO_TEST_GUILESS_MAIN(TestCatalogModel)

#include "tst_catalog_model.moc"
} // namespace tst_catalog_model
