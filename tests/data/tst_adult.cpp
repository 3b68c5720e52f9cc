/*
 * Checks which category names count as adult and what a catalogue looks like once adult content is
 * shown or hidden. The in-memory tests build a catalogue from JSON texts and compare category
 * counts, item keys and the hidden sets, with adultView() deciding between putting adult
 * categories last and removing them. The folder tests write such texts to disk, then either
 * compare the folder's build with the rule applied to the whole catalogue or read the adult title
 * keys straight from the files. The kMixed lists are shared and constant, so a test that needs
 * other data copies them and replaces single texts.
 */
#include "data/catalog/catalogbuild.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_adult {

using namespace zelvo;

namespace {

// The time is fixed at five seconds after the epoch, a valid value that hiddenAdultRemoved can
// find again in the view.
CatalogPtr built(const ListTexts &texts)
{
    return std::make_shared<Catalog>(buildCatalog(texts, QDateTime::fromSecsSinceEpoch(5), true));
}

// Writes categories as id=count in list order, so one comparison covers which are there, their
// order and their counts: "2=1" is category 2 with one item.
QStringList ids(const QList<Category> &categories)
{
    QStringList out;
    for (const Category &category : categories)
        out << category.id + u'=' + QString::number(category.count);
    return out;
}

// Keeps the order of the list, so the comparisons check sorting as well as content.
QStringList keys(const ItemList &items)
{
    QStringList out;
    for (const ItemPtr &item : items)
        out << item->key;
    return out;
}

// Movies: 1 ordinary, 2 adult, 3 in both an ordinary and an adult category.
// Live: one adult channel and one ordinary one. Series: none adult.
const ListTexts kMixed{
    .liveCategories = R"([{"category_id": "10", "category_name": "XXX Channels"},
                          {"category_id": "11", "category_name": "News"}])",
    .vodCategories = R"([{"category_id": "1", "category_name": "18+ Movies"},
                         {"category_id": "2", "category_name": "Action"},
                         {"category_id": "3", "category_name": "Drama"}])",
    .seriesCategories = R"([{"category_id": "7", "category_name": "Crime"}])",
    .liveStreams = R"([{"stream_id": 50, "name": "Hot: Night/Club HD", "category_id": "10"},
                       {"stream_id": 51, "name": "Sky News", "category_id": "11"}])",
    .vodStreams = R"([{"stream_id": 1, "name": "Ordinary", "category_id": "2", "added": 1},
                      {"stream_id": 2, "name": "Adult", "category_id": "1", "added": 3},
                      {"stream_id": 3, "name": "Both", "category_ids": ["2", "1"], "added": 2}])",
    .series = R"([{"series_id": 4, "name": "Show", "category_id": "7"}])",
};

// The file closes as it goes out of scope, so its bytes can be read once this returns. Comparing
// the size catches a short write.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file names are the ones the folder readers look for; a renamed file would count as a missing
// list.
void writeLists(const QString &dir, const ListTexts &texts)
{
    QVERIFY(QDir().mkpath(dir));
    writeFile(dir + "/get_live_categories.json", texts.liveCategories);
    writeFile(dir + "/get_vod_categories.json", texts.vodCategories);
    writeFile(dir + "/get_series_categories.json", texts.seriesCategories);
    writeFile(dir + "/get_live_streams.json", texts.liveStreams);
    writeFile(dir + "/get_vod_streams.json", texts.vodStreams);
    writeFile(dir + "/get_series.json", texts.series);
}

// Everything a screen can read of a catalogue, the item behind each key by name.
QStringList described(const Catalog &catalog)
{
    // Plain text lines, so a failed comparison of two catalogues shows what differs. Categories
    // and items keep their order, which is part of what is compared.
    QStringList out;
    for (Section section : kSections) {
        const QString name = sectionName(section);
        out << name + ": " + ids(catalog.categories(section)).join(',');
        for (SortMode mode : kSortModes)
            out << name + " " + sortModeName(mode) + ": " + keys(catalog.orderedItems(section, mode)).join(',');
        for (const Category &category : catalog.categories(section))
            out << name + " in " + category.id + ": " + keys(catalog.itemsInCategory(section, category.id)).join(',');
        QStringList adult(catalog.adultIds.value(section).cbegin(), catalog.adultIds.value(section).cend());
        // A set has no fixed order, so its values are sorted before joining; otherwise equal
        // catalogues could give different text.
        adult.sort();
        // value() gives an empty set for a section without an entry, so the note at the end tells
        // a missing entry from an empty one.
        out << name + " adult: " + adult.join(',') + (catalog.adultIds.contains(section) ? "" : " (not made)");
    }
    // Key and name together show which item won where two share a key; the key alone would look
    // the same either way.
    QStringList byKey;
    for (auto it = catalog.byKey.cbegin(); it != catalog.byKey.cend(); ++it)
        byKey << it.key() + '=' + it.value()->name;
    byKey.sort();
    out << "keys: " + byKey.join(',');
    QStringList hidden(catalog.hiddenKeys.cbegin(), catalog.hiddenKeys.cend());
    hidden.sort();
    QStringList names(catalog.hiddenChannelNames.cbegin(), catalog.hiddenChannelNames.cend());
    names.sort();
    out << "hidden: " + hidden.join(',') << "hidden channels: " + names.join(',');
    return out;
}

} // namespace

class TestAdult : public QObject {
    Q_OBJECT

private slots:
    void categoryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("adult");
        QTest::newRow("XXX") << "XXX" << true;
        QTest::newRow("Adult Swim") << "Adult Swim" << true;
        QTest::newRow("18+ Movies") << "18+ Movies" << true;
        // A space between the number and the plus must not hide the mark; the next row has the
        // plus in front.
        QTest::newRow("18 + spaced") << "VOD 18 + " << true;
        QTest::newRow("+18") << "+18 Kanallar" << true;
        QTest::newRow("Yetişkin") << u"Yetişkin"_qs << true;
        QTest::newRow("Erotik") << "Erotik" << true;
        QTest::newRow("Sexy Hits") << "Sexy Hits" << true;
        QTest::newRow("PLAYBOY TV") << "PLAYBOY TV" << true;
        QTest::newRow("Seks Filmleri") << "Seks Filmleri" << true;
        // The word must match, not just some of its letters: Seks counts but Seksen does not, and
        // Essex and Middlesex hold "sex" without being adult.
        QTest::newRow("Seksen Hits") << "Seksen Hits" << false;
        QTest::newRow("Essex TV") << "Essex TV" << false;
        QTest::newRow("Middlesex") << "Middlesex" << false;
        // The number alone is not enough, since it is common in ordinary names such as charts.
        QTest::newRow("18 without plus") << "Top 18" << false;
    }
    void categoryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, adult);
        // The name goes into the JSON unescaped, so a row's name must not hold a quote or a
        // backslash.
        const QByteArray json = "[{\"category_id\": \"1\", \"category_name\": \""
                                + name.toUtf8() + "\"}]";
        const CatalogPtr catalog = built({.vodCategories = json});
        QCOMPARE(catalog->adultCategoryIds(Section::movies).contains("1"), adult);
        // Adult ids are kept per section: a movie category must not mark the live category of the
        // same id.
        QVERIFY(catalog->adultCategoryIds(Section::live).isEmpty());
    }

    void noAdultCategoryPassesUnchanged()
    {
        const CatalogPtr catalog = built({.vodCategories = R"([{"category_id": "1", "category_name": "B"},
                                                               {"category_id": "2", "category_name": "A"}])",
                                          .vodStreams = R"([{"stream_id": 1, "name": "x", "category_id": "1"}])"});
        // Compares the pointers, not the contents: with no adult category the same catalogue comes
        // back for both settings, without a copy.
        QVERIFY(adultView(catalog, false) == catalog);
        QVERIFY(adultView(catalog, true) == catalog);
        QVERIFY(catalog->hiddenKeys.isEmpty());
        // The order given by the lists stays, B before A, and the empty category is kept with a
        // count of 0.
        QCOMPARE(ids(catalog->movieCategories), (QStringList{"1=1", "2=0"}));
    }

    void shownAdultGoesLast()
    {
        const CatalogPtr source = built(kMixed);
        const CatalogPtr view = adultView(source, true);
        // Category 1 comes first in the source and moves behind 2 and 3, which keep their order.
        // Movie 3 counts in both of its categories, so 2 holds movies 1 and 3 while 1 holds 2 and
        // 3.
        QCOMPARE(ids(view->movieCategories), (QStringList{"2=2", "3=0", "1=2"}));
        QCOMPARE(ids(view->liveCategories), (QStringList{"11=1", "10=1"}));
        QCOMPARE(ids(view->seriesCategories), QStringList{"7=1"});
        QCOMPARE(view->movies.size(), 3);
        QVERIFY(view->hiddenKeys.isEmpty());
        QVERIFY(view->isAdultKey("movie:2"));
        // One adult category is enough, although this movie is also in Action.
        QVERIFY(view->isAdultKey("movie:3"));
        QVERIFY(!view->isAdultKey("movie:1"));
        QVERIFY(!view->isAdultKey("series:4"));
        // The channel is listed as "Hot: Night/Club HD"; it is found without the HD and in any
        // letter case.
        QVERIFY(view->isAdultChannelName("HOT: NIGHT/CLUB"));
        QVERIFY(!view->isAdultChannelName("Sky News"));
        // the same item objects, not copies
        QVERIFY(view->movies[1] == source->movies[1]);
    }

    void hiddenAdultRemoved()
    {
        const CatalogPtr source = built(kMixed);
        const CatalogPtr view = adultView(source, false);

        QCOMPARE(keys(view->items(Section::movies)), QStringList{"movie:1"});
        QCOMPARE(view->movies.size(), 1);
        QVERIFY(view->movies[0] == source->movies[0]);
        // Items must leave the key lookup as well as the lists, or a hidden movie could still be
        // opened by its key.
        QVERIFY(!view->byKey.contains("movie:2"));
        QVERIFY(!view->byKey.contains("movie:3"));
        QVERIFY(view->byKey.contains("movie:1"));
        QVERIFY(view->byKey.contains("series:4"));
        // adult categories gone; an ordinary one that lost an item stays, counted again
        QCOMPARE(ids(view->movieCategories), (QStringList{"2=1", "3=0"}));
        QCOMPARE(keys(view->itemsInCategory(Section::movies, "2")), QStringList{"movie:1"});
        QVERIFY(view->itemsInCategory(Section::movies, "1").isEmpty());
        for (SortMode mode : kSortModes)
            QCOMPARE(keys(view->orderedItems(Section::movies, mode)), QStringList{"movie:1"});
        QCOMPARE(ids(view->liveCategories), QStringList{"11=1"});
        // A live key is made from the lower-cased channel name and not from the stream id 51.
        QCOMPARE(keys(view->orderedItems(Section::live, SortMode::az)), QStringList{"live:sky news"});

        // what was removed is still recognised as adult
        QCOMPARE(view->hiddenKeys, (QSet<QString>{"movie:2", "movie:3", "live:hot: night club"}));
        QVERIFY(view->isAdultKey("movie:2"));
        QVERIFY(view->isAdultKey("movie:3"));
        QVERIFY(!view->isAdultKey("movie:1"));
        // A key the catalogue never had is not adult; only keys that were really removed are
        // remembered.
        QVERIFY(!view->isAdultKey("movie:99"));
        QCOMPARE(view->hiddenChannelNames, QSet<QString>{"hot: night/club"});
        QVERIFY(view->isAdultChannelName("Hot: Night/Club"));
        QVERIFY(!view->isAdultChannelName("Sky News"));
        // recording folders are named with the file-safe form of the channel
        QVERIFY(view->isAdultChannelFolder("Hot Night Club"));
        QVERIFY(!view->isAdultChannelFolder("Sky News"));
        QVERIFY(view->updatedAt == source->updatedAt);
        // The id stays on record although its category has left the list.
        QCOMPARE(view->adultIds.value(Section::movies), QSet<QString>{"1"});
    }

    // A folder's build with adult content hidden leaves the adult items out
    // as it reads them; what it gives is the adult rule applied to the whole
    // catalogue, also where an adult and an ordinary item share a key.
    void hiddenBuildFromDirIsTheRuleOnTheWhole_data()
    {
        QTest::addColumn<ListTexts>("texts");
        QTest::newRow("mixed") << kMixed;
        // Movie key 5 is met first as adult and then as ordinary, key 6 the other way round, and 7
        // has no partner. A build that drops adult items while reading could easily settle such
        // pairs differently from the rule on the whole.
        ListTexts shared = kMixed;
        shared.vodStreams = R"([{"stream_id": 5, "name": "Adult first", "category_id": "1"},
                                {"stream_id": 5, "name": "Ordinary after", "category_id": "2"},
                                {"stream_id": 6, "name": "Ordinary first", "category_id": "3"},
                                {"stream_id": 6, "name": "Adult after", "category_id": "1"},
                                {"stream_id": 7, "name": "Lone", "category_id": "3"}])";
        // The same for channels: the two Night streams differ only in HD and SD, one in the adult
        // category 10 and one in the ordinary 11.
        shared.liveStreams = R"([{"stream_id": 50, "name": "Night HD", "category_id": "10"},
                                 {"stream_id": 51, "name": "Night SD", "category_id": "11"},
                                 {"stream_id": 52, "name": "Sky News", "category_id": "11"}])";
        QTest::newRow("shared keys") << shared;
        // The shared lists have no adult series, so this row gives that section one adult and one
        // ordinary show.
        ListTexts adultSeries = kMixed;
        adultSeries.seriesCategories = R"([{"category_id": "7", "category_name": "Erotik"},
                                           {"category_id": "8", "category_name": "Crime"}])";
        adultSeries.series = R"([{"series_id": 4, "name": "Show", "category_id": "7"},
                                 {"series_id": 9, "name": "Case", "category_id": "8"}])";
        QTest::newRow("adult series") << adultSeries;
        // Only the category lists change, so movies 2 and 3 still name category 1, which is no
        // longer listed. With no name to judge by, nothing may be hidden.
        ListTexts none = kMixed;
        none.liveCategories = R"([{"category_id": "10", "category_name": "Night"}])";
        none.vodCategories = R"([{"category_id": "2", "category_name": "Action"}])";
        QTest::newRow("no adult category") << none;
    }
    void hiddenBuildFromDirIsTheRuleOnTheWhole()
    {
        QFETCH(ListTexts, texts);
        test::SupportDir support;
        writeLists(support.file("acc"), texts);
        // No time is needed, as described() leaves it out. The rule then changes this catalogue in
        // place, unlike adultView(), which left its source usable in the tests above.
        Catalog whole = buildCatalog(texts, QDateTime(), true);
        applyAdultView(whole, false);
        const CatalogPtr fromDir = buildCatalogFromDir(support.file("acc"), true, false);
        QCOMPARE(described(*fromDir), described(whole));
    }

    void noAdultChannelNoAdultFolder()
    {
        // Only the live category loses its adult name. The movies stay adult, so the view still
        // hides something and is not simply the source passed through.
        ListTexts texts = kMixed;
        texts.liveCategories = R"([{"category_id": "10", "category_name": "Night"}])";
        const CatalogPtr view = adultView(built(texts), false);
        QVERIFY(!view->isAdultChannelFolder("Hot Night Club"));
        // With no hidden channel names to compare with, an empty folder name must not match
        // either.
        QVERIFY(!view->isAdultChannelFolder(""));
        QVERIFY(view->isAdultKey("movie:2"));
    }

    void titleKeysInDir()
    {
        test::SupportDir support;
        const QString account = support.file("acc");
        QVERIFY(QDir().mkpath(account));
        QVERIFY(adultTitleKeysInDir(account).isEmpty()); // no category files

        writeFile(account + "/get_vod_categories.json", kMixed.vodCategories);
        writeFile(account + "/get_vod_streams.json", kMixed.vodStreams);
        // The categories come as an object instead of an array, and the id is a number; both forms
        // must be read.
        writeFile(account + "/get_series_categories.json",
                  R"({"a": {"category_id": 8, "category_name": "Erotik Diziler"}})");
        // Series 9 has its id as text and its category as a number in a list, and must still
        // match. The entry with id 0 is left out although its category is adult, and 10 is in a
        // category not listed as adult.
        writeFile(account + "/get_series.json",
                  R"([{"series_id": "9", "category_ids": [8]}, {"series_id": 0, "category_id": "8"},
                      {"series_id": 10, "category_id": "3"}])");
        // An adult channel is in the folder too, yet no live key is expected: the result covers
        // movies and series only.
        writeFile(account + "/get_live_categories.json", kMixed.liveCategories);
        writeFile(account + "/get_live_streams.json", kMixed.liveStreams);
        QCOMPARE(adultTitleKeysInDir(account), (QSet<QString>{"movie:2", "movie:3", "series:9"}));
    }
};

ZELVO_TEST_GUILESS_MAIN(TestAdult)

#include "tst_adult.moc"
} // namespace tst_adult
