// The browse section's state on a small hand-made catalogue: prefix
// narrowing and when it starts again from the whole list, the search's
// remembered category, a category found only by its name, the continue
// list's rules, the adult category fall-back, the favourites row, and the
// grid geometry's worked values.
#include "data/catalog/catalog.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/browse/browsecontroller.h"
#include "ui/browse/browsestate.h"
#include "ui/browse/gridgeometry.h"
#include "ui/kit/lists/scrollhintrules.h"
#include "ui/browse/searchautofocus.h"

#include <QCoroTask>
#include <QTest>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_browsestate {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// Keys take the form "movie:" plus the id, and the tests spell them out as literals such as
// movie:2. The search name is stored in lower case because queries are compared in lower case.
// Each movie gets exactly one category, which makeCatalog relies on when it files the movie under
// categoryIds.first().
std::shared_ptr<Movie> movie(qint64 id, const QString &name, const QString &cat, double rating, qint64 added)
{
    auto m = std::make_shared<Movie>();
    m->section = Section::movies;
    m->streamId = id;
    m->key = u"movie:"_s + QString::number(id);
    m->name = m->title = name;
    m->searchName = name.toLower();
    m->categoryIds = {cat};
    m->rating = rating;
    m->added = added;
    return m;
}

// Same shape as movie(), but the key is built from seriesId. Rating and added time stay at their
// defaults, so this item says nothing about sort order.
std::shared_ptr<Series> series(qint64 id, const QString &name, const QString &cat)
{
    auto s = std::make_shared<Series>();
    s->section = Section::series;
    s->seriesId = id;
    s->key = u"series:"_s + QString::number(id);
    s->name = s->title = name;
    s->searchName = name.toLower();
    s->categoryIds = {cat};
    return s;
}

// Movies: Action {Alpha, Alphabet, Beta}, Drama {Gamma}, Zeta Docs {Delta},
// and the adult category Night {Alpha Night}; one series.
CatalogPtr makeCatalog()
{
    auto c = std::make_shared<Catalog>();
    const QList<std::shared_ptr<Movie>> movies{
        movie(1, u"Alpha"_s, u"act"_s, 7, 100),      movie(2, u"Alphabet"_s, u"act"_s, 0, 300),
        movie(3, u"Beta"_s, u"act"_s, 5, 200),       movie(4, u"Gamma"_s, u"dra"_s, 9, 50),
        movie(5, u"Delta"_s, u"doc"_s, 3, 10),       movie(6, u"Alpha Night"_s, u"adl"_s, 8, 400)};
    // Each movie goes into three places that must agree: the flat list, the lookup by key and the
    // list of its category. An item missing from one of them would be found by some paths of the
    // section and not by others.
    for (const auto &m : movies) {
        c->movies.append(m);
        c->byKey.insert(m->key, m);
        c->moviesByCategory[m->categoryIds.first()].append(m);
    }
    auto cat = [](const QString &id, const QString &name, qint64 count) {
        return Category{id, name, name.toLower(), count};
    };
    // The counts are typed by hand, so a movie added to the list above needs its category's count
    // raised here too. Zeta Docs is named so that a query can match the category without matching
    // Delta, its only movie.
    c->movieCategories = {cat(u"act"_s, u"Action"_s, 3), cat(u"dra"_s, u"Drama"_s, 1),
                          cat(u"doc"_s, u"Zeta Docs"_s, 1), cat(u"adl"_s, u"Night"_s, 1)};
    // Only the movies section has an adult category; the other two get explicit empty sets.
    c->adultIds[Section::movies] = {u"adl"_s};
    c->adultIds[Section::series] = {};
    c->adultIds[Section::live] = {};
    auto s = series(9, u"Sigma"_s, u"ser"_s);
    c->series.append(s);
    c->byKey.insert(s->key, s);
    c->seriesByCategory[u"ser"_s].append(s);
    c->seriesCategories = {cat(u"ser"_s, u"Shows"_s, 1)};
    ItemList byRating = asItems(c->movies), byRecent = asItems(c->movies);
    // Ratings and added times all differ, so the unstable std::sort still gives one fixed order.
    // By added time that is Alpha Night 400, Alphabet 300, Beta 200, Alpha 100, Gamma 50, Delta
    // 10, which the "newest first" expectations below depend on.
    std::sort(byRating.begin(), byRating.end(), [](auto &a, auto &b) { return a->rating > b->rating; });
    std::sort(byRecent.begin(), byRecent.end(), [](auto &a, auto &b) { return a->added > b->added; });
    // Three orders are prepared for movies. There is none for SortMode::az, although
    // narrowingReusesTheLastResult switches to it.
    c->orders[Section::movies][SortMode::provider] = asItems(c->movies);
    c->orders[Section::movies][SortMode::rating] = byRating;
    c->orders[Section::movies][SortMode::recent] = byRecent;
    return c;
}

// Keeps the order of the items, so comparing its result checks the sorting as well as the content.
QStringList keysOf(const ItemRefs &items)
{
    QStringList keys;
    for (ItemRef item : items)
        keys.append(item->key);
    return keys;
}

// Returns null when the row is not listed, which the tests use to check that a row is absent. The
// pointer leads into the state's own rows, so look the row up again after each change instead of
// keeping it.
const BrowseRow *rowOf(const BrowseState &state, const QString &id)
{
    for (const BrowseRow &row : state.rows()) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// The services a section reads, on a fresh folder.
struct Fixture {
    // Declared first because the settings and the store take their file paths from it; members are
    // destroyed in reverse, so the folder also outlives them.
    test::SupportDir dir;
    CatalogPtr catalog = makeCatalog();
    SettingsStore settings{dir.file(u"settings.json"_s)};
    std::unique_ptr<UserStore> store = std::make_unique<UserStore>(dir.file(u"user_a.json"_s));
    // Declared before the lock, which is given its address, so the storage is still there when the
    // lock is destroyed.
    MemorySecureStorage secrets;
    AdultLock lock;

    Fixture()
    {
        // The store is read before any section can ask for it. The hooks capture this, so a
        // Fixture must stay where it was built and not be copied or moved.
        QCoro::waitFor(store->load());
        lock.setStorage(&secrets);
        AdultLockHooks hooks;
        hooks.settings = [this] { return &settings; };
        hooks.catalog = [this] { return catalog; };
        lock.setHooks(hooks);
        // The watch filter is kept outside the fixture, so a choice left by one case could narrow
        // the lists of the next.
        watchFilterSession().clear();
    }
    ~Fixture() { store->dispose(); }

    // Turns adult content on and then sets a PIN, after which the lock guards it. A failing
    // QVERIFY here returns only from this helper; the calling test goes on, already marked as
    // failed.
    void lockAdult()
    {
        settings.setShowAdult(true);
        QCoro::waitFor(lock.setPin(u"1234"_s));
        QVERIFY(lock.guarding());
    }

    // Each input is a function that reads the fixture when called, so a test can change settings,
    // store or lock after building the state. The fixture must outlive whatever uses these inputs.
    // Language preferences are left at their defaults and no item gets a language match.
    BrowseInputs inputs()
    {
        BrowseInputs in;
        in.catalog = [this] { return catalog; };
        in.userStore = [this] { return store.get(); };
        in.settings = [this] { return &settings; };
        in.adult = [this] { return &lock; };
        in.langPrefs = [] { return LangPrefs(); };
        in.langMatch = [](const CatalogItem &) { return std::optional<LangMatch>(); };
        return in;
    }

    // Builds a loaded and computed Movies section. The lock is set before the first recompute, so
    // by default the adult movie is out from the start; pass false to begin without a PIN.
    std::unique_ptr<BrowseState> movies(bool adultLocked = true)
    {
        if (adultLocked)
            lockAdult();
        auto state = std::make_unique<BrowseState>(Section::movies, inputs());
        state->load();
        state->recompute();
        return state;
    }
};

} // namespace

class TestBrowseState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // lastScanCount() tells how many items the latest pass looked at, which shows whether it
    // started from the previous result or from the whole list.
    void narrowingReusesTheLastResult()
    {
        Fixture f;
        auto state = f.movies();
        state->selectCat(BrowseState::kAll);
        const qint64 visible = state->items().size();
        QCOMPARE(visible, 5); // the adult movie is locked away

        state->setQuery(u"a"_s);
        QCOMPARE(state->lastScanCount(), visible);
        const qint64 firstResult = state->items().size();
        // All five visible names contain an "a", so this query drops nothing, and the next one has
        // five items to scan.
        QCOMPARE(firstResult, 5);
        state->setQuery(u"al"_s);
        QCOMPARE(state->lastScanCount(), firstResult);
        QCOMPARE(keysOf(state->items()), (QStringList{u"movie:2"_s, u"movie:1"_s})); // newest first
        state->setQuery(u"alp"_s);
        QCOMPARE(state->lastScanCount(), 2);

        // A sort change starts again from the whole list; so does a shorter query.
        state->setSort(SortMode::az);
        // The query is still "alp" here; only the order changed, yet all five items are scanned
        // again.
        QCOMPARE(state->lastScanCount(), visible);
        state->setQuery(u"alph"_s);
        QCOMPARE(state->lastScanCount(), 2);
        // The result for "alph" may lack items that match "al", so a shorter query cannot be
        // answered from it.
        state->setQuery(u"al"_s);
        QCOMPARE(state->lastScanCount(), visible);
        // The query is normalised: blanks around it and letter case do not count.
        QVERIFY(!state->setQuery(u"  AL "_s));
    }

    void searchRemembersTheCategory()
    {
        Fixture f;
        auto state = f.movies();
        state->selectCat(u"act"_s);
        QCOMPARE(state->rows().first().englishName(), u"All"_s);

        state->setQuery(u"a"_s);
        QCOMPARE(state->cat(), BrowseState::kAll);
        QCOMPARE(state->rows().first().englishName(), u"All Results"_s);
        state->selectCat(u"dra"_s); // picked during the search, dropped at its end
        // Gamma also contains the "a" being searched for, so it stays in the list when its
        // category is picked.
        QCOMPARE(keysOf(state->items()), (QStringList{u"movie:4"_s}));

        state->setQuery(QString());
        QCOMPARE(state->cat(), u"act"_s);
        QCOMPARE(keysOf(state->items()), (QStringList{u"movie:2"_s, u"movie:3"_s, u"movie:1"_s}));
        QCOMPARE(state->rows().first().englishName(), u"All"_s);
    }

    // "zeta" occurs in the category name Zeta Docs but in no movie name. The row is listed with
    // its full count of 1, while the list behind it is empty because Delta does not match.
    void categoryFoundByItsNameKeepsItsFullCount()
    {
        Fixture f;
        auto state = f.movies();
        state->setQuery(u"zeta"_s);
        const BrowseRow *docs = rowOf(*state, u"doc"_s);
        QVERIFY(docs);
        QCOMPARE(docs->count, 1);
        QVERIFY(!rowOf(*state, u"act"_s)); // no match by item or name
        QVERIFY(!rowOf(*state, BrowseState::kCont));
        state->selectCat(u"doc"_s);
        QVERIFY(state->items().isEmpty());

        // The controller sits on the same inputs and must turn this empty list into a message
        // whose action clears the search.
        BrowseController controller(Section::movies, f.inputs());
        controller.setQuery(u"zeta"_s);
        controller.selectCat(u"doc"_s);
        QCOMPARE(controller.emptyState().value(u"title"_s).toString(), u"No results found"_s);
        QCOMPARE(controller.emptyState().value(u"action"_s).toString(), u"clear"_s);
    }

    void favouritesRow()
    {
        Fixture f;
        auto state = f.movies();
        QVERIFY(rowOf(*state, BrowseState::kFav));
        QCOMPARE(rowOf(*state, BrowseState::kFav)->count, 0);
        state->setQuery(u"beta"_s);
        QVERIFY(!rowOf(*state, BrowseState::kFav)); // absent at 0 while filtering
        f.store->toggleFavorite(u"movie:3"_s);
        f.store->toggleFavorite(u"movie:6"_s); // adult: locked away, not counted
        // The state is recomputed by hand after the store changes. Of the two favourites only Beta
        // counts, both under the query "beta" and after it is cleared, since Alpha Night is locked
        // away.
        state->recompute();
        QCOMPARE(rowOf(*state, BrowseState::kFav)->count, 1);
        state->setQuery(QString());
        QCOMPARE(rowOf(*state, BrowseState::kFav)->count, 1);
    }

    void continueList()
    {
        Fixture f;
        auto state = f.movies(false);
        f.settings.setShowAdult(true);
        UserStore &store = *f.store;
        // Together with the next line this fixes the limit: 15000 is still out and 15001 is in.
        store.saveProgress(u"movie:1"_s, 15000, 6'000'000);     // not far enough in
        store.saveProgress(u"movie:2"_s, 15001, 6'000'000);     // resumable
        store.saveProgress(u"movie:3"_s, 5'950'000, 6'000'000); // finished
        store.saveProgress(u"movie:6"_s, 60000, 6'000'000);     // adult
        // Besides the four with progress, the recents hold movie:5, which was never started, a
        // series, and movie:77, which the catalogue does not have. None of these three may appear
        // in the Movies list.
        for (const QString &key : {u"movie:1"_s, u"movie:2"_s, u"movie:3"_s, u"movie:5"_s, u"movie:6"_s,
                                   u"series:9"_s, u"movie:77"_s})
            store.addRecent(RecentEntry{key, 0, std::nullopt, std::nullopt});

        QCOMPARE(keysOf(state->continueItems(*f.catalog)), (QStringList{u"movie:2"_s}));
        // The series is listed on its recent entry alone, without any saved progress, unlike a
        // movie.
        BrowseState shows(Section::series, f.inputs());
        QCOMPARE(keysOf(shows.continueItems(*f.catalog)), (QStringList{u"series:9"_s}));

        // The adult movie is out while hideAdultWatched is on, even unlocked.
        QVERIFY(!f.lock.guarding());
        f.settings.setHideAdultWatched(false);
        // Movie:6 was added to the recents after movie:2, so it comes first.
        QCOMPARE(keysOf(state->continueItems(*f.catalog)), (QStringList{u"movie:6"_s, u"movie:2"_s}));
        state->selectCat(BrowseState::kCont);
        QCOMPARE(rowOf(*state, BrowseState::kCont)->englishName(), u"Continue Watching"_s);
        QCOMPARE(rowOf(*state, BrowseState::kCont)->count, 2);
    }

    void adultCategoryFallsBackToAll()
    {
        Fixture f;
        auto state = f.movies(false);
        f.settings.setShowAdult(true);
        // Adult content was turned on after the first recompute, so picking the category has to
        // bring the items up to date by itself.
        state->selectCat(u"adl"_s);
        QCOMPARE(keysOf(state->items()), (QStringList{u"movie:6"_s}));
        f.lockAdult();
        QVERIFY(f.lock.guardsCategory(Section::movies, u"adl"_s));
        state->recompute();
        QCOMPARE(state->cat(), BrowseState::kAll);
        // The adult category stays listed with its count: picking it asks for the PIN.
        QCOMPARE(rowOf(*state, u"adl"_s)->count, 1);
        QCOMPARE(state->items().size(), 5);
    }

    // The expected sizes follow from 20 off the width and a gap of 8 between tiles: for 1100 and 5
    // columns, (1080 - 4 * 8) / 5 = 209.6. Posters are 1.5 times as high as wide, here 314.4. Live
    // tiles range from 0.62 to 0.95 of their width, giving 129.95 in the short view and 199.12 in
    // the tall one.
    void gridGeometry_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tileWidth");
        QTest::addColumn<double>("tileHeight");
        QTest::newRow("1100x800") << 1100.0 << 800.0 << 0 << false << 5 << 209.6 << 314.4;
        // A lower view gets more columns, so that the posters become smaller: 7 columns give (1080
        // - 48) / 7 = 147.43.
        QTest::newRow("1100x500") << 1100.0 << 500.0 << 0 << false << 7 << 147.43 << 221.14;
        QTest::newRow("live 1100x800") << 1100.0 << 800.0 << 0 << true << 5 << 209.6 << 199.12;
        QTest::newRow("usable 1000") << 1020.0 << 2000.0 << 0 << false << 5 << 193.6 << 290.4;
        QTest::newRow("usable 2200") << 2220.0 << 2000.0 << 0 << false << 10 << 212.8 << 319.2;
        // A column setting above 10 is capped. The floor of 120 belongs to the automatic count
        // (setting 0), so a chosen count may go below it, here to 100.8.
        QTest::newRow("12 is 10") << 1100.0 << 800.0 << 12 << false << 10 << 100.8 << 151.2;
        // A chosen count ignores the height: these posters are 532 high in a view of 300.
        QTest::newRow("3 fixed") << 1100.0 << 300.0 << 3 << false << 3 << 354.67 << 532.0;
        QTest::newRow("live tall") << 1100.0 << 3000.0 << 0 << true << 5 << 209.6 << 199.12;
        QTest::newRow("live short") << 1100.0 << 100.0 << 0 << true << 5 << 209.6 << 129.95;
        // Never below 120 wide, even when the posters still do not fit.
        QTest::newRow("flat") << 1100.0 << 60.0 << 0 << false << 8 << 128.0 << 192.0;
    }

    void gridGeometry()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, setting);
        QFETCH(bool, live);
        const GridGeometry g = GridGeometry::of(width, height, setting, live);
        QTEST(g.columns, "columns");
        QFETCH(double, tileWidth);
        QFETCH(double, tileHeight);
        // The table holds values rounded to two decimals, hence the tolerance.
        QVERIFY2(qAbs(g.tileWidth - tileWidth) < 0.01, qPrintable(QString::number(g.tileWidth)));
        QVERIFY2(qAbs(g.tileHeight - tileHeight) < 0.01, qPrintable(QString::number(g.tileHeight)));
    }

    void autofocusOncePerRun()
    {
        SearchAutofocus::resetForTest();
        // Each condition alone keeps the chance for later.
        QVERIFY(!SearchAutofocus::claim(false, true, 0, true, false));
        QVERIFY(!SearchAutofocus::claim(true, false, 0, true, false)); // the list not there yet
        QVERIFY(!SearchAutofocus::claim(true, true, 1, true, false));
        QVERIFY(!SearchAutofocus::claim(true, true, 0, false, false));
        QVERIFY(!SearchAutofocus::claim(true, true, 0, true, true));
        // Succeeds only because the five refusals above did not use up the chance. The same call
        // right after it is refused, since the chance is now spent.
        QVERIFY(SearchAutofocus::claim(true, true, 0, true, false));
        QVERIFY(!SearchAutofocus::claim(true, true, 0, true, false));
        SearchAutofocus::resetForTest();
    }

    void scrollHint_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<double>("shrink");
        // Six rows of 52 end at 312, and a seventh starts at partTop and crosses the viewport's
        // edge at 360. With 46.8 of it showing, cutting at its middle takes 46.8 - 26 = 20.8 off
        // the view.
        auto rows = [](double partTop) {
            QVariantList list;
            for (int i = 0; i < 6; ++i)
                list.append(QVariantMap{{"top", i * 52.0}, {"height", 52.0}});
            list.append(QVariantMap{{"top", partTop}, {"height", 52.0}});
            return list;
        };
        const double viewport = 360;
        // The first row across the edge shows 90 %, 50 % or 10 % of itself.
        QTest::newRow("90 % cut in its middle") << rows(viewport - 46.8) << 46.8 - 26.0;
        QTest::newRow("50 % left alone") << rows(viewport - 26) << 0.0;
        // Only 5.2 of the last row shows, so the cut moves to the middle of the row before, at 260
        // + 26 = 286, and the shrink is 360 - 286 = 74.
        QTest::newRow("10 % cuts the row before") << rows(viewport - 5.2) << (viewport - (5 * 52.0 + 26));
        QTest::newRow("everything fits") << QVariantList{QVariantMap{{"top", 0.0}, {"height", 52.0}}} << 0.0;
    }

    void scrollHint()
    {
        QFETCH(QVariantList, rows);
        QFETCH(double, shrink);
        // The 360 must stay equal to the viewport used in scrollHint_data(), from which the
        // expected values are worked out.
        QVERIFY(qAbs(ScrollHintRules::cutShrink(rows, 360) - shrink) < 0.01);
        // A list whose only hidden part is its own end padding shows no band;
        // a short list does not peek.
        QVERIFY(!ScrollHintRules::shows(16, 0, 16));
        QVERIFY(ScrollHintRules::shows(18, 0, 16));
        QCOMPARE(ScrollHintRules::peekTarget(20), 20.0);
        QCOMPARE(ScrollHintRules::peekTarget(6), 0.0);
        // The peek follows the hidden length, as with 20 above, but stops at 40.
        QCOMPARE(ScrollHintRules::peekTarget(300), 40.0);
    }
};

ZELVO_TEST_MAIN(TestBrowseState)

#include "tst_browsestate.moc"
} // namespace tst_browsestate
