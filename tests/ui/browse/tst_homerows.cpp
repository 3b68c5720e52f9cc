// Home's rows on small hand-made catalogues: the recent row's chips and
// its remembered section, the history switch, the live-only category rows
// with their cap and the rule against repeating the Channels row, the
// search rows' counts and caps, the account line against a set clock, and
// the row and card sizes.
#include "data/catalog/catalog.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizations.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/browse/homeaccountline.h"
#include "ui/browse/homecontroller.h"
#include "ui/browse/homerowmodel.h"
#include "ui/browse/homerows.h"

#include <QAbstractItemModelTester>

#include <QCoroTask>
#include <QTest>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_homerows {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// Gives the item one category and a lower-case searchName. CatalogBuilder::add reads
// categoryIds.first(), so the list must not be empty, and searchRows() finds "Storm 1" by typing
// "storm".
template <class T>
std::shared_ptr<T> make(Section section, const QString &key, const QString &name, const QString &cat)
{
    auto item = std::make_shared<T>();
    item->section = section;
    item->key = key;
    item->name = name;
    item->searchName = name.toLower();
    item->categoryIds = {cat};
    return item;
}

std::shared_ptr<Channel> channel(int id, const QString &cat)
{
    // The tests name items by literal keys such as "live:2", "movie:1" and "series:1", so the
    // prefixes in these three builders must stay as they are.
    auto c = make<Channel>(Section::live, u"live:%1"_s.arg(id), u"Channel %1"_s.arg(id), cat);
    c->variants = {LiveVariant{id, c->name, {}, 0, {}}};
    return c;
}

// The default category "m" is an ordinary one. Tests that want an adult movie pass "adl" and also
// list "adl" in the catalogue's adultIds; the category alone marks nothing.
std::shared_ptr<Movie> movie(int id, const QString &name, double rating, const QString &cat = u"m"_s)
{
    auto m = make<Movie>(Section::movies, u"movie:%1"_s.arg(id), name, cat);
    m->title = name;
    m->rating = rating;
    return m;
}

std::shared_ptr<Series> series(int id, const QString &name)
{
    auto s = make<Series>(Section::series, u"series:%1"_s.arg(id), name, u"s"_s);
    s->title = name;
    return s;
}

Category category(const QString &id, const QString &name)
{
    return Category{id, name, name.toLower(), 0};
}

// Collects items into one shared Catalog. done() hands out that same object, not a copy, so an
// add() after done() also changes the catalogue that an earlier Fixture holds.
struct CatalogBuilder {
    std::shared_ptr<Catalog> c = std::make_shared<Catalog>();

    // Each section starts with an empty adult set, so a test replaces only the set of the section
    // it is about.
    CatalogBuilder()
    {
        c->adultIds[Section::live] = {};
        c->adultIds[Section::movies] = {};
        c->adultIds[Section::series] = {};
    }
    void add(const std::shared_ptr<Channel> &item)
    {
        c->channels.append(item);
        c->byKey.insert(item->key, item);
        c->channelsByCategory[item->categoryIds.first()].append(item);
    }
    void add(const std::shared_ptr<Movie> &item)
    {
        c->movies.append(item);
        c->byKey.insert(item->key, item);
        c->moviesByCategory[item->categoryIds.first()].append(item);
    }
    // Unlike channels and movies, series are not entered in a by-category map; they are reached
    // through the series list and byKey.
    void add(const std::shared_ptr<Series> &item)
    {
        c->series.append(item);
        c->byKey.insert(item->key, item);
    }
    // Call after the last movie has been added: the rating order is a separate list built here,
    // and a movie added later is missing from it until done() runs again.
    CatalogPtr done()
    {
        ItemList byRating = asItems(c->movies);
        // The stable sort keeps movies of equal rating in the order they were added, so the result
        // is the same on each run.
        std::stable_sort(byRating.begin(), byRating.end(), [](auto &a, auto &b) { return a->rating > b->rating; });
        c->orders[Section::movies][SortMode::rating] = byRating;
        return c;
    }
};

// Three channels, three movies (one adult), two series.
CatalogPtr mixedCatalog()
{
    CatalogBuilder b;
    for (int i = 1; i <= 3; ++i)
        b.add(channel(i, u"news"_s));
    b.add(movie(1, u"Alpha"_s, 7));
    b.add(movie(2, u"Beta"_s, 5));
    // The adult movie has the highest rating of the three, so it would lead the top-rated row if
    // the adult filter let it through. dashboardOrder() relies on that.
    b.add(movie(3, u"Night Alpha"_s, 9, u"adl"_s));
    b.add(series(1, u"Sigma"_s));
    b.add(series(2, u"Tau"_s));
    b.c->movieCategories = {category(u"m"_s, u"Films"_s), category(u"adl"_s, u"Adults"_s)};
    b.c->adultIds[Section::movies] = {u"adl"_s};
    return b.done();
}

// Everything a HomeRows or HomeController needs, held in one place. The order of the fields
// matters: dir comes before settings and store, whose files lie in it, and secrets before lock,
// which keeps a pointer to it. The hooks capture this, so a Fixture must stay where it was built
// and outlive the objects made from its inputs().
struct Fixture {
    test::SupportDir dir;
    CatalogPtr catalog;
    SettingsStore settings{dir.file(u"settings.json"_s)};
    std::unique_ptr<UserStore> store = std::make_unique<UserStore>(dir.file(u"user_a.json"_s));
    MemorySecureStorage secrets;
    AdultLock lock;
    L10nPtr l10n = lookupAppLocalizations(QLocale(QLocale::English));

    explicit Fixture(CatalogPtr c) : catalog(std::move(c))
    {
        // Waits for the asynchronous load to end, so a test never writes to a store that is still
        // reading its file.
        QCoro::waitFor(store->load());
        lock.setStorage(&secrets);
        AdultLockHooks hooks;
        hooks.settings = [this] { return &settings; };
        hooks.catalog = [this] { return catalog; };
        lock.setHooks(hooks);
    }
    ~Fixture() { store->dispose(); }

    // Each entry is a function that looks at the fixture when it is called, so settings changed
    // after this call are still seen. The language inputs are neutral: default preferences and no
    // match for any item.
    BrowseInputs inputs()
    {
        BrowseInputs in;
        in.catalog = [this] { return catalog; };
        in.userStore = [this] { return store.get(); };
        in.settings = [this] { return &settings; };
        in.adult = [this] { return &lock; };
        in.langPrefs = [] { return LangPrefs{}; };
        in.langMatch = [](const CatalogItem &) { return std::optional<LangMatch>{}; };
        return in;
    }
    HomeRows rows() { return HomeRows(inputs()); }
    // Turns adult content on and then sets a PIN, so that what hides adult items is the lock and
    // not the show-adult switch. The QVERIFY leaves only this helper when it fails; the failure is
    // recorded, but the calling test runs on.
    void lockAdult()
    {
        settings.setShowAdult(true);
        QCoro::waitFor(lock.setPin(u"1234"_s));
        QVERIFY(lock.guarding());
    }
    // Oldest first: the recent list is newest first.
    void watched(const QStringList &keys)
    {
        // Rising times give the order: for movie:1, live:2 the entries get 1000 and 1001, so
        // live:2 comes first in the row. An entry meant to be newer than all of these needs a
        // larger time, such as the 5000 in recentRowCapsAndProgress().
        qint64 at = 1000;
        for (const QString &key : keys)
            store->addRecent(RecentEntry{key, at++, {}, {}});
    }
};

// Returns a pointer into the given list, or nullptr when no row has the key. The list must stay
// alive and unchanged while the pointer is used, so callers keep the rows in a const local instead
// of passing a temporary.
const HomeRow *rowOf(const QList<HomeRow> &rows, const QString &key)
{
    for (const HomeRow &row : rows) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

QStringList keysOf(const ItemList &items)
{
    QStringList keys;
    for (const ItemPtr &item : items)
        keys.append(item->key);
    return keys;
}

QStringList titlesOf(const QList<HomeRow> &rows)
{
    QStringList titles;
    for (const HomeRow &row : rows)
        titles.append(row.title);
    return titles;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, if there is one. Tests build their own Fixture, so no stored state passes from one
// to the next.
class HomeRowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The "watched" column is oldest first and "items" newest first, so the two lists run in
    // opposite directions. Chips are expected only when the entries left after filtering come from
    // more than one section.
    void recentRow_data()
    {
        QTest::addColumn<QStringList>("watched"); // oldest first
        QTest::addColumn<QString>("stored");      // "" for none
        QTest::addColumn<bool>("history");
        QTest::addColumn<QStringList>("chips");   // "*" marks the selected one
        QTest::addColumn<QStringList>("items");   // empty: no row

        QTest::newRow("only movies: no chips")
            << QStringList{u"movie:1"_s, u"movie:2"_s} << QString() << true << QStringList{}
            << QStringList{u"movie:2"_s, u"movie:1"_s};
        QTest::newRow("movies and channels: All, Live, Movies")
            << QStringList{u"movie:1"_s, u"live:2"_s} << QString() << true
            << QStringList{u"*homeRecent.all"_s, u"homeRecent.live"_s, u"homeRecent.movie"_s}
            << QStringList{u"live:2"_s, u"movie:1"_s};
        QTest::newRow("stored Series without series: all sections")
            << QStringList{u"movie:1"_s, u"live:2"_s} << u"series"_s << true
            << QStringList{u"*homeRecent.all"_s, u"homeRecent.live"_s, u"homeRecent.movie"_s}
            << QStringList{u"live:2"_s, u"movie:1"_s};
        // All three sections have entries, so all four chips are shown, but only the movie is left
        // in the row. The chips come from the whole history, not from the narrowed list.
        QTest::newRow("stored Movies narrows the row")
            << QStringList{u"series:1"_s, u"movie:1"_s, u"live:2"_s} << u"movie"_s << true
            << QStringList{u"homeRecent.all"_s, u"homeRecent.live"_s, u"*homeRecent.movie"_s, u"homeRecent.series"_s}
            << QStringList{u"movie:1"_s};
        // movie:3 is in the adult category and movie:99 is not in the catalogue. Only movie:2
        // remains, a single section, so there are no chips. The lock is not set up here; the
        // default settings already keep the adult movie out.
        QTest::newRow("missing and adult entries are skipped")
            << QStringList{u"movie:3"_s, u"movie:99"_s, u"movie:2"_s} << QString() << true << QStringList{}
            << QStringList{u"movie:2"_s};
        QTest::newRow("recordHistory off: no row")
            << QStringList{u"movie:1"_s, u"live:2"_s} << QString() << false << QStringList{} << QStringList{};
    }
    void recentRow()
    {
        QFETCH(QStringList, watched);
        QFETCH(QString, stored);
        QFETCH(bool, history);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, items);

        Fixture f(mixedCatalog());
        f.watched(watched);
        // Set after the entries are stored, so with history off the store was given entries and
        // the row must still be absent.
        f.settings.setRecordHistory(history);
        if (stored == u"movie"_s)
            f.settings.setHomeRecentSection(Section::movies);
        else if (stored == u"series"_s)
            f.settings.setHomeRecentSection(Section::series);

        const QList<HomeRow> rows = f.rows().dashboard(*f.l10n);
        const HomeRow *recent = rowOf(rows, u"homeRecent"_s);
        // An empty expectation means that the row itself is missing, not that it is there without
        // cards.
        if (items.isEmpty()) {
            QVERIFY(!recent);
            return;
        }
        QVERIFY(recent);
        QCOMPARE(recent->title, u"Recently Watched"_s);
        QCOMPARE(keysOf(recent->items), items);
        // Folds key and selection into one string per chip, so a single comparison covers the
        // order, the set of chips and which one is selected.
        QStringList shown;
        for (const HomeChip &chip : recent->chips)
            shown.append((chip.selected ? u"*"_s : QString()) + chip.key);
        QCOMPARE(shown, chips);
        // A stored section that is not present is not rewritten.
        if (stored == u"series"_s)
            QCOMPARE(f.settings.homeRecentSection(), std::optional<Section>(Section::series));
    }

    // 45 movies and one series make 46 entries, of which the row keeps the 40 newest. The series
    // at time 5000 leads, then movie:45 and movie:44, so indexes 0, 1 and 2 show an episode's
    // progress, a movie's progress and none.
    void recentRowCapsAndProgress()
    {
        CatalogBuilder b;
        for (int i = 1; i <= 45; ++i)
            b.add(movie(i, u"M%1"_s.arg(i), 1));
        b.add(series(1, u"Sigma"_s));
        Fixture f(b.done());
        QStringList keys;
        for (int i = 1; i <= 45; ++i)
            keys.append(u"movie:%1"_s.arg(i));
        f.watched(keys);
        f.store->saveProgress(u"movie:45"_s, 30'000, 120'000);
        // The episode id "77" ties this entry to the progress saved below it: 60000 of 120000
        // gives 0.5. The stored label ends in B3 while the English row must show E3, so the label
        // is put into the display language and not copied.
        f.store->addRecent(RecentEntry{u"series:1"_s, 5000, u"77"_s, u"S01 · B3"_s});
        f.store->saveEpisodeProgress(u"series:1"_s, u"77"_s, 60'000, 120'000);

        const QList<HomeRow> rows = f.rows().dashboard(*f.l10n);
        const HomeRow *recent = rowOf(rows, u"homeRecent"_s);
        QVERIFY(recent);
        QCOMPARE(recent->items.size(), 40);
        QCOMPARE(recent->items.first()->key, u"series:1"_s);
        QCOMPARE(recent->progress.at(0), 0.5);
        QCOMPARE(recent->subtitles.at(0), u"S01 · E3"_s);
        // movie:45 was saved at 30000 of 120000, which is 0.25. The next card, movie:44, has no
        // saved progress, and -1 marks that, as distinct from 0.
        QCOMPARE(recent->progress.at(1), 0.25);
        QCOMPARE(recent->progress.at(2), -1.0);
    }

    // Of the 15 listed categories, "first" drops out because it would repeat the start of the
    // Channels row, "adult" because it is locked, and c13 because of the cap of 12 rows. That
    // leaves c1 to c12.
    void liveOnlyCategoryRows()
    {
        CatalogBuilder b;
        // "first" holds exactly the first channels of the Channels row;
        // "adult" is adult; 13 more categories of two channels each.
        QList<Category> categories{category(u"first"_s, u"First"_s), category(u"adult"_s, u"Adult"_s)};
        // Added before all other channels, so these three open the Channels row. With a different
        // order of adding, "first" would no longer repeat that row.
        for (int i = 1; i <= 3; ++i)
            b.add(channel(i, u"first"_s));
        b.add(channel(900, u"adult"_s));
        for (int c = 1; c <= 13; ++c) {
            categories.append(category(u"c%1"_s.arg(c), u"Cat %1"_s.arg(c)));
            // The ids run from 102 to 127, two for each category, and so never meet 1 to 3, 800 or
            // 900. A shared id would mean a shared key, and byKey would keep only one of the two.
            b.add(channel(100 + 2 * c, u"c%1"_s.arg(c)));
            b.add(channel(101 + 2 * c, u"c%1"_s.arg(c)));
        }
        // Its category is not among the listed ones, so it adds to the Channels row but cannot
        // bring a category row: 3 + 26 + 1 = 30 channels without the adult one.
        b.add(channel(800, u"other"_s));
        b.c->liveCategories = categories;
        b.c->adultIds[Section::live] = {u"adult"_s};
        Fixture f(b.done());
        f.lockAdult();

        const QList<HomeRow> rows = f.rows().dashboard(*f.l10n);
        QStringList categoryRows;
        for (const HomeRow &row : rows) {
            if (row.kind == HomeRow::Kind::category)
                categoryRows.append(row.key);
        }
        QStringList expected;
        for (int c = 1; c <= 12; ++c)
            expected.append(u"homeCategory.c%1"_s.arg(c));
        QCOMPARE(categoryRows, expected);
        const HomeRow *channels = rowOf(rows, u"homeChannels"_s);
        QVERIFY(channels);
        QCOMPARE(channels->items.size(), 30);
        QVERIFY(!keysOf(channels->items).contains(u"live:900"_s));
        // The Channels row comes first, the category rows right after it.
        QCOMPARE(rows.at(int(channels - rows.constData()) + 1).key, u"homeCategory.c1"_s);

        // The same channels with one movie: no category rows at all.
        b.add(movie(1, u"Alpha"_s, 0));
        Fixture withMovie(b.done());
        for (const HomeRow &row : withMovie.rows().dashboard(*withMovie.l10n))
            QVERIFY2(row.kind != HomeRow::Kind::category, qPrintable(row.key));
    }

    // Nothing was watched, so there is no recent row, and the catalogue has movies and series, so
    // there are no category rows. The remaining rows must come in exactly this order.
    void dashboardOrder()
    {
        Fixture f(mixedCatalog());
        f.store->toggleFavorite(u"series:2"_s);
        f.store->toggleFavorite(u"movie:404"_s); // gone from the lists
        f.store->toggleFavorite(u"live:1"_s);
        f.lockAdult();
        const QList<HomeRow> rows = f.rows().dashboard(*f.l10n);
        QCOMPARE(titlesOf(rows), (QStringList{u"Favorites"_s, u"Channels"_s, u"Top 20 Movies"_s,
                                               u"Recently Added Movies"_s, u"Recently Added Series"_s}));
        // In the store's order, without the key that has no item.
        QStringList stored = f.store->favorites();
        stored.removeAll(u"movie:404"_s);
        QCOMPARE(keysOf(rows.at(0).items), stored);
        // Rated above 0 and not locked away; series have no rating here.
        QCOMPARE(keysOf(rows.at(2).items), (QStringList{u"movie:1"_s, u"movie:2"_s}));
    }

    // The 57 numbered storms have ratings from 0 to 9. "Storm Night" matches the text as well but
    // is adult and locked, so a count of 58 would mean that the lock leaks into the search.
    void searchRows()
    {
        CatalogBuilder b;
        for (int i = 1; i <= 57; ++i)
            b.add(movie(i, u"Storm %1"_s.arg(i), i % 10));
        b.add(movie(100, u"Calm"_s, 3));
        b.add(movie(101, u"Storm Night"_s, 9, u"adl"_s));
        b.add(channel(1, u"news"_s));
        b.add(series(1, u"Stormy Seas"_s));
        b.add(series(2, u"Quiet"_s));
        b.c->adultIds[Section::movies] = {u"adl"_s};
        Fixture f(b.done());
        f.lockAdult();
        f.store->toggleFavorite(u"series:2"_s);
        f.store->toggleFavorite(u"movie:3"_s);

        const QList<HomeRow> storm = f.rows().search(u"storm"_s, *f.l10n);
        // The count in the title is that of all matches, while the row stops at 40 cards. movie:3
        // appears among the favourites and is still counted in the 57. No channel name contains
        // "storm", so there is no channel row.
        QCOMPARE(titlesOf(storm), (QStringList{u"Favorites"_s, u"Movies (57)"_s, u"Series (1)"_s}));
        QCOMPARE(keysOf(storm.at(0).items), QStringList{u"movie:3"_s});
        QCOMPARE(storm.at(1).items.size(), 40);
        QCOMPARE(storm.at(1).items.first()->rating, 9.0); // in rating order
        QCOMPARE(storm.at(1).section, Section::movies);

        // A favourite hit leads, its section's row follows.
        QCOMPARE(titlesOf(f.rows().search(u"quiet"_s, *f.l10n)), (QStringList{u"Favorites"_s, u"Series (1)"_s}));
        // Only the locked adult title matches: nothing.
        QVERIFY(f.rows().search(u"night"_s, *f.l10n).isEmpty());

        // Through the controller: the typed text with blanks is the same search.
        HomeController controller(f.inputs(), [] { return QDateTime::currentDateTime(); });
        QVERIFY(controller.setQuery(u"  Storm  "_s));
        QCOMPARE(controller.query(), u"storm"_s);
        QVERIFY(!controller.setQuery(u"storm"_s));
        QCOMPARE(titlesOf(controller.homeRows()), titlesOf(storm));
        QVERIFY(controller.setQuery(u"zzz"_s));
        QVERIFY(controller.noResults());
    }

    // The page's row model laid over one rebuild after another holds the
    // rows and cards of the last; a row that stays keeps its card list.
    void rowModelFollowsRebuilds()
    {
        CatalogBuilder b;
        for (int i = 1; i <= 45; ++i)
            b.add(movie(i, u"Storm %1"_s.arg(i), i % 10));
        b.add(series(1, u"Stormy Seas"_s));
        b.add(series(2, u"Quiet"_s));
        Fixture f(b.done());
        f.store->toggleFavorite(u"series:2"_s);
        f.store->toggleFavorite(u"movie:3"_s);

        HomeRowModel model;
        // Watches the model through every assign() and reports broken row signals or indexes as
        // failures of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto cardsAt = [&](int row) {
            return qobject_cast<HomeCardModel *>(
                model.data(model.index(row), HomeRowModel::cardsRole).value<QObject *>());
        };
        // Compares the model with the rows it was given, down to the card keys. A failing QCOMPARE
        // leaves only this lambda, so the caller has to ask QTest::currentTestFailed() afterwards.
        auto holds = [&](const QList<HomeRow> &rows) {
            QCOMPARE(model.rowCount(), int(rows.size()));
            for (int i = 0; i < int(rows.size()); ++i) {
                const QModelIndex at = model.index(i);
                QCOMPARE(at.data(HomeRowModel::rowKeyRole).toString(), rows.at(i).key);
                QCOMPARE(at.data(HomeRowModel::titleRole).toString(), rows.at(i).title);
                QStringList keys;
                for (const HomeCardModel::Card &card : cardsAt(i)->cards())
                    keys.append(card.key);
                QCOMPARE(keys, keysOf(rows.at(i).items));
                QCOMPARE(cardsAt(i)->count(), int(rows.at(i).items.size()));
            }
        };
        // The empty text stands for the dashboard, so the sequence goes from dashboard to search
        // and back, with rows appearing, moving up and vanishing, and with "zzz" leaving no row at
        // all.
        const QStringList texts{u""_s,       u"stor"_s,  u"storm"_s, u"stormy"_s, u"storm 1"_s,
                                u"quiet"_s, u"zzz"_s,   u"storm"_s, u""_s};
        HomeCardModel *seriesCards = nullptr;
        for (const QString &text : texts) {
            const QList<HomeRow> rows = text.isEmpty() ? f.rows().dashboard(*f.l10n) : f.rows().search(text, *f.l10n);
            model.assign(rows);
            holds(rows);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(u"after \""_s + text + u"\""_s));
            // "stor" to "storm" to "stormy": the series row stays while the
            // favourites and movie rows before it go.
            int series = -1;
            for (int i = 0; i < int(rows.size()); ++i)
                series = rows.at(i).key == u"homeSearch.series"_s ? i : series;
            // Remembers the card list's address, so that the next two searches can show that the
            // same object is kept and not just an equal one.
            if (text == u"stor"_s)
                seriesCards = cardsAt(series);
            if (text == u"storm"_s && !seriesCards)
                continue; // the second "storm", after the series row went
            if (text == u"storm"_s || text == u"stormy"_s) {
                // Rows before it at "storm", none at "stormy".
                QCOMPARE(series == 0, text == u"stormy"_s);
                QCOMPARE(cardsAt(series), seriesCards);
                // The next text, "storm 1", removes the series row, so the pointer must not be
                // used beyond this point. Null also tells the second "storm" to skip the check.
                if (text == u"stormy"_s)
                    seriesCards = nullptr;
            }
        }
    }

    // The days shown fit whole days rounded toward zero: 10 hours past is still 0 days, while 30
    // hours past is more than a day and counts as expired. The colour is "warning" at 0, 1 and 3
    // days and "textMuted" at 7.
    void accountLine_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("hasInfo");
        QTest::addColumn<qint64>("expiryInSeconds"); // 0: no expiry
        QTest::addColumn<QString>("tail");           // after the name; "-" for the no-account text
        QTest::addColumn<QString>("colour");

        const int xtream = int(ProfileKind::xtream), m3u = int(ProfileKind::m3u);
        QTest::newRow("3 days") << true << xtream << true << qint64(3 * 86400 + 60) << u"(3 days)"_s << u"warning"_s;
        QTest::newRow("1 day") << true << xtream << true << qint64(86400 + 60) << u"(1 day)"_s << u"warning"_s;
        QTest::newRow("10 h past: 0 days") << true << xtream << true << qint64(-10 * 3600) << u"(0 days)"_s
                                           << u"warning"_s;
        QTest::newRow("30 h past: expired") << true << xtream << true << qint64(-30 * 3600) << u"(expired)"_s
                                            << u"danger"_s;
        QTest::newRow("7 days") << true << xtream << true << qint64(7 * 86400 + 60) << u"(7 days)"_s
                                << u"textMuted"_s;
        // With account information but no expiry date, an xtream account says so in the text,
        // while an m3u one shows just the name.
        QTest::newRow("xtream without expiry") << true << xtream << true << qint64(0) << u" • No expiry"_s
                                               << u"textMuted"_s;
        QTest::newRow("m3u without expiry") << true << m3u << true << qint64(0) << QString() << u"textMuted"_s;
        QTest::newRow("no information yet") << true << xtream << false << qint64(0) << QString() << u"textMuted"_s;
        QTest::newRow("no account") << false << xtream << false << qint64(0) << u"-"_s << u"textMuted"_s;
    }
    void accountLine()
    {
        QFETCH(bool, named);
        QFETCH(int, kind);
        QFETCH(bool, hasInfo);
        QFETCH(qint64, expiryInSeconds);
        QFETCH(QString, tail);
        QFETCH(QString, colour);

        const L10nPtr l10n = lookupAppLocalizations(QLocale(QLocale::English));
        // A fixed clock, passed in as now, keeps the day counts the same whenever the test runs.
        const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        // Three cases must stay distinct: no information at all, information without an expiry,
        // and information with one. An offset of 0 means no expiry, so a data row cannot express
        // an expiry at exactly now.
        std::optional<AccountInfo> info;
        if (hasInfo)
            info = AccountInfo(u"active"_s, expiryInSeconds ? std::optional(now.addSecs(expiryInSeconds))
                                                            : std::nullopt);
        const HomeAccountLine line = HomeAccountLine::of(
            *l10n, named ? std::optional(u"Home"_s) : std::nullopt, info, ProfileKind(kind), now);
        QCOMPARE(line.colour, colour);
        if (tail == u"-"_s) {
            QCOMPARE(line.text, u"No IPTV account"_s);
        } else if (tail.isEmpty()) {
            QCOMPARE(line.text, u"Home"_s);
        } else if (tail.startsWith(u" • "_s)) {
            QCOMPARE(line.text, u"Home"_s + tail);
        } else {
            // Only the start and the end are compared; the date between them is left open, so its
            // format is not fixed here.
            QVERIFY2(line.text.startsWith(u"Home • Expires: "_s), qPrintable(line.text));
            QVERIFY2(line.text.endsWith(u" "_s + tail), qPrintable(line.text));
        }
    }

    // The first case fits (window - 64) / 5.5: 964 gives 900 / 5.5, about 163.6. By the same sum
    // 500 would give about 79.3 and 1200 about 206.5, so these two are held at the limits 84 and
    // 180.
    void sizes_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("poster");
        QTest::newRow("964") << 964.0 << 900.0 / 5.5;
        QTest::newRow("500: lower limit") << 500.0 << 84.0;
        QTest::newRow("1200: upper limit") << 1200.0 << 180.0;
    }
    void sizes()
    {
        QFETCH(double, window);
        QFETCH(double, poster);
        QCOMPARE(HomeRules::posterWidth(window), poster);
        // These three checks do not use the data columns and so repeat for each data row. The icon
        // size goes down in steps with the argument and is 0 at 500.
        QCOMPARE(HomeRules::cardMetrics(700).value(u"iconSize"_s).toDouble(), 20.0);
        QCOMPARE(HomeRules::cardMetrics(560).value(u"iconSize"_s).toDouble(), 18.0);
        QCOMPARE(HomeRules::cardMetrics(500).value(u"iconSize"_s).toDouble(), 0.0);
    }

    // Covers the singular and plural forms in English and a second language. countText() is
    // static, so no Fixture is needed.
    void counts()
    {
        const L10nPtr en = lookupAppLocalizations(QLocale(QLocale::English));
        const L10nPtr tr = lookupAppLocalizations(QLocale(QLocale::Turkish));
        QCOMPARE(HomeRows::countText(Section::movies, 1, *en), u"1 movie"_s);
        QCOMPARE(HomeRows::countText(Section::live, 2, *en), u"2 channels"_s);
        QCOMPARE(HomeRows::countText(Section::movies, 1, *tr), u"1 film"_s);
    }
};

// The .moc include below has to stay, because a Q_OBJECT class declared in a .cpp file gets its
// meta-object code from there.
ZELVO_TEST_GUILESS_MAIN(HomeRowsTest)

#include "tst_homerows.moc"
} // namespace tst_homerows
