// The search over the sections' name buffers against the plain path it
// replaces (one QString::contains per item, walked in the list's order),
// on a generated catalogue of 50,000 titles with Turkish, accented and
// mixed-case names, 5 % of them in adult categories behind the PIN: the
// browse section's items and rows for every sort, typed a letter at a time
// too, and Home's search rows, for 200 queries. Then the buffer's own
// edges: a hit may not run over the end of its name.
#include "core/textfold.h"
#include "data/catalog/catalogbuild.h"
#include "data/catalog/searchindex.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizations.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/browse/browsestate.h"
#include "ui/browse/homerows.h"

#include <QCoroTask>
#include <QRandomGenerator>
#include <QTest>

namespace tst_searchindex {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// The words carry dotted and dotless i, accents, sharp s and mixed case, so that a name and a
// query typed in another case agree only after folding.
const char16_t *const kWords[] = {u"Amber",  u"NIGHT", u"river", u"İstanbul", u"ışık",  u"Çiçek",  u"ŞEHİR",
                                  u"gölge",  u"Ağaç",  u"café",  u"Über",     u"niño",  u"São",    u"Ayşe",
                                  u"yıldız", u"Dark",  u"lost",  u"Émile",    u"straße", u"Kara",  u"deniz",
                                  u"ıIiİ",   u"Mama",  u"blue",  u"CITY",     u"örnek", u"Ünlü",   u"x"};
// Taken from the array, so a word can be added to the list alone. A new word also changes what the
// seeded draws give, and with it the whole generated catalogue.
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

// One to three words, each joined to the last by a hyphen one time in four and by a space
// otherwise; about a third of the names end in a year from 1950 to 2024. There is at least one
// word, so a name is never empty, which queriesFor relies on when it cuts pieces.
QString nameOf(QRandomGenerator &random)
{
    QString name;
    const int words = 1 + int(random.bounded(3));
    for (int w = 0; w < words; ++w) {
        if (w > 0)
            name += random.bounded(4) == 0 ? u"-"_s : u" "_s;
        name += QString::fromUtf16(kWords[random.bounded(kWordCount)]);
    }
    if (random.bounded(3) == 0)
        name += u" "_s + QString::number(1950 + random.bounded(75));
    return name;
}

// Fills one section of the catalogue: its categories first, because the items draw their ids from
// them, then the items, then what is derived from both.
template <class T>
void fill(Catalog &catalog, QList<std::shared_ptr<const T>> &list, QList<Category> &categories,
          QHash<QString, ItemList> &byCategory, Section section, int count, int categoryCount, const QString &prefix,
          QRandomGenerator &random)
{
    for (int c = 0; c < categoryCount; ++c) {
        // Every twentieth category gets the adult name: 10 of 200, 3 of 60 and 2 of 40, which is 5
        // % in each section.
        const QString name = c % 20 == 0 ? u"XXX %1"_s.arg(c) : u"Genre Çeşit %1"_s.arg(c);
        categories.append(Category{prefix + QString::number(c), name, normalizeForSearch(name), 0});
    }
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<T>();
        item->section = section;
        item->key = prefix + u":"_s + QString::number(i + 1);
        item->name = nameOf(random);
        item->searchName = normalizeForSearch(item->name);
        item->categoryIds = {categories.at(int(random.bounded(categoryCount))).id};
        // The second draw is not compared with the first, so an item may list the same category
        // twice. plainRows goes through categoryIds and counts such an item twice in that
        // category.
        if (random.bounded(10) == 0) // some in two categories
            item->categoryIds.append(categories.at(int(random.bounded(categoryCount))).id);
        // At least a quarter of the items have no rating, and the Top 20 count has to pass over
        // them; the rest lie between 0.0 and 9.9.
        item->rating = random.bounded(4) == 0 ? 0.0 : random.bounded(100) / 10.0;
        // Only 1,000 different times for up to 30,000 items, so many items tie and the order among
        // equals matters too.
        item->added = 1'600'000'000 + random.bounded(1000);
        catalog.byKey.insert(item->key, item);
        list.append(item);
    }
    // The orders, the category index and the category counts are made from the finished list, so
    // they come after the loop; an item appended later would be missing from them.
    const ItemList items = asItems(list);
    catalog.orders.insert(section, _orders(items));
    byCategory = indexByCategory(items);
    countCategories(categories, byCategory);
}

CatalogPtr generate()
{
    // The fixed seed gives the same catalogue in each run. One generator serves the three sections
    // in turn, so a change to the movies' numbers also changes the series and the channels.
    QRandomGenerator random(48);
    auto catalog = std::make_shared<Catalog>();
    fill(*catalog, catalog->movies, catalog->movieCategories, catalog->moviesByCategory, Section::movies, 30'000, 200,
         u"movie"_s, random);
    fill(*catalog, catalog->series, catalog->seriesCategories, catalog->seriesByCategory, Section::series, 10'000,
         60, u"series"_s, random);
    fill(*catalog, catalog->channels, catalog->liveCategories, catalog->channelsByCategory, Section::live, 10'000,
         40, u"live"_s, random);
    // Picked out of the categories, so this has to follow the three fills.
    for (Section section : kSections)
        catalog->adultIds[section] = adultIdsOf(catalog->categories(section));
    return catalog;
}

// 200 queries: pieces of names typed in another case, single letters of
// the folded alphabets, and a few that match nothing.
QStringList queriesFor(const Catalog &catalog)
{
    // A generator of its own, so that the pieces drawn here do not depend on how many draws the
    // catalogue took.
    QRandomGenerator random(7);
    QStringList queries{u"a"_s, u"ı"_s, u"i"_s, u"ş"_s, u"ç"_s, u"ğ"_s, u"ö"_s, u"ü"_s, u"é"_s, u"ß"_s,
                        u"19"_s, u"-"_s, u"a b"_s, u"x"_s, u"xx"_s, u"amber night amber night river 2024"_s,
                        u"qqq"_s, u"İSTANBUL"_s, u"ISIK"_s, u"Çİçek"_s};
    const ItemList movies = catalog.items(Section::movies);
    // The 20 fixed queries above leave 180 to be cut from movie names.
    while (queries.size() < 200) {
        const QString name = movies.at(qsizetype(random.bounded(int(movies.size()))))->name;
        // The piece has 1 to 8 units, or fewer in a shorter name, and starts where it still fits:
        // for "blue" and a length of 3 the start is 0 or 1. For a whole name the bound is 1, which
        // leaves only 0.
        const qsizetype length = 1 + random.bounded(int(std::min<qsizetype>(8, name.size())));
        const qsizetype from = random.bounded(int(name.size() - length + 1));
        QString piece = name.mid(from, length);
        // Upper case can lengthen the piece, as "ß" becomes "SS".
        if (random.bounded(2) == 0)
            piece = piece.toUpper();
        // A piece that normalizes to nothing is drawn again, because the test fails on an empty
        // query.
        if (!BrowseState::normalizeQuery(piece).isEmpty())
            queries.append(piece);
    }
    return queries;
}

// The hooks and inputs hold this object's address, so it must stay in place and outlive whatever
// is built from inputs(). The lock is declared after the settings and the storage it points to,
// and so is destroyed before them.
struct Fixture {
    test::SupportDir dir;
    CatalogPtr catalog = generate();
    SettingsStore settings{dir.file(u"settings.json"_s)};
    MemorySecureStorage secrets;
    AdultLock lock;

    Fixture()
    {
        // The storage and the hooks are in place before setPin runs. Adult content is switched on
        // in the settings, so that the PIN alone decides whether the adult items appear: locked at
        // first, found again after removePin.
        lock.setStorage(&secrets);
        AdultLockHooks hooks;
        hooks.settings = [this] { return &settings; };
        hooks.catalog = [this] { return catalog; };
        lock.setHooks(hooks);
        settings.setShowAdult(true);
        QCoro::waitFor(lock.setPin(u"1234"_s));
        watchFilterSession().clear();
    }

    BrowseInputs inputs()
    {
        // No user store, no language preferences and no language match, so that the query, the
        // sort and the lock alone shape the results, as in the plain functions below.
        BrowseInputs in;
        in.catalog = [this] { return catalog; };
        in.userStore = [] { return static_cast<UserStore *>(nullptr); };
        in.settings = [this] { return &settings; };
        in.adult = [this] { return &lock; };
        in.langPrefs = [] { return LangPrefs(); };
        in.langMatch = [](const CatalogItem &) { return std::optional<LangMatch>(); };
        return in;
    }
};

// What the section showed for a query before: its ordered list without the
// locked items, each name asked on its own.
ItemRefs plainItems(const Catalog &catalog, Section section, SortMode sort, const QString &query, bool guarding)
{
    // Bare pointers to items the catalogue owns. Comparing two such lists checks that they hold
    // the same objects in the same order.
    ItemRefs out;
    for (const ItemPtr &item : catalog.orderedItems(section, sort)) {
        if (!(guarding && catalog.isAdult(*item)) && item->searchName.contains(query))
            out.append(item.get());
    }
    return out;
}

// The rows' ids and counts for those items: All Results, Top 20, Recently
// Added, then each category with a hit or a matching name.
QStringList plainRows(const Catalog &catalog, Section section, const ItemRefs &hits, const QString &query,
                      bool guarding)
{
    // Counts the hits among the first `limit` items that qualify, not the first `limit` hits. If 3
    // of the 20 best rated contain the query, the result is 3, however many match further down.
    // Unrated and locked items are passed over without using up a place.
    auto firstOf = [&](SortMode mode, int limit, bool rated) {
        qint64 n = 0, kept = 0;
        for (const ItemPtr &item : catalog.orderedItems(section, mode)) {
            if (kept >= limit)
                break;
            if ((rated && item->rating <= 0) || (guarding && catalog.isAdult(*item)))
                continue;
            ++kept;
            n += item->searchName.contains(query) ? 1 : 0;
        }
        return n;
    };
    // This row and the two below are listed even with a count of 0, unlike the categories.
    QStringList rows{u"__all=%1"_s.arg(hits.size())};
    if (section != Section::live) {
        rows.append(u"__top=%1"_s.arg(firstOf(SortMode::rating, BrowseState::kTopCount, true)));
        rows.append(u"__new=%1"_s.arg(firstOf(SortMode::recent, BrowseState::kNewestCount, false)));
    }
    QHash<QString, qint64> counts;
    for (ItemRef item : hits)
        for (const QString &id : item->categoryIds)
            ++counts[id];
    // Hits come before the name: a category of 150 items with 4 hits is listed with 4; with no hit
    // but a matching name it is listed with all 150; with neither it is left out.
    for (const Category &category : catalog.categories(section)) {
        if (const qint64 n = counts.value(category.id))
            rows.append(u"%1=%2"_s.arg(category.id).arg(n));
        else if (category.searchName.contains(query))
            rows.append(u"%1=%2"_s.arg(category.id).arg(category.count));
    }
    return rows;
}

// Writes the rows in the "id=count" form of plainRows, so that ids, counts and order are compared
// at once.
QStringList rowsOf(const BrowseState &state)
{
    QStringList rows;
    for (const BrowseRow &row : state.rows())
        rows.append(u"%1=%2"_s.arg(row.id).arg(row.count));
    return rows;
}

// Home's search rows as the plain path made them: up to 40 cards per
// section in its order, titled with the count of the hits the lock shows.
QStringList plainHome(const Catalog &catalog, const QString &query, bool guarding)
{
    QStringList rows;
    for (Section section : kSections) {
        const SortMode mode = section == Section::live ? SortMode::provider : SortMode::rating;
        qint64 hits = 0;
        QStringList cards;
        for (const ItemPtr &item : catalog.orderedItems(section, mode)) {
            if (!item->searchName.contains(query))
                continue;
            ++hits;
            // A full row stops taking cards, but the loop goes on, because the title counts all
            // hits.
            if (cards.size() < HomeRows::kSearchRowMax && !(guarding && catalog.isAdult(*item)))
                cards.append(item->key);
        }
        // The hits above include the locked ones, which are taken off here. The set holds an item
        // once even if it is in two adult categories: of 12 hits with 3 locked items, 9 remain,
        // whichever categories share them.
        if (guarding) {
            QSet<const CatalogItem *> locked;
            for (const QString &id : catalog.adultCategoryIds(section))
                for (const ItemPtr &item : catalog.itemsInCategory(section, id))
                    if (item->searchName.contains(query))
                        locked.insert(item.get());
            hits -= locked.size();
        }
        if (hits > 0)
            rows.append(u"%1 %2: %3"_s.arg(int(section)).arg(hits).arg(cards.join(u',')));
    }
    return rows;
}

// Brings Home's rows into the text form of plainHome; rows of another kind are passed over.
QStringList homeRowsOf(const QList<HomeRow> &rows)
{
    QStringList out;
    for (const HomeRow &row : rows) {
        if (row.kind != HomeRow::Kind::search)
            continue;
        QStringList cards;
        for (const ItemPtr &item : row.items)
            cards.append(item->key);
        // The count is read from the title: "Movies (2)" gives "2)" after the last parenthesis,
        // then "2". It is compared as text, so the title has to write its digits ungrouped.
        const QString count = row.title.section(u'(', -1).chopped(1);
        out.append(u"%1 %2: %3"_s.arg(int(row.section)).arg(count, cards.join(u',')));
    }
    return out;
}

} // namespace

class SearchIndexTest : public QObject {
    Q_OBJECT

private slots:
    // The same two browse states and the same Home rows serve all the queries, so anything they
    // keep from one query meets the next. What they give is compared with the plain functions on
    // the same catalogue.
    void sectionsAndHomeFindWhatThePlainPathFound()
    {
        Fixture f;
        const Catalog &catalog = *f.catalog;
        const QStringList queries = queriesFor(catalog);
        const L10nPtr l10n = lookupAppLocalizations(QLocale(QLocale::English));
        const HomeRows home(f.inputs());
        BrowseState movies(Section::movies, f.inputs());
        BrowseState live(Section::live, f.inputs());
        movies.load();
        live.load();
        movies.recompute();
        live.recompute();
        for (int i = 0; i < queries.size(); ++i) {
            const QString query = BrowseState::normalizeQuery(queries.at(i));
            QVERIFY2(!query.isEmpty(), qPrintable(queries.at(i)));
            // The sorts take turns by the query's index. After the first round the sort changes
            // while the previous query is still set.
            const SortMode sort = kSortModes[size_t(i) % kSortModes.size()];
            movies.setSort(sort);
            // Every fifth query is typed a letter at a time, so that each
            // longer text narrows the one before.
            const qsizetype from = i % 5 == 0 ? 1 : query.size();
            // The other four in five start at full length, so the loop sets their whole text once.
            for (qsizetype typed = from; typed <= query.size(); ++typed)
                movies.setQuery(query.left(typed));
            const ItemRefs expected = plainItems(catalog, Section::movies, sort, query, true);
            QCOMPARE(movies.items(), expected);
            QCOMPARE(rowsOf(movies), plainRows(catalog, Section::movies, expected, query, true));

            // The channels' sort is never set here, and their results are expected in the
            // provider's order.
            live.setQuery(query);
            const ItemRefs channels = plainItems(catalog, Section::live, SortMode::provider, query, true);
            QCOMPARE(live.items(), channels);

            QCOMPARE(homeRowsOf(home.search(query, *l10n)), plainHome(catalog, query, true));
            QCOMPARE(home.anythingFound(query), !plainHome(catalog, query, true).isEmpty());
        }
        // Unlocked, the adult items are found as well.
        QCoro::waitFor(f.lock.removePin());
        QVERIFY(!f.lock.guarding());
        for (const QString &text : {u"xxx"_s, u"a"_s, u"amber"_s}) {
            const QString query = BrowseState::normalizeQuery(text);
            movies.setQuery(query);
            // The sort is still the one from the loop's last round.
            QCOMPARE(movies.items(), plainItems(catalog, Section::movies, movies.sort(), query, false));
            QCOMPARE(homeRowsOf(home.search(query, *l10n)), plainHome(catalog, query, false));
        }
    }

    // One unit on a section large enough to keep the places of its common
    // units: a unit in a sixteenth of the names (kept), one in a name fewer
    // (scanned), a name's last unit, a unit of no name, the separator.
    void oneUnitOnALargeSection()
    {
        // 5000 / 16 is 312 in whole numbers: "x" goes into the 312 names 0, 16, up to 4976, and
        // "y" into the 311 names 1, 17, up to 4961. A change of n moves both sides of the limit
        // together.
        constexpr int n = 5000;
        ItemList items;
        for (int i = 0; i < n; ++i) {
            QString name = u"name "_s + QString::number(i);
            if (i % 16 == 0 && i / 16 < n / 16)
                name += u" x"_s;
            if (i % 16 == 1 && i / 16 < n / 16 - 1)
                name.prepend(u'y');
            if (i % 7 == 0)
                name += u"ş"_s;
            auto item = std::make_shared<Movie>();
            item->searchName = name;
            items.append(item);
        }
        const SearchNames search = SearchNames::of(items);
        // "n" is in all 5,000 names, "q" and the null character in none. The null character would
        // be found between the names if the buffer's own separators counted as hits.
        for (const QString &needle : {u"x"_s, u"y"_s, u"ş"_s, u"n"_s, u"7"_s, u"q"_s, QString(QChar(0))}) {
            const PlaceBits bits = search.matching(needle);
            qsizetype hits = 0;
            for (int p = 0; p < n; ++p) {
                const bool has = search.name(p).contains(needle);
                hits += has ? 1 : 0;
                QVERIFY2(bits.test(quint32(p)) == has, qPrintable(needle + u" at "_s + QString::number(p)));
            }
            // The loop asks only for places below n, so a bit set beyond the last name would show
            // up only in this count.
            QCOMPARE(bits.count(), hits);
        }
    }

    void hitsStayInsideTheirName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QList<int>>("places");
        // "o\0b" lies across the end of "foo" and the start of "bar" in
        // the buffer, which is no name's text.
        QTest::newRow("across two names") << QStringList{u"foo"_s, u"bar"_s} << u"o\0b"_s << QList<int>{};
        // The literal takes its length from the array, so the null character stays in the needle,
        // which here is two units long.
        QTest::newRow("up to the separator") << QStringList{u"foo"_s, u"bar"_s} << u"o\0"_s << QList<int>{};
        QTest::newRow("last unit of a name") << QStringList{u"ab"_s, u"b"_s, u"cab"_s} << u"b"_s
                                             << QList<int>{0, 1, 2};
        // "aaaa" holds "aa" at three overlapping positions but counts once. The empty name still
        // takes place 1, so "aa" stays at place 2.
        QTest::newRow("whole names only once each")
            << QStringList{u"aaaa"_s, u""_s, u"aa"_s, u"a"_s} << u"aa"_s << QList<int>{0, 2};
        // Joined without a separator, the two names would read "abcd".
        QTest::newRow("longer than the names") << QStringList{u"ab"_s, u"cd"_s} << u"abcd"_s << QList<int>{};
        // An empty needle is in each name, the empty one included, as QString::contains has it.
        QTest::newRow("empty names and needle") << QStringList{u""_s, u"x"_s} << u""_s << QList<int>{0, 1};
        // Long enough for the eight-unit steps, with hits near their edges.
        QTest::newRow("wide steps")
            << QStringList{u"0123456789abcdefgh"_s, u"zzzzzzzzzzzzzzzzzzzzzzzzzh"_s, u"hij"_s, u"ghi"_s}
            << u"ghi"_s << QList<int>{3};
        // In the first name "gh" takes units 16 and 17, just after two full steps of eight; in the
        // second it ends the last name.
        QTest::newRow("wide step, needle at the end")
            << QStringList{u"0123456789abcdefgh"_s, u"zzzzzzzzzzzzzzzzzzzzzzzzgh"_s} << u"gh"_s
            << QList<int>{0, 1};
    }
    void hitsStayInsideTheirName()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, needle);
        QFETCH(QList<int>, places);
        ItemList items;
        for (const QString &name : std::as_const(names)) {
            auto item = std::make_shared<Movie>();
            item->searchName = name;
            items.append(item);
        }
        const SearchNames search = SearchNames::of(items);
        const PlaceBits bits = search.matching(needle);
        QList<int> found;
        for (int p = 0; p < names.size(); ++p) {
            // The names must also come back unchanged, the empty ones included, since the other
            // test asks search.name() for its expected answers.
            QCOMPARE(search.name(p), names.at(p));
            if (bits.test(quint32(p)))
                found.append(p);
            // the same answer as the name's own text gives
            QCOMPARE(bits.test(quint32(p)), names.at(p).contains(needle));
        }
        QCOMPARE(found, places);
        QCOMPARE(bits.count(), places.size());
    }
};

ZELVO_TEST_GUILESS_MAIN(SearchIndexTest)

#include "tst_searchindex.moc"

} // namespace tst_searchindex
