// The television search's matching on small hand-made catalogues: folded
// queries, the sections' order and each one's order, the cap of kept hits
// beside the full count, and adult items while the lock guards them.
#include "core/textfold.h"
#include "data/catalog/catalog.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "tv/ui/kit/search/tvsearchcatalog.h"

#include <QCoroTask>
#include <QTest>

namespace tst_tvsearchcatalog {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

template <class T>
std::shared_ptr<T> make(Section section, const QString &key, const QString &name, double rating, const QString &cat)
{
    auto item = std::make_shared<T>();
    item->section = section;
    item->key = key;
    item->name = name;
    item->searchName = normalizeForSearch(name);
    item->rating = rating;
    item->categoryIds = {cat};
    return item;
}

struct Catalogue {
    std::shared_ptr<Catalog> c = std::make_shared<Catalog>();

    Catalogue()
    {
        for (Section section : kSections)
            c->adultIds[section] = {};
    }
    void channel(int id, const QString &name)
    {
        auto item = make<Channel>(Section::live, u"live:%1"_s.arg(id), name, 0, u"l"_s);
        item->variants = {LiveVariant{id, name, {}, 0, {}}};
        c->channels.append(item);
        c->byKey.insert(item->key, item);
        c->channelsByCategory[u"l"_s].append(item);
    }
    void movie(int id, const QString &name, double rating, const QString &cat = u"m"_s)
    {
        auto item = make<Movie>(Section::movies, u"movie:%1"_s.arg(id), name, rating, cat);
        c->movies.append(item);
        c->byKey.insert(item->key, item);
        c->moviesByCategory[cat].append(item);
    }
    void series(int id, const QString &name, double rating)
    {
        auto item = make<Series>(Section::series, u"series:%1"_s.arg(id), name, rating, u"s"_s);
        c->series.append(item);
        c->byKey.insert(item->key, item);
        c->seriesByCategory[u"s"_s].append(item);
    }
    // Rating orders as the catalogue build makes them; series without one
    // unless asked.
    CatalogPtr done(bool seriesRanked = false)
    {
        const auto ranked = [](ItemList items) {
            std::stable_sort(items.begin(), items.end(), [](auto &a, auto &b) { return a->rating > b->rating; });
            return items;
        };
        c->orders[Section::movies][SortMode::rating] = ranked(asItems(c->movies));
        if (seriesRanked)
            c->orders[Section::series][SortMode::rating] = ranked(asItems(c->series));
        return c;
    }
};

QStringList keysOf(const ItemList &items)
{
    QStringList keys;
    for (const ItemPtr &item : items)
        keys.append(item->key);
    return keys;
}

struct Lock {
    test::SupportDir dir;
    SettingsStore settings{dir.file(u"settings.json"_s)};
    MemorySecureStorage secrets;
    AdultLock lock;

    explicit Lock(CatalogPtr catalog)
    {
        lock.setStorage(&secrets);
        AdultLockHooks hooks;
        hooks.settings = [this] { return &settings; };
        hooks.catalog = [catalog] { return catalog; };
        lock.setHooks(hooks);
    }
    void guard()
    {
        settings.setShowAdult(true);
        QCoro::waitFor(lock.setPin(u"1234"_s));
    }
};

} // namespace

class TvSearchCatalogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Blanks fold to nothing; a match is found whatever its case, accents
    // and surrounding blanks.
    void folding()
    {
        Catalogue b;
        b.movie(1, u"Çılgın Yaz"_s, 5);
        b.movie(2, u"Summer"_s, 6);
        const CatalogPtr catalog = b.done();
        for (const QString &blank : {u""_s, u"   "_s, u"\t \n"_s})
            QVERIFY(tvSearchCatalog(catalog, nullptr, blank).isEmpty());
        QVERIFY(tvSearchCatalog(catalog, nullptr, u"winter"_s).isEmpty());
        const QList<TvSearchHits> groups = tvSearchCatalog(catalog, nullptr, u"  CILGIN "_s);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().section, Section::movies);
        QCOMPARE(keysOf(groups.first().hits), QStringList{u"movie:1"_s});
        QCOMPARE(groups.first().total, 1);
    }

    // 75 matching movies among others: the 60 best rated kept in rating
    // order, all 75 counted.
    void capAndCount()
    {
        Catalogue b;
        QStringList best;
        for (int i = 1; i <= 100; ++i) {
            // Ratings fall with i for the matches, in a list that is not sorted.
            const bool match = i % 4 != 0;
            const int id = i % 2 == 0 ? i : 200 - i;
            b.movie(id, (match ? u"Star %1"_s : u"Moon %1"_s).arg(id), match ? 10 - id / 25.0 : 9.9);
        }
        const CatalogPtr catalog = b.done();
        const ItemList rated = catalog->orders[Section::movies][SortMode::rating];
        for (const ItemPtr &item : rated) {
            if (item->name.startsWith(u"Star"_s) && best.size() < TvSearchHits::kMaxHits)
                best.append(item->key);
        }
        const QList<TvSearchHits> groups = tvSearchCatalog(catalog, nullptr, u"star"_s);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().total, 75);
        QCOMPARE(groups.first().hits.size(), 60);
        QCOMPARE(keysOf(groups.first().hits), best);
    }

    // Live, then movies, then series; channels in the provider's order,
    // series by rating when ranked, else as stored.
    void sectionsAndOrders()
    {
        for (const bool seriesRanked : {false, true}) {
            Catalogue b;
            b.series(1, u"Blue Night"_s, 4);
            b.series(2, u"Night Shift"_s, 8);
            b.movie(1, u"Night Train"_s, 3);
            b.movie(2, u"Nightfall"_s, 7);
            b.movie(3, u"Day"_s, 9);
            b.channel(2, u"Night News"_s);
            b.channel(1, u"Nightly Sports"_s);
            const QList<TvSearchHits> groups = tvSearchCatalog(b.done(seriesRanked), nullptr, u"night"_s);
            QCOMPARE(groups.size(), 3);
            QCOMPARE(groups.at(0).section, Section::live);
            QCOMPARE(keysOf(groups.at(0).hits), (QStringList{u"live:2"_s, u"live:1"_s}));
            QCOMPARE(groups.at(1).section, Section::movies);
            QCOMPARE(keysOf(groups.at(1).hits), (QStringList{u"movie:2"_s, u"movie:1"_s}));
            QCOMPARE(groups.at(2).section, Section::series);
            const QStringList series = seriesRanked ? QStringList{u"series:2"_s, u"series:1"_s}
                                                    : QStringList{u"series:1"_s, u"series:2"_s};
            QCOMPARE(keysOf(groups.at(2).hits), series);
        }
    }

    // What a search keeps of a catalogue is its own: another one alive
    // beside it, or made after it went, is searched afresh.
    void eachCatalogueItsOwn()
    {
        const auto one = [](const QString &name) {
            Catalogue b;
            b.movie(1, name, 5);
            b.movie(2, u"Night Owl"_s, 6);
            return b.done();
        };
        CatalogPtr first = one(u"Night Bus"_s);
        const CatalogPtr second = one(u"Night Ferry"_s);
        QCOMPARE(tvSearchCatalog(first, nullptr, u"bus"_s).size(), 1);
        QVERIFY(tvSearchCatalog(second, nullptr, u"bus"_s).isEmpty());
        QCOMPARE(keysOf(tvSearchCatalog(second, nullptr, u"night"_s).first().hits),
                 (QStringList{u"movie:2"_s, u"movie:1"_s}));
        first.reset();
        first = one(u"Night Train"_s);
        QVERIFY(tvSearchCatalog(first, nullptr, u"bus"_s).isEmpty());
        QCOMPARE(tvSearchCatalog(first, nullptr, u"train"_s).size(), 1);
    }

    // A match in an adult category is neither kept nor counted while the
    // lock guards it; a section of only such matches is left out.
    void adultWhileGuarded()
    {
        Catalogue b;
        b.movie(1, u"Red Room"_s, 5);
        b.movie(2, u"Red Velvet"_s, 9, u"x"_s);
        b.movie(3, u"Red Velvet II"_s, 8, u"x"_s);
        b.c->movieCategories = {Category{u"m"_s, u"Films"_s, u"films"_s, 1},
                                Category{u"x"_s, u"Adults"_s, u"adults"_s, 2}};
        b.c->adultIds[Section::movies] = {u"x"_s};
        const CatalogPtr catalog = b.done();
        Lock lock(catalog);
        QList<TvSearchHits> groups = tvSearchCatalog(catalog, &lock.lock, u"red"_s);
        QCOMPARE(groups.first().total, 3);
        QCOMPARE(keysOf(groups.first().hits), (QStringList{u"movie:2"_s, u"movie:3"_s, u"movie:1"_s}));

        lock.guard();
        QVERIFY(lock.lock.guarding());
        groups = tvSearchCatalog(catalog, &lock.lock, u"red"_s);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().total, 1);
        QCOMPARE(keysOf(groups.first().hits), QStringList{u"movie:1"_s});
        QVERIFY(tvSearchCatalog(catalog, &lock.lock, u"velvet"_s).isEmpty());
    }
};

ZELVO_TEST_MAIN(TvSearchCatalogTest)

#include "tst_tvsearchcatalog.moc"
} // namespace tst_tvsearchcatalog
