/*
 * Checks how list texts from a provider become a catalogue of channels, movies and series with
 * their indexes, sort orders and timestamps. One group of tests passes JSON held in memory through
 * a shared build helper and compares either flattened text lines or single fields. The folder
 * tests write the same kind of lists to disk and run both the direct build and the one that
 * returns a future, since results and exceptions must come through either way. Fixtures are built
 * afresh inside each test, so the tests do not depend on their order.
 */
#include "data/catalog/catalogbuild.h"
#include "data/catalog/listset.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_catalog_build {

using namespace zelvo;

// moc reads raw strings as plain ones and would take the "//" of an address
// inside one for a comment: the JSON below writes its slashes as \/.

namespace {

// Handed to each in-memory build as its time. No test that goes through build reads it back;
// catalogue times are checked with real files in fromDir.
const QDateTime kStored = QDateTime::fromSecsSinceEpoch(1700000000);

Catalog build(const ListTexts &texts, bool merge = true)
{
    return buildCatalog(texts, kStored, merge);
}

// Flattens a channel to key|name|variants, each variant as label, rank and name, so one string
// comparison also covers the variant order: "live:trt 1|TRT 1|Standart 600 TRT 1 TV;HD 720 TRT 1
// HD". The stream name is filled in last, so a percent sign in it cannot be taken for a place
// marker.
QString describe(const Channel &channel)
{
    QStringList variants;
    for (const LiveVariant &v : channel.variants)
        variants << QStringLiteral("%1 %2 %3").arg(v.label).arg(v.rank).arg(v.name);
    return channel.key + u'|' + channel.name + u'|' + variants.join(u';');
}

// Keeps the list order, so comparing the result also checks the order of the channels.
QStringList describe(const QList<ChannelPtr> &channels)
{
    QStringList lines;
    for (const ChannelPtr &channel : channels)
        lines << describe(*channel);
    return lines;
}

// Keeps order and repeats, which the sort tests rely on.
QStringList keys(const ItemList &items)
{
    QStringList out;
    for (const ItemPtr &item : items)
        out << item->key;
    return out;
}

// A failed check in here marks the test as failed but returns only from this helper; the caller
// runs on. Opening with WriteOnly empties an existing file, so a second call replaces the first
// content, and the file is closed on return, before a build reads it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestCatalogBuild : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the category list, the stream list and the expected channels as describe
    // renders them, in catalogue order.
    void merging_data()
    {
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<QByteArray>("streams");
        QTest::addColumn<QStringList>("channels");
        // Three streams fold into one key, with "uk#" taken from the category name. The variants
        // come out by rising rank (600, 720, 1080), not in listed order, and the channel name has
        // the spelling of the first stream without its quality: "BBC One", not "BBC ONE".
        QTest::newRow("qualities of one channel")
            << QByteArray(R"([{"category_id": "1", "category_name": "UK: General"}])")
            << QByteArray(R"([{"stream_id": 101, "name": "BBC One HD", "category_id": "1"},
                             {"stream_id": 102, "name": "BBC One FHD", "category_id": "1"},
                             {"stream_id": 103, "name": "BBC ONE", "category_id": "1"}])")
            << QStringList{"live:uk#bbc one|BBC One|Standart 600 BBC ONE;HD 720 BBC One HD;"
                           "FHD 1080 BBC One FHD"};
        // "Sports" yields no language, and the "UK: " inside the stream name stays part of the
        // key. The two streams therefore remain separate channels.
        QTest::newRow("language in the name is no category prefix")
            << QByteArray(R"([{"category_id": "1", "category_name": "Sports"}])")
            << QByteArray(R"([{"stream_id": 1, "name": "UK: BBC One", "category_id": "1"},
                             {"stream_id": 2, "name": "BBC One", "category_id": "1"}])")
            << QStringList{"live:uk: bbc one|UK: BBC One|Standart 600 UK: BBC One",
                           "live:bbc one|BBC One|Standart 600 BBC One"};
        // Both names reduce to "trt 1". Only the key and the channel name lose the ending; the
        // variant still shows "TRT 1 TV".
        QTest::newRow("trailing tv dropped from the key")
            << QByteArray("[]")
            << QByteArray(R"([{"stream_id": 1, "name": "TRT 1 HD"}, {"stream_id": 2, "name": "TRT 1 TV"}])")
            << QStringList{"live:trt 1|TRT 1|Standart 600 TRT 1 TV;HD 720 TRT 1 HD"};
        // Two variants of equal rank keep their listed order, and the second label becomes "HD 2"
        // while its rank stays 720.
        QTest::newRow("repeated labels numbered")
            << QByteArray("[]")
            << QByteArray(R"([{"stream_id": 1, "name": "Sky Sports HD"}, {"stream_id": 2, "name": "Sky Sports HD"}])")
            << QStringList{"live:sky sports|Sky Sports|HD 720 Sky Sports HD;HD 2 720 Sky Sports HD"};
        QTest::newRow("case and quality differ only")
            << QByteArray("[]")
            << QByteArray(R"([{"stream_id": 1, "name": "Kanal D HD"}, {"stream_id": 2, "name": "KANAL D"}])")
            << QStringList{"live:kanal d|Kanal D|Standart 600 KANAL D;HD 720 Kanal D HD"};
        // Equal names do not merge across a prefixed and an unprefixed category: one key is
        // "tr#show", the other "show".
        QTest::newRow("prefixed category and plain category")
            << QByteArray(R"([{"category_id": "1", "category_name": "TR: Ulusal"},
                             {"category_id": "2", "category_name": "Ulusal"}])")
            << QByteArray(R"([{"stream_id": 1, "name": "Show", "category_id": "1"},
                             {"stream_id": 2, "name": "Show", "category_id": "2"}])")
            << QStringList{"live:tr#show|Show|Standart 600 Show", "live:show|Show|Standart 600 Show"};
        QTest::newRow("key with its own language takes no prefix")
            << QByteArray(R"([{"category_id": "5", "category_name": "de \u2022 Kinder"}])")
            << QByteArray(R"([{"stream_id": 1, "name": "TR: Show TV", "category_id": "5"},
                             {"stream_id": 2, "name": "KiKA", "category_id": "5"}])")
            << QStringList{"live:tr: show|TR: Show TV|Standart 600 TR: Show TV",
                           "live:de#kika|KiKA|Standart 600 KiKA"};
        // category_id goes before category_ids: the first stream starts with category 2, which has
        // no language, although category 1 follows. The second stream starts with 1 and gets
        // "uk#". The numeric ids in the arrays match the text ids of the categories.
        QTest::newRow("only the first category gives the prefix")
            << QByteArray(R"([{"category_id": "1", "category_name": "UK | Sports"},
                             {"category_id": "2", "category_name": "Sports"}])")
            << QByteArray(R"([{"stream_id": 1, "name": "Arena", "category_id": "2", "category_ids": [1]},
                             {"stream_id": 2, "name": "Arena", "category_ids": [1, 2]}])")
            << QStringList{"live:arena|Arena|Standart 600 Arena",
                           "live:uk#arena|Arena|Standart 600 Arena"};
    }
    void merging()
    {
        QFETCH(QByteArray, categories);
        QFETCH(QByteArray, streams);
        QFETCH(QStringList, channels);
        const Catalog catalog = build({.liveCategories = categories, .liveStreams = streams});
        QCOMPARE(describe(catalog.channels), channels);
    }

    // Without merging, each stream is a channel of its own, keyed by its id. Its name is trimmed
    // but keeps the quality word, while the variant still gets its label and rank.
    void mergeSwitchOffKeysByStreamId()
    {
        ListTexts texts{.liveStreams = R"([{"stream_id": 101, "name": " BBC One HD "},
                                           {"stream_id": 102, "name": "BBC One FHD"}])"};
        const Catalog off = build(texts, false);
        QCOMPARE(describe(off.channels),
                 (QStringList{"live:id#101|BBC One HD|HD 720 BBC One HD",
                              "live:id#102|BBC One FHD|FHD 1080 BBC One FHD"}));
        // The lookup by key must follow the switch as well: the same texts give id keys with it
        // off and name keys with it on, never both.
        QVERIFY(off.byKey.contains("live:id#101"));
        QVERIFY(!off.byKey.contains("live:bbc one"));

        const Catalog on = build(texts, true);
        QVERIFY(on.byKey.contains("live:bbc one"));
        QVERIFY(!on.byKey.contains("live:id#101"));
    }

    // Four streams merge into "Atv" and two into "Kanal 7", so each channel field below shows how
    // differing values of its streams are combined.
    void channelFields()
    {
        const Catalog catalog = build({.liveStreams = R"([
            {"stream_id": 1, "name": "Atv", "num": 0, "stream_icon": "ftp:\/\/img.test\/a.png",
             "category_id": "3", "added": "100", "epg_channel_id": "  "},
            {"stream_id": 2, "name": "Atv HD", "num": -3, "stream_icon": " http:\/\/img.test\/atv.png ",
             "category_ids": ["4", "3"], "added": 300, "epg_channel_id": " atv.tr "},
            {"stream_id": 3, "name": "Atv FHD", "num": 7, "stream_icon": "http:\/\/img.test\/late.png",
             "added": "200"},
            {"stream_id": 4, "name": "Atv SD", "num": "5"},
            {"stream_id": 5, "name": "Kanal 7", "num": 0},
            {"stream_id": 6, "name": "Kanal 7 HD", "num": -3}])"});
        QCOMPARE(catalog.channels.size(), 2);
        const Channel &atv = *catalog.channels[0];
        // The ftp address is passed over, the http one is trimmed and taken, and the later http
        // icon of the FHD stream does not replace it.
        QCOMPARE(atv.icon, std::optional<QString>("http://img.test/atv.png"));
        // The latest of 100, 300 and 200, whether written as text or as a number.
        QCOMPARE(atv.added, qint64(300));
        // The ids of all streams are joined without repeats: 3 from the first stream, 4 from the
        // second, whose own 3 adds nothing.
        QCOMPARE(atv.categoryIds, (QStringList{"3", "4"}));
        // Of 0, -3, 7 and "5", the smallest positive number is the result.
        QCOMPARE(atv.number, qint64(5));
        QCOMPARE(atv.searchName, "atv");
        QCOMPARE(atv.rating, 0.0);
        QCOMPARE(atv.variants.size(), 4);
        QCOMPARE(atv.variants[0].streamId, qint64(4)); // SD ranks lowest
        // Variants are ordered by rank, so index 1 is the plain "Atv" with the blank guide id and
        // index 2 is the HD stream. A blank id counts as none, and a filled one is trimmed.
        QCOMPARE(atv.variants[1].epgChannelId, std::nullopt);
        QCOMPARE(atv.variants[2].epgChannelId, std::optional<QString>("atv.tr"));
        // With only 0 and -3 to choose from, the channel number is 0.
        QCOMPARE(catalog.channels[1]->number, qint64(0));
        QCOMPARE(catalog.channels[1]->icon, std::nullopt);
    }

    // An entry needs a positive numeric id and a usable name. Names made only of digits and
    // spaces, and heading rows framed by # or = signs, are left out, but dashes inside a name are
    // not enough to drop it. A numeric text id with spaces around it is accepted, and an element
    // that is no object does not spoil the rest.
    void liveEntriesDropped()
    {
        const Catalog catalog = build({.liveStreams = R"([
            {"stream_id": "abc", "name": "Letters id"},
            {"stream_id": true, "name": "True id"},
            {"stream_id": null, "name": "Null id"},
            {"stream_id": 0, "name": "Zero id"},
            {"stream_id": 1, "name": "  "},
            {"stream_id": 2, "name": "1234 567"},
            {"stream_id": 3, "name": "#### Sports ####"},
            {"stream_id": 4, "name": "==== UK ===="},
            {"stream_id": 5, "name": "A --- B"},
            {"stream_id": " 42 ", "name": "Kept"},
            "not an entry"])"});
        QCOMPARE(describe(catalog.channels),
                 (QStringList{"live:a b|A --- B|Standart 600 A --- B", "live:kept|Kept|Standart 600 Kept"}));
    }

    // A list may arrive as an object whose values are the entries; the result must equal that of
    // the array form.
    void objectKeyedListEqualsArray()
    {
        const QByteArray categories = R"([{"category_id": "1", "category_name": "UK: General"}])";
        const Catalog fromArray = build({.liveCategories = categories, .liveStreams = R"([
            {"stream_id": 9, "name": "Sky News HD", "category_id": "1"},
            {"stream_id": 3, "name": "Sky News", "category_id": "1"},
            {"stream_id": 5, "name": "Film4"}])"});
        const Catalog fromObject = build({.liveCategories = categories, .liveStreams = R"({
            "9": {"stream_id": 9, "name": "Sky News HD", "category_id": "1"},
            "3": {"stream_id": 3, "name": "Sky News", "category_id": "1"},
            "5": {"stream_id": 5, "name": "Film4"}})"});
        QCOMPARE(describe(fromObject.channels), describe(fromArray.channels));
        QCOMPARE(fromObject.liveCategories, fromArray.liveCategories);
        // Rules out two equal but empty results. Streams 9 and 3 merge, so three entries give two
        // channels.
        QCOMPARE(fromArray.channels.size(), 2);
    }

    void movieFields()
    {
        // The stream list needs the j delimiter: in "Inception (2010)" a closing parenthesis meets
        // a quote, which would end a plain raw string early.
        const Catalog catalog = build({
            .vodCategories = R"([{"category_id": "1", "category_name": "Yerli Filmler"},
                                 {"category_id": "2", "category_name": "Aksiyon"}])",
            .vodStreams = R"j([
                {"stream_id": 10, "name": " Inception (2010) ", "year": 0, "rating": "8,8",
                 "stream_icon": " https:\/\/img.test\/i.jpg ", "added": "1600000000",
                 "container_extension": " mkv", "category_id": "2"},
                {"stream_id": "11", "name": "Inception (2010)", "year": "2011", "rating_5based": 4},
                {"stream_id": 12, "name": "Eskiya", "category_ids": [2, 1]},
                {"stream_id": 13, "name": "Plain"}])j"});
        QCOMPARE(catalog.movies.size(), 4);
        const Movie &first = *catalog.movies[0];
        QCOMPARE(first.key, "movie:10");
        QCOMPARE(first.name, "Inception (2010)");
        QCOMPARE(first.title, "Inception");
        // A year of 0 counts as absent, so the year comes from the name.
        QCOMPARE(first.year, std::optional<int>(2010));
        QCOMPARE(first.searchName, "inception (2010)");
        // A decimal comma is accepted: "8,8" reads as 8.8.
        QCOMPARE(first.rating, 8.8);
        QCOMPARE(first.icon, std::optional<QString>("https://img.test/i.jpg"));
        QCOMPARE(first.added, qint64(1600000000));
        QCOMPARE(first.extension, " mkv"); // as listed
        QCOMPARE(first.langHint, std::nullopt);

        const Movie &second = *catalog.movies[1];
        // A year field wins over the year in the name, yet the title still loses its "(2010)".
        QCOMPARE(second.year, std::optional<int>(2011));
        QCOMPARE(second.title, "Inception");
        // Without a rating, the five-point value is doubled: 4 becomes 8.0.
        QCOMPARE(second.rating, 8.0);
        QCOMPARE(second.extension, QString());

        // the category names, joined, reach the language hint
        const Movie &third = *catalog.movies[2];
        // "Yerli Filmler" is only the second category of this film, so the hint does not stop at
        // the first. The check must come before the dereferences below, as a failed one leaves the
        // test.
        QVERIFY(third.langHint.has_value());
        QVERIFY(third.langHint->native);
        QCOMPARE(third.langHint->audio, LangSet{"tr"});
        QCOMPARE(catalog.movies[3]->year, std::nullopt);
        QCOMPARE(catalog.movies[3]->title, "Plain");
    }

    // The year is taken from the year field first, then from the release date, and both go before
    // the one in the name.
    void seriesFields()
    {
        const Catalog catalog = build({.series = R"j([
            {"series_id": 5, "name": "Dark (2017)", "releaseDate": "2019-05-02",
             "plot": "  A town.  ", "genre": "", "cast": " A, B ", "cover": "http:\/\/img.test\/d.jpg",
             "last_modified": "1650000000", "rating": "7.5"},
            {"series_id": 6, "name": "Later", "year": "2015", "releaseDate": "2019-05-02"},
            {"series_id": 7, "name": "Undated", "releaseDate": "soon-ish", "cover": "d.jpg"},
            {"series_id": 0, "name": "Dropped"}])j"});
        QCOMPARE(catalog.series.size(), 3);
        const Series &dark = *catalog.series[0];
        QCOMPARE(dark.key, "series:5");
        QCOMPARE(dark.title, "Dark");
        // The release date gives 2019 although the name says 2017.
        QCOMPARE(dark.year, std::optional<int>(2019));
        QCOMPARE(dark.plot, std::optional<QString>("A town."));
        // An empty text becomes no value, not an empty string.
        QCOMPARE(dark.genre, std::nullopt);
        QCOMPARE(dark.cast, std::optional<QString>("A, B"));
        QCOMPARE(dark.cover, std::optional<QString>("http://img.test/d.jpg"));
        QCOMPARE(dark.added, qint64(1650000000));
        QCOMPARE(dark.rating, 7.5);
        QCOMPARE(catalog.series[1]->year, std::optional<int>(2015));
        // A release date without a readable year gives none, and "d.jpg", being no web address,
        // gives no cover.
        QCOMPARE(catalog.series[2]->year, std::nullopt);
        QCOMPARE(catalog.series[2]->cover, std::nullopt);
    }

    // Ids are reduced to whole numbers before keys are made, so " 42 " and 42.9 both give 42. The
    // section list keeps both movies, but the key index can hold only one.
    void repeatedIdsStayListed()
    {
        const Catalog catalog = build({.vodStreams = R"([
            {"stream_id": " 42 ", "name": "A"}, {"stream_id": 42.9, "name": "B"}])"});
        QCOMPARE(catalog.movies.size(), 2);
        QCOMPARE(catalog.movies[0]->key, "movie:42");
        QCOMPARE(catalog.movies[1]->key, "movie:42");
        QCOMPARE(catalog.byKey.value("movie:42")->name, "B"); // the later one
    }

    // Films 7 and 12 share name, time and rating, so their places show how ties are settled in
    // each mode.
    void orders()
    {
        const Catalog catalog = build({.vodStreams = R"([
            {"stream_id": 7, "name": "Film", "added": 5, "rating": 6},
            {"stream_id": 12, "name": "Film", "added": 5, "rating": 6},
            {"stream_id": 3, "name": "Episode 10", "added": 9, "rating": 9},
            {"stream_id": 4, "name": "episode 2", "added": 1, "rating": 6},
            {"stream_id": 5, "name": "Zebra", "added": 9, "rating": 2}])"});
        const auto ordered = [&](SortMode mode) {
            return keys(catalog.orderedItems(Section::movies, mode));
        };
        QCOMPARE(ordered(SortMode::provider),
                 (QStringList{"movie:7", "movie:12", "movie:3", "movie:4", "movie:5"}));
        // Names compare without case and with digit runs as numbers, so "episode 2" comes before
        // "Episode 10". For the equal names, 12 comes before 7, against the listed order.
        QCOMPARE(ordered(SortMode::az),
                 (QStringList{"movie:4", "movie:3", "movie:12", "movie:7", "movie:5"}));
        // The exact reverse of az, ties included.
        QCOMPARE(ordered(SortMode::za),
                 (QStringList{"movie:5", "movie:7", "movie:12", "movie:3", "movie:4"}));
        // Newest first. Equal times do not fall back to the listed order: 12 again comes before 7.
        QCOMPARE(ordered(SortMode::recent),
                 (QStringList{"movie:3", "movie:5", "movie:12", "movie:7", "movie:4"}));
        // Highest first. Here the three films rated 6 stand as the provider listed them: 7, 12, 4.
        QCOMPARE(ordered(SortMode::rating),
                 (QStringList{"movie:3", "movie:7", "movie:12", "movie:4", "movie:5"}));
        // the provider order is the section list itself
        QCOMPARE(ordered(SortMode::provider), keys(catalog.items(Section::movies)));
    }

    // Film 2 lies in two categories and counts in both, so the category counts need not add up to
    // the number of films.
    void indexesAndCounts()
    {
        const Catalog catalog = build({
            .vodCategories = R"([{"category_id": "1", "category_name": "A"},
                                 {"category_id": "2", "category_name": "Empty"},
                                 {"category_id": "3", "category_name": "B"}])",
            .vodStreams = R"([{"stream_id": 1, "name": "x", "category_id": "1"},
                              {"stream_id": 2, "name": "y", "category_ids": ["3", "1"]},
                              {"stream_id": 3, "name": "z", "category_id": "9"}])"});
        QCOMPARE(catalog.movieCategories[0].count, qint64(2));
        QCOMPARE(catalog.movieCategories[1].count, qint64(0));
        QCOMPARE(catalog.movieCategories[2].count, qint64(1));
        QCOMPARE(keys(catalog.itemsInCategory(Section::movies, "1")), (QStringList{"movie:1", "movie:2"}));
        // an id without a category record is indexed too
        QCOMPARE(keys(catalog.itemsInCategory(Section::movies, "9")), QStringList{"movie:3"});
        // A known category without items and an unknown id both give an empty list.
        QVERIFY(catalog.itemsInCategory(Section::movies, "2").isEmpty());
        QVERIFY(catalog.itemsInCategory(Section::movies, "nope").isEmpty());
        // One entry per film, however many categories list it.
        QCOMPARE(catalog.byKey.size(), 3);
    }

    void fromDir()
    {
        test::SupportDir support;
        const QString account = support.file("catalog/acc");

        // a missing folder and an empty one: empty catalogues stamped now
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        CatalogPtr catalog = buildCatalogFromDir(account, true, false);
        QVERIFY(catalog->isEmpty());
        QVERIFY(QDir().mkpath(account));
        catalog = buildCatalogFromDir(account, true, false);
        QVERIFY(catalog->isEmpty());
        QVERIFY(catalog->updatedAt >= before);
        // A second of room on both sides allows for a stamp from a coarser clock.
        QVERIFY(catalog->updatedAt <= QDateTime::currentDateTime().addSecs(1));

        // the lists' time is the live list's modification time
        writeFile(account + "/get_live_streams.json", R"([{"stream_id": 1, "name": "One"}])");
        writeFile(account + "/get_vod_streams.json", R"([{"stream_id": 2, "name": "Two"}])");
        writeFile(account + "/get_series.json", R"({"broken": )"); // not JSON: no series
        QFile live(account + "/get_live_streams.json");
        const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1600000000);
        // Setting the time needs an open file, and WriteOnly would empty the list just written.
        QVERIFY(live.open(QIODevice::ReadWrite));
        QVERIFY(live.setFileTime(stamp, QFileDevice::FileModificationTime));
        live.close();
        catalog = buildCatalogFromDir(account, true, false);
        // Only the live list was set back; the other files carry the current time, so a match
        // shows which file was used.
        QCOMPARE(catalog->updatedAt, stamp);
        QCOMPARE(catalog->channels.size(), 1);
        QCOMPARE(catalog->movies.size(), 1);
        // The broken series text costs only its own section; channels and movies are still there.
        QVERIFY(catalog->series.isEmpty());

        QFuture<CatalogPtr> future = buildCatalogFromDirAsync(account, false, false);
        // The id key shows that the merge switch also reaches the worker. Asking for the result
        // waits for the build.
        QCOMPARE(future.result()->channels.first()->key, "live:id#1");

        // bytes that are not UTF-8 fail the build, also through the worker
        writeFile(account + "/get_vod_categories.json", "[{\"category_name\": \"Caf\xE9\"}]");
        // A lone E9 byte followed by a quote is no valid UTF-8. Unlike malformed JSON, which only
        // empties its list, this throws, even from a category list.
        QVERIFY_THROWS_EXCEPTION(CatalogReadError, buildCatalogFromDir(account, true, false));
        future = buildCatalogFromDirAsync(account, true, false);
        // Waiting on the future rethrows what the worker threw.
        QVERIFY_THROWS_EXCEPTION(CatalogReadError, future.waitForFinished());
    }

    // Each item list is read as a stream: a fault after good entries, also
    // in a field the build never reads, leaves that list without items.
    void faultInSkippedFieldDropsTheList()
    {
        // Both ids are present so that one text can serve as live, movie and series list.
        const QByteArray good = R"({"stream_id": 1, "series_id": 1, "name": "One"})";
        // JSON allows no leading zero, so 02 is the fault, placed after a complete entry.
        const QByteArray bad = R"({"stream_id": 2, "series_id": 2, "name": "Two", "tmdb": [1, 02]})";
        const QByteArray list = "[" + good + "," + bad + "]";
        const Catalog faulty = build({.liveStreams = list, .vodStreams = list, .series = list});
        QVERIFY(faulty.channels.isEmpty());
        QVERIFY(faulty.movies.isEmpty());
        QVERIFY(faulty.series.isEmpty());
        const QByteArray valid = "[" + good + "]";
        const Catalog fine = build({.liveStreams = valid, .vodStreams = valid, .series = valid});
        // The counterpart without the bad entry: each list gives one item, so the empty sections
        // above come from the fault alone.
        QCOMPARE(fine.channels.size() + fine.movies.size() + fine.series.size(), 3);
    }

    // The three item lists are read side by side: a bad one fails the
    // build whichever thread reads it, and the others are waited for.
    void badItemListFailsTheBuild_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("live") << "get_live_streams.json";
        QTest::newRow("movies") << "get_vod_streams.json";
        QTest::newRow("series") << "get_series.json";
    }
    void badItemListFailsTheBuild()
    {
        QFETCH(QString, file);
        test::SupportDir support;
        const QString account = support.file("acc");
        QVERIFY(QDir().mkpath(account));
        // Every list starts out valid, so the file replaced below is the only possible cause of
        // the failure.
        for (const QString &name : ListSet::listFiles())
            writeFile(account + '/' + name, name.contains("categories") ? QByteArray("[]")
                                                : QByteArray(R"([{"stream_id": 1, "series_id": 1, "name": "One"}])"));
        writeFile(account + '/' + file, "[{\"stream_id\": 2, \"series_id\": 2, \"name\": \"Caf\xE9\"}]");
        QVERIFY_THROWS_EXCEPTION(CatalogReadError, buildCatalogFromDir(account, true, false));
        QFuture<CatalogPtr> future = buildCatalogFromDirAsync(account, true, true);
        QVERIFY_THROWS_EXCEPTION(CatalogReadError, future.waitForFinished());
    }
};

// The class is defined in a source file, not a header, so the moc output has to be included after
// it for its meta-object code to be compiled.
ZELVO_TEST_GUILESS_MAIN(TestCatalogBuild)

#include "tst_catalog_build.moc"
} // namespace tst_catalog_build
