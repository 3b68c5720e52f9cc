// The side list's data on a small catalogue with adult categories: which
// categories a section offers, the one a list opens on, the rows of a
// category or a search, the queue a movie pick carries; the resume
// threshold and which episode of a series resumes. The adult lock is the
// process-wide one, its PIN kept in the session's keyring.
#include "data/catalog/catalogbuild.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "player/screens/sidelistrules.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_sidelistrules {

using namespace zelvo;

namespace {

// "10", "1" and "8" are adult categories by their names; "12" is empty.
const ListTexts kLists{
    .liveCategories = R"([{"category_id": "10", "category_name": "XXX Channels"},
                          {"category_id": "11", "category_name": "News"},
                          {"category_id": "12", "category_name": "Radio"}])",
    .vodCategories = R"([{"category_id": "1", "category_name": "18+ Movies"},
                         {"category_id": "2", "category_name": "Action"},
                         {"category_id": "3", "category_name": "Drama"}])",
    .seriesCategories = R"([{"category_id": "7", "category_name": "Crime"},
                            {"category_id": "8", "category_name": "Erotik"}])",
    .liveStreams = R"([{"stream_id": 51, "name": "Sky News", "category_id": "11"},
                       {"stream_id": 50, "name": "Hot Club", "category_id": "10"},
                       {"stream_id": 53, "name": "Sports Night", "category_id": "11"},
                       {"stream_id": 52, "name": "Night Adult", "category_id": "10"}])",
    .vodStreams = R"([{"stream_id": 1, "name": "Ordinary", "category_id": "2"},
                      {"stream_id": 2, "name": "Hidden", "category_id": "1"},
                      {"stream_id": 3, "name": "Another", "category_id": "3"}])",
    .series = R"([{"series_id": 4, "name": "Show", "category_id": "7"},
                  {"series_id": 5, "name": "Night Show", "category_id": "8"}])",
};

// The digits themselves do not matter to these tests: whether a PIN is set is what switches the
// guard.
const QString kPin = QStringLiteral("4321");

// The adult view is applied while the catalogue is still a local value, before it is shared. It
// moves the adult categories to the end, so live reads 11, 12, 10 though the list above starts
// with 10, while the items keep the order of the lists.
CatalogPtr buildFixture()
{
    Catalog catalog = buildCatalog(kLists, QDateTime::fromSecsSinceEpoch(5), false);
    applyAdultView(catalog, true);
    return std::make_shared<Catalog>(std::move(catalog));
}

// Keeps the order, so comparing the result checks the sequence of the categories as well as their
// presence.
QStringList ids(const QList<SideCategory> &categories)
{
    QStringList out;
    for (const SideCategory &category : categories)
        out << category.id;
    return out;
}

// Item names are unique across the three sections of the fixture, so a list of names identifies
// its items and keyOf() can turn a name back into one key.
QStringList names(const ItemList &items)
{
    QStringList out;
    for (const ItemPtr &item : items)
        out << item->name;
    return out;
}

// Season 1 throughout; fields not set here keep their defaults.
Episode episode(const QString &id, int number)
{
    Episode e;
    e.id = id;
    e.season = 1;
    e.number = number;
    return e;
}

// List order is what "later" means in the series rows. Each id ends in its episode number, which
// seriesTarget() relies on when it sets the pointer.
QList<Episode> fourEpisodes()
{
    return {episode(QStringLiteral("e1"), 1), episode(QStringLiteral("e2"), 2), episode(QStringLiteral("e3"), 3),
            episode(QStringLiteral("e4"), 4)};
}

// Saving this as both position and duration marks an episode as watched; 600000 is a quarter of it
// and stands for one left in the middle.
constexpr qint64 kLength = 2400000; // 40 min

} // namespace

// The catalogue, the settings and the lock's hooks are set up once, while each data row gets an
// empty user store. The lock's state carries over from row to row, so a test whose result depends
// on it calls lockWith() before asking a rule; the rules take no lock argument and read the
// process-wide one.
class SideListRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        _catalog = buildFixture();
        _settings = std::make_unique<SettingsStore>(_dir.file(QStringLiteral("settings.json")));
        QCoro::waitFor(_settings->load());
        // A PIN alone does not guard anything here: lockWith(true) counts on this setting being
        // on.
        _settings->setShowAdult(true);
        AdultLockHooks hooks;
        // The hooks capture this object and read its members when called, so they give the current
        // settings and catalogue. They must not be used once the object is gone.
        hooks.settings = [this] { return _settings.get(); };
        hooks.catalog = [this] { return _catalog; };
        AdultLock::instance().setHooks(std::move(hooks));
    }
    void cleanupTestCase()
    {
        // The PIN goes first, while the lock still has its hooks: it lives in the keyring and
        // would outlast the process-wide object. The reset then drops the hooks that point into
        // this test.
        lockWith(false);
        AdultLock::resetInstanceForTest();
    }
    void init()
    {
        // A new file number for each row keeps load() from reading back the favourites or progress
        // of an earlier one.
        _store = std::make_unique<UserStore>(_dir.file(QStringLiteral("user_%1.json").arg(++_n)));
        QCoro::waitFor(_store->load());
    }
    void cleanup()
    {
        _store->dispose();
        _store.reset();
    }

    // "fav" entries are keys, or names of catalogue items turned into their keys.
    void categories_data()
    {
        QTest::addColumn<Section>("section");
        QTest::addColumn<QStringList>("favorites");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("offered");
        // The catalogue lists adult categories last; they stay listed.
        const QStringList live{"__all", "11", "12", "10"};
        // Favourites come right after "__all" and before the catalogue's own categories.
        const QStringList liveWithFav{"__all", "__fav", "11", "12", "10"};
        QTest::newRow("no favourites") << Section::live << QStringList{} << false << live;
        QTest::newRow("a shown channel") << Section::live << QStringList{"Sky News"} << true << liveWithFav;
        // Hot Club sits in adult category 10. While locked it does not count as a favourite to
        // show, so "__fav" is missing, yet category 10 itself is still listed.
        QTest::newRow("only a guarded channel") << Section::live << QStringList{"Hot Club"} << true << live;
        QTest::newRow("a guarded channel, unlocked") << Section::live << QStringList{"Hot Club"} << false
                                                     << liveWithFav;
        // Favourites whose items no longer exist would open an empty list, so they do not bring up
        // the entry.
        QTest::newRow("a key gone from the catalogue")
            << Section::live << QStringList{"live:gone", "movie:99"} << false << live;
        QTest::newRow("another section's favourite") << Section::live << QStringList{"Ordinary", "Show"} << false
                                                     << live;
        // One favourite that can be shown is enough, wherever it stands: the guarded and the
        // missing key before it must not end the search.
        QTest::newRow("guarded and gone, then a shown one")
            << Section::movies << QStringList{"Hidden", "movie:99", "Another"} << true
            << QStringList{"__all", "__fav", "2", "3", "1"};
        QTest::newRow("series, guarded only") << Section::series << QStringList{"Night Show"} << true
                                              << QStringList{"__all", "7", "8"};
    }
    void categories()
    {
        QFETCH(Section, section);
        QFETCH(QStringList, favorites);
        QFETCH(bool, locked);
        QFETCH(QStringList, offered);
        // toggleFavorite() would take a favourite away again if a row named it twice; the store
        // starts empty, so each name once means set.
        for (const QString &favorite : favorites)
            _store->toggleFavorite(keyOf(favorite));
        lockWith(locked);
        const QList<SideCategory> categories = sideCategories(*_catalog, section, _store.get());
        QCOMPARE(ids(categories), offered);
        QCOMPARE(categories.first().label, QStringLiteral("All"));
        if (offered.contains(QStringLiteral("__fav")))
            QCOMPARE(categories.at(1).label, QStringLiteral("Favorites"));
        // The last category is an adult one in all three sections, so this also shows that its
        // name is given unchanged while locked.
        QCOMPARE(categories.last().label, _catalog->categories(section).last().name);
        // Without user data there are no favourites to offer.
        QVERIFY(!ids(sideCategories(*_catalog, section, nullptr)).contains(QStringLiteral("__fav")));
    }

    // "playing" is a catalogue item's name, or "movie in a,b" for a movie
    // whose category ids are a and b.
    void defaultCategory_data()
    {
        QTest::addColumn<Section>("section");
        QTest::addColumn<QString>("playing");
        QTest::addColumn<QString>("lastLive");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("opens");
        // The playing movie's category decides in its own section, with no stored category needed.
        QTest::newRow("movie's own category") << Section::movies << "Ordinary" << "" << false << "2";
        QTest::newRow("movie's first category that exists") << Section::movies << "movie in 99,3,2" << "" << false
                                                            << "3";
        // With neither 98 nor 99 in the catalogue there is nothing to open on but the full list.
        QTest::newRow("movie's categories all gone") << Section::movies << "movie in 98,99" << "" << false
                                                     << "__all";
        // A playing item counts only in its own section, and the stored live category 11 means
        // nothing to the movies.
        QTest::newRow("movies tab while a channel plays") << Section::movies << "Sky News" << "11" << false
                                                          << "__all";
        QTest::newRow("series tab, nothing playing") << Section::series << "" << "11" << false << "__all";
        QTest::newRow("live tab, the last live category") << Section::live << "Ordinary" << "11" << false << "11";
        // Category 12 has no channels but exists, and that is enough. The lock is on and makes no
        // difference, as the category is not an adult one.
        QTest::newRow("live tab, an empty last category") << Section::live << "" << "12" << true << "12";
        QTest::newRow("live tab, no last category") << Section::live << "Ordinary" << "" << false << "__all";
        QTest::newRow("live tab, last category gone") << Section::live << "Ordinary" << "77" << false << "__all";
        // The same stored category opens when unlocked, as a row below shows; while guarded the
        // list must not open on adult channels by itself.
        QTest::newRow("live tab, last category guarded") << Section::live << "Ordinary" << "10" << true
                                                         << "__all";
        QTest::newRow("live tab, adult last category, unlocked") << Section::live << "" << "10" << false << "10";
        // The playing channel's category 11 wins over the stored 12.
        QTest::newRow("live tab while a channel plays") << Section::live << "Sky News" << "12" << false << "11";
    }
    void defaultCategory()
    {
        QFETCH(Section, section);
        QFETCH(QString, playing);
        QFETCH(QString, lastLive);
        QFETCH(bool, locked);
        QFETCH(QString, opens);
        // Stays null when the row names nothing, which is how the rule is told that nothing is
        // playing.
        ItemPtr current;
        if (playing.startsWith(QStringLiteral("movie in "))) {
            auto movie = std::make_shared<Movie>();
            movie->section = Section::movies;
            movie->key = QStringLiteral("movie:77");
            movie->streamId = 77;
            // "movie in " is 9 characters long, so "movie in 99,3,2" gives 99, 3 and 2 in that
            // order. The movie is not in the catalogue: the rule has to work from the ids the item
            // carries.
            movie->categoryIds = playing.mid(9).split(QLatin1Char(','));
            current = movie;
        } else if (!playing.isEmpty()) {
            current = _catalog->item(keyOf(playing));
            // keyOf() hands back a misspelt name unchanged; this check stops such a row instead of
            // letting a null item pass for nothing playing.
            QVERIFY(current);
        }
        if (!lastLive.isEmpty())
            _store->setLastCategory(QStringLiteral("live"), lastLive);
        // A movie category stored for the movies' browse screen plays no part.
        _store->setLastCategory(QStringLiteral("movie"), QStringLiteral("1"));
        lockWith(locked);
        QCOMPARE(sideDefaultCategory(*_catalog, section, current, _store.get()), opens);
        // The stored live category is out of reach without a user store, so the live tab falls
        // back to the full list too.
        if (!current)
            QCOMPARE(sideDefaultCategory(*_catalog, section, current, nullptr), QStringLiteral("__all"));
    }

    void items_data()
    {
        // Three favourites are set for every row, one of them guarded and one from another
        // section. A query is trimmed and matched without regard to case anywhere in the name:
        // "night" finds both Sports Night and Night Adult.
        QTest::addColumn<Section>("section");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("query");
        QTest::addColumn<SortMode>("sort");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("shown");
        // Provider order is the order of the lists in the fixture, with adult and other channels
        // mixed; only the categories are regrouped.
        const SortMode provider = SortMode::provider;
        QTest::newRow("all, locked") << Section::live << "__all" << "" << provider << true
                                     << QStringList{"Sky News", "Sports Night"};
        QTest::newRow("all, unlocked") << Section::live << "__all" << "" << provider << false
                                       << QStringList{"Sky News", "Hot Club", "Sports Night", "Night Adult"};
        QTest::newRow("all by name") << Section::live << "__all" << "" << SortMode::az << false
                                     << QStringList{"Hot Club", "Night Adult", "Sky News", "Sports Night"};
        QTest::newRow("a category") << Section::live << "11" << "" << provider << true
                                    << QStringList{"Sky News", "Sports Night"};
        QTest::newRow("an empty category") << Section::live << "12" << "" << provider << false << QStringList{};
        // Inside an adult category its items show, though locked...
        QTest::newRow("adult category, locked") << Section::live << "10" << "" << provider << true
                                                << QStringList{"Hot Club", "Night Adult"};
        QTest::newRow("adult movies, locked") << Section::movies << "1" << "" << provider << true
                                              << QStringList{"Hidden"};
        // ...but a search from there is filtered again.
        QTest::newRow("search from an adult category, locked") << Section::live << "10" << "night" << provider
                                                               << true << QStringList{"Sports Night"};
        QTest::newRow("search from an adult category, unlocked")
            << Section::live << "10" << "night" << provider << false << QStringList{"Sports Night", "Night Adult"};
        // A search covers the whole section, whatever the category.
        QTest::newRow("search ignores the category") << Section::live << "11" << "  HOT club " << provider
                                                     << false << QStringList{"Hot Club"};
        // Sky News is not a favourite but is found, since a search leaves the chosen category
        // aside.
        QTest::newRow("search ignores favourites") << Section::live << "__fav" << "sky" << provider << false
                                                   << QStringList{"Sky News"};
        QTest::newRow("search of blanks lists the category") << Section::live << "11" << "   " << provider
                                                              << false << QStringList{"Sky News", "Sports Night"};
        // Favourites are filtered like the full list: unlike an adult category opened directly,
        // they do not show Hot Club while locked.
        QTest::newRow("favourites, locked") << Section::live << "__fav" << "" << provider << true
                                            << QStringList{"Sports Night"};
        // The rows follow the sort mode and not the order of marking: Sports Night was marked
        // first but comes second.
        QTest::newRow("favourites, unlocked") << Section::live << "__fav" << "" << provider << false
                                              << QStringList{"Hot Club", "Sports Night"};
        QTest::newRow("favourites of another section") << Section::movies << "__fav" << "" << provider << false
                                                       << QStringList{"Another"};
    }
    void items()
    {
        QFETCH(Section, section);
        QFETCH(QString, category);
        QFETCH(QString, query);
        QFETCH(SortMode, sort);
        QFETCH(bool, locked);
        QFETCH(QStringList, shown);
        for (const char *favorite : {"Sports Night", "Hot Club", "Another"})
            _store->toggleFavorite(keyOf(favorite));
        // The lock must be set before the rule runs, as the same arguments give different rows
        // under it.
        lockWith(locked);
        const ItemList before = _catalog->orderedItems(section, sort);
        QCOMPARE(names(sideItems(*_catalog, section, category, _store.get(), query, sort)), shown);
        // Filtering must work on a list of its own: the catalogue's ordered list has to be the
        // same after the call.
        QCOMPARE(_catalog->orderedItems(section, sort), before);
        // Without a user store there are no favourites to list. Rows with a query are left out
        // because a search ignores the category and still finds items.
        if (category == QLatin1String("__fav") && query.isEmpty())
            QVERIFY(sideItems(*_catalog, section, category, nullptr, query, sort).isEmpty());
    }

    // The queue holds the list's unguarded movies, at the picked one.
    void movieQueue_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("queue"); // empty: none
        QTest::addColumn<int>("index");
        const QStringList three{"Hidden", "Ordinary", "Another"};
        QTest::newRow("unlocked") << three << "Another" << false << three << 2;
        // The guarded movie drops out ahead of the pick, so the index moves from 2 to 1; it counts
        // within the queue, not within the rows shown.
        QTest::newRow("locked") << three << "Another" << true << QStringList{"Ordinary", "Another"} << 1;
        QTest::newRow("not in the list") << QStringList{"Ordinary"} << "Another" << false << QStringList{} << -1;
        // The pick itself is guarded, so there is no place in the queue to start from and no queue
        // is made. The index -1 is only a filler, as the test returns before comparing it.
        QTest::newRow("guarded pick while locked") << three << "Hidden" << true << QStringList{} << -1;
        // The series is removed as well, which again moves the pick from row 2 to index 1.
        QTest::newRow("series rows stay out") << QStringList{"Show", "Ordinary", "Another"} << "Another" << false
                                              << QStringList{"Ordinary", "Another"} << 1;
    }
    void movieQueue()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, picked);
        QFETCH(bool, locked);
        QFETCH(QStringList, queue);
        QFETCH(int, index);
        ItemList list;
        for (const QString &name : rows)
            list.append(_catalog->item(keyOf(name)));
        // A series name in the picked column would fail the cast and be caught by the check below.
        const auto movie = std::dynamic_pointer_cast<const Movie>(_catalog->item(keyOf(picked)));
        QVERIFY(movie);
        lockWith(locked);
        const PlayerPick pick = moviePick(movie, _store.get(), list);
        // The pick carries the movie even when no queue comes with it, so playback does not depend
        // on the list.
        QVERIFY(pick.item == movie);
        QVERIFY(!pick.episode && pick.episodes.isEmpty() && pick.channels.isEmpty());
        QCOMPARE(pick.queue.has_value(), !queue.isEmpty());
        // Rows without a queue end here; the entries and the index exist only with one.
        if (!pick.queue)
            return;
        QStringList queued;
        for (const VodQueueItem &entry : pick.queue->items)
            queued << entry.item->name;
        QCOMPARE(queued, queue);
        QCOMPARE(pick.queue->index, index);
    }

    // A saved position resumes only past the opening (15 s, less on a title
    // under 5 min) and while not finished.
    void resumeThreshold_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("start");
        // The limit itself still counts as the opening: 15,000 ms starts from 0, one millisecond
        // more resumes.
        QTest::newRow("15,000 ms") << qint64(15000) << qint64(kLength) << qint64(0);
        QTest::newRow("15,001 ms") << qint64(15001) << qint64(kLength) << qint64(15001);
        // 2,400,000 - 90,000 = 2,310,000 ms counts as finished, so the movie starts from the
        // beginning.
        QTest::newRow("90 s before the end") << kLength - 90000 << kLength << qint64(0);
        // 190,000 of 200,000 ms is exactly 95 %, which already counts as finished.
        QTest::newRow("95 % of a short title") << qint64(190000) << qint64(200000) << qint64(0);
        QTest::newRow("middle") << qint64(1200000) << kLength << qint64(1200000);
        // 12 s is less than the usual 15 s and only 48 s are left, yet the position is kept:
        // neither fixed limit may be applied as it is to so short a title.
        QTest::newRow("60 s title left at 12 s") << qint64(12000) << qint64(60000) << qint64(12000);
        QTest::newRow("60 s title at 58 s") << qint64(58000) << qint64(60000) << qint64(0);
    }
    void resumeThreshold()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(qint64, start);
        // Saved under the key the movie below also carries; the match of the two is what lets
        // moviePick() find the position.
        _store->saveProgress(QStringLiteral("movie:7"), position, duration);
        QCOMPARE(resumeStart(_store.get(), QStringLiteral("movie:7")).count(), start);
        auto movie = std::make_shared<Movie>();
        movie->key = QStringLiteral("movie:7");
        movie->streamId = 7;
        // The pick must apply the same threshold as resumeStart(); the empty list only means there
        // is no queue.
        QCOMPARE(moviePick(movie, _store.get(), {}).start.count(), start);
        // The episode shares the number 7 with the movie but has no saved position of its own, so
        // it starts at 0.
        QCOMPARE(episodePick(movie, episode(QStringLiteral("7"), 1), {}, _store.get()).start.count(), 0);
    }

    // Which episode a series resumes: "p" pointer episode, "w" watched
    // episodes, "m" an episode left in its middle.
    void seriesTarget_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QStringList>("watched");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("target"); // "" none
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QString>("resume"); // seriesResume
        // "target" is what seriesResumeTarget() gives and may be none; "resume" is what
        // seriesResume() gives, which falls back to the first episode. The two differ only in the
        // last two rows.
        const QStringList none;
        // An unfinished episode under the pointer is continued at its saved 600,000 ms.
        QTest::newRow("pointer in the middle of e2") << "e2" << none << "e2" << "e2" << qint64(600000) << "e2";
        QTest::newRow("pointer on watched e3, e4 not") << "e3" << QStringList{"e1", "e2", "e3"} << "" << "e4"
                                                      << qint64(0) << "e4";
        // The step forward passes over e3, already watched, to the first later episode that is
        // not.
        QTest::newRow("pointer on watched e2, e3 watched, e4 not")
            << "e2" << QStringList{"e2", "e3"} << "" << "e4" << qint64(0) << "e4";
        // With nothing unwatched after the pointer, the episode right after it is offered again
        // from its start.
        QTest::newRow("pointer on watched e2, all later watched")
            << "e2" << QStringList{"e2", "e3", "e4"} << "" << "e3" << qint64(0) << "e3";
        // There is no episode after e4, so the pointer's own one is given, from 0 because it was
        // finished.
        QTest::newRow("pointer on the watched last") << "e4" << QStringList{"e1", "e2", "e3", "e4"} << "" << "e4"
                                                    << qint64(0) << "e4";
        QTest::newRow("pointer on unwatched e3") << "e3" << none << "" << "e3" << qint64(0) << "e3";
        // A pointer to an episode that is gone is treated as no pointer: the watched e1 leads to
        // e2.
        QTest::newRow("pointer not in the list") << "x9" << QStringList{"e1"} << "" << "e2" << qint64(0) << "e2";
        QTest::newRow("no pointer, e1 e2 watched") << "" << QStringList{"e1", "e2"} << "" << "e3" << qint64(0)
                                                   << "e3";
        QTest::newRow("no pointer, nothing watched") << "" << none << "" << "" << qint64(0) << "e1";
        // Without a pointer there is nothing to continue once all four are watched; with one on
        // the last episode, as above, e4 is given.
        QTest::newRow("no pointer, all watched") << "" << QStringList{"e1", "e2", "e3", "e4"} << "" << ""
                                                 << qint64(0) << "e1";
    }
    void seriesTarget()
    {
        QFETCH(QString, pointer);
        QFETCH(QStringList, watched);
        QFETCH(QString, middle);
        QFETCH(QString, target);
        QFETCH(qint64, start);
        QFETCH(QString, resume);
        // The store takes this key for progress but the bare number 5 for the pointer; both must
        // name the same series.
        const QString series = QStringLiteral("series:5");
        for (const QString &id : watched)
            _store->saveEpisodeProgress(series, id, kLength, kLength);
        if (!middle.isEmpty())
            _store->saveEpisodeProgress(series, middle, 600000, kLength);
        // The number comes from the id: "e2" gives 2 and "x9" gives 9, an episode the list does
        // not have.
        if (!pointer.isEmpty())
            _store->setSeriesPointer(5, pointer, 1, pointer.mid(1).toInt());
        const std::optional<EpisodeStart> got = seriesResumeTarget(fourEpisodes(), _store.get(), 5);
        // No target turns into a null string, which compares equal to the empty one in the row.
        QCOMPARE(got ? got->episode.id : QString(), target);
        if (got)
            QCOMPARE(qint64(got->start.count()), start);
        const std::optional<EpisodeStart> chosen = seriesResume(fourEpisodes(), _store.get(), 5);
        // The four episodes are never an empty list, so there must be a result in each row, even
        // where the target above is none.
        QVERIFY(chosen);
        QCOMPARE(chosen->episode.id, resume);
    }
    void seriesTargetWithoutData()
    {
        // With no episodes neither function has anything to give, not even the fallback.
        QVERIFY(!seriesResumeTarget({}, _store.get(), 5));
        QVERIFY(!seriesResume({}, _store.get(), 5));
        // No user store means no pointer and nothing watched: no target, while seriesResume()
        // still gives the first episode.
        QVERIFY(!seriesResumeTarget(fourEpisodes(), nullptr, 5));
        QCOMPARE(seriesResume(fourEpisodes(), nullptr, 5)->episode.id, QStringLiteral("e1"));
    }

private:
    // A catalogue item's key by its name; anything else is taken as a key.
    QString keyOf(const QString &nameOrKey) const
    {
        // Searches the sections in turn and returns the first match. Keys such as "movie:99" match
        // no name and come out unchanged, which is how the rows name items that do not exist.
        for (const Section section : kSections) {
            for (const ItemPtr &item : _catalog->items(section)) {
                if (item->name == nameOrKey)
                    return item->key;
            }
        }
        return nameOrKey;
    }
    // Locked: "showAdult" on and a PIN set; open: no PIN.
    void lockWith(bool locked)
    {
        AdultLock &lock = AdultLock::instance();
        // Acts only when the state has to change, so rows with the same lock state in a row
        // neither set the PIN again nor remove a missing one. Both calls are waited for, so the
        // lock has settled before the rule is asked.
        if (locked && !lock.hasPin())
            QCoro::waitFor(lock.setPin(kPin));
        else if (!locked && lock.hasPin())
            QCoro::waitFor(lock.removePin());
        // Checks the guard itself and not only the PIN, so a switched-off "showAdult" setting
        // would show up here.
        QCOMPARE(lock.guarding(), locked);
    }

    // Declared first and so destroyed last, after the stores whose files lie in it.
    test::SupportDir _dir;
    CatalogPtr _catalog;
    // The lock's hook hands out the bare pointer, so the store has to stay in place until the lock
    // is reset.
    std::unique_ptr<SettingsStore> _settings;
    std::unique_ptr<UserStore> _store;
    int _n = 0;
};

ZELVO_TEST_MAIN(SideListRulesTest)

#include "tst_sidelistrules.moc"
} // namespace tst_sidelistrules
