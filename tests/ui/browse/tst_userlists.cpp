// My List, history and following over a small hand-made catalogue and a
// real user-data file: the folder's items and counts with missing and
// adult keys, the edit list's drop mapped onto the stored order, folder
// actions, the recent list's selection rules, and the reminders and
// series rows of the following page. Each case reopens the file to see
// what was written.
#include "data/catalog/catalog.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/follow/followservice.h"
#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizations.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/browse/followscontroller.h"
#include "ui/browse/historycontroller.h"
#include "ui/browse/mylistcontroller.h"
#include "ui/browse/mylistrules.h"

#include <QCoroTask>
#include <QDateTime>
#include <QLocale>
#include <QTest>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_userlists {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

template <typename T>
std::shared_ptr<T> item(Section section, const QString &key, const QString &name, const QString &cat,
                        double rating = 0, qint64 added = 0)
{
    auto i = std::make_shared<T>();
    i->section = section;
    i->key = key;
    i->name = name;
    i->searchName = name.toLower();
    i->categoryIds = {cat};
    i->rating = rating;
    i->added = added;
    return i;
}

// Movies 1 "Beta" (7, added 300), 3 "Alpha" (9, 100), 4 "Alpha" (5, 200),
// the adult movie 6 "Night"; channel "live:1" and series 9 "Sigma" and 10
// (adult). movie:2 is not in the catalogue; movie:7 was hidden as adult.
CatalogPtr makeCatalog()
{
    auto c = std::make_shared<Catalog>();
    for (const auto &m : {item<Movie>(Section::movies, u"movie:1"_s, u"Beta"_s, u"act"_s, 7, 300),
                          item<Movie>(Section::movies, u"movie:3"_s, u"Alpha"_s, u"act"_s, 9, 100),
                          item<Movie>(Section::movies, u"movie:4"_s, u"Alpha"_s, u"act"_s, 5, 200),
                          item<Movie>(Section::movies, u"movie:6"_s, u"Night"_s, u"adl"_s, 8, 400)}) {
        c->movies.append(m);
        c->byKey.insert(m->key, m);
    }
    auto ch = item<Channel>(Section::live, u"live:1"_s, u"News"_s, u"news"_s);
    ch->variants = {LiveVariant{}};
    c->channels.append(ch);
    c->byKey.insert(ch->key, ch);
    for (const auto &s : {item<Series>(Section::series, u"series:9"_s, u"Sigma"_s, u"ser"_s),
                          item<Series>(Section::series, u"series:10"_s, u"Late Show"_s, u"adl"_s)}) {
        c->series.append(s);
        c->byKey.insert(s->key, s);
    }
    c->adultIds[Section::movies] = {u"adl"_s};
    c->adultIds[Section::series] = {u"adl"_s};
    c->adultIds[Section::live] = {};
    c->hiddenKeys = {u"movie:7"_s};
    return c;
}

QStringList keysOf(const QVariantList &rows, const QString &field = u"itemKey"_s)
{
    QStringList keys;
    for (const QVariant &row : rows)
        keys.append(row.toMap().value(field).toString());
    return keys;
}

// The services the pages read, on a fresh folder with a real user file.
struct Fixture {
    test::SupportDir dir;
    CatalogPtr catalog = makeCatalog();
    SettingsStore settings{dir.file(u"settings.json"_s)};
    std::unique_ptr<UserStore> store = std::make_unique<UserStore>(dir.file(u"user_a.json"_s));
    MemorySecureStorage secrets;
    AdultLock lock;

    Fixture()
    {
        QCoro::waitFor(store->load());
        lock.setStorage(&secrets);
        AdultLockHooks hooks;
        hooks.settings = [this] { return &settings; };
        hooks.catalog = [this] { return catalog; };
        lock.setHooks(hooks);
    }
    ~Fixture() { store->dispose(); }

    void lockAdult()
    {
        settings.setShowAdult(true);
        QCoro::waitFor(lock.setPin(u"1234"_s));
        QVERIFY(lock.guarding());
    }

    BrowseInputs inputs()
    {
        BrowseInputs in;
        in.catalog = [this] { return catalog; };
        in.userStore = [this] { return store.get(); };
        in.settings = [this] { return &settings; };
        in.adult = [this] { return &lock; };
        return in;
    }

    // What the file holds: written now, read by a new store.
    std::unique_ptr<UserStore> reread()
    {
        if (!QCoro::waitFor(store->flush()))
            qFatal("the user file was not written");
        auto again = std::make_unique<UserStore>(store->path());
        QCoro::waitFor(again->load());
        return again;
    }
};

// Does what the follow service does to the open store, and notes the calls.
class FakeFollows : public FollowService {
public:
    explicit FakeFollows(UserStore *store) : _store(store) {}
    void unfollowSeries(qint64 id) override
    {
        unfollowed.append(id);
        _store->unfollowSeries(id);
    }
    QCoro::Task<void> cancelReminder(qint64 id) override
    {
        cancelled.append(id);
        _store->removeReminder(id);
        co_return;
    }
    QList<qint64> unfollowed, cancelled;

private:
    UserStore *_store;
};

QCborMap reminder(qint64 id, const QString &channel, const QCborValue &title, qint64 start)
{
    QCborMap r;
    r.insert(u"id"_s, id);
    r.insert(u"ch"_s, channel);
    r.insert(u"cn"_s, u"News"_s);
    r.insert(u"t"_s, title);
    r.insert(u"s"_s, start);
    return r;
}

} // namespace

class UserListsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folderItemsSortsAndCounts()
    {
        Fixture f;
        const QString id = f.store->createFolder(u"Mix"_s);
        f.store->addToFolder(id, {u"movie:1"_s, u"movie:2"_s, u"movie:3"_s, u"movie:4"_s, u"movie:6"_s,
                                  u"movie:7"_s, u"live:1"_s});
        MyListController list(f.inputs());
        list.pick(id);
        // Missing and hidden keys are no cards; the provider order stays.
        QCOMPARE(list.itemKeys(), (QStringList{u"movie:1"_s, u"movie:3"_s, u"movie:4"_s, u"movie:6"_s, u"live:1"_s}));
        QCOMPARE(list.channelKeys(), QStringList{u"live:1"_s});

        // The sorts: equal names fall back to the key, and Z→A is the exact reverse.
        struct Case { SortMode sort; QStringList keys; };
        const QList<Case> cases{
            {SortMode::az, {u"movie:3"_s, u"movie:4"_s, u"movie:1"_s, u"live:1"_s, u"movie:6"_s}},
            {SortMode::za, {u"movie:6"_s, u"live:1"_s, u"movie:1"_s, u"movie:4"_s, u"movie:3"_s}},
            {SortMode::recent, {u"movie:6"_s, u"movie:1"_s, u"movie:4"_s, u"movie:3"_s, u"live:1"_s}},
            {SortMode::rating, {u"movie:3"_s, u"movie:6"_s, u"movie:1"_s, u"movie:4"_s, u"live:1"_s}},
        };
        for (const Case &c : cases) {
            list.setSort(int(c.sort));
            QCOMPARE(list.itemKeys(), c.keys);
        }
        list.setSort(int(SortMode::provider));
        list.setQuery(u"  ALPHA "_s);
        QCOMPARE(list.itemKeys(), (QStringList{u"movie:3"_s, u"movie:4"_s}));
        list.setQuery({});

        // Counts: the missing key counts, the hidden adult key does not.
        auto countOf = [&](const QString &folder) {
            for (const QVariant &row : list.folders()) {
                if (row.toMap().value(u"id"_s) == folder)
                    return row.toMap().value(u"count"_s).toInt();
            }
            return -1;
        };
        QCOMPARE(countOf(id), 6);
        QCOMPARE(countOf(u"fav"_s), 0);
        // Guarding: the adult card goes, and so does its count.
        f.lockAdult();
        list.recompute();
        QCOMPARE(countOf(id), 5);
        QVERIFY(!list.itemKeys().contains(u"movie:6"_s));
        // Without hidden keys and no guard every stored key counts.
        auto open = std::make_shared<Catalog>(*f.catalog);
        open->hiddenKeys.clear();
        QCOMPARE(MyListRules::visibleCount(*open, nullptr, f.store->folderItems(id)), 7);
    }

    void editListDropUsesStoredPositions()
    {
        Fixture f;
        const QString id = f.store->createFolder(u"Drag"_s);
        f.store->addToFolder(id, {u"movie:1"_s, u"movie:2"_s, u"movie:3"_s, u"movie:4"_s});
        MyListController list(f.inputs());
        list.pick(id);
        QCOMPARE(list.itemKeys(), (QStringList{u"movie:1"_s, u"movie:3"_s, u"movie:4"_s}));
        // Shown 0 → 2 is stored 0 → 3, past the missing key.
        list.drop(0, 2);
        QCOMPARE(f.reread()->folderItems(id),
                 (QStringList{u"movie:2"_s, u"movie:3"_s, u"movie:4"_s, u"movie:1"_s}));

        // Under A→Z, or with a query, a drop changes nothing.
        list.recompute();
        list.setSort(int(SortMode::az));
        QVERIFY(!list.reorderable());
        list.drop(0, 1);
        list.setSort(int(SortMode::provider));
        list.setQuery(u"a"_s);
        QVERIFY(!list.reorderable());
        list.drop(0, 1);
        QCOMPARE(f.reread()->folderItems(id),
                 (QStringList{u"movie:2"_s, u"movie:3"_s, u"movie:4"_s, u"movie:1"_s}));
        list.setQuery({});
        QVERIFY(list.reorderable());

        // Ticked items leave the folder at once.
        list.recompute();
        list.toggleSelected(u"movie:3"_s);
        list.toggleSelected(u"movie:1"_s);
        list.removeSelected();
        QVERIFY(list.selected().isEmpty());
        QCOMPARE(f.reread()->folderItems(id), (QStringList{u"movie:2"_s, u"movie:4"_s}));
    }

    void folderActions()
    {
        Fixture f;
        MyListController list(f.inputs());
        QVERIFY(!list.createFolder(f.store.get(), u"   "_s));
        QVERIFY(!list.createFolder(nullptr, u"Other store"_s));
        QVERIFY(list.createFolder(f.store.get(), u"  Kids  "_s));
        const QString kids = list.folder();
        QCOMPARE(list.folderLabel(), u"Kids"_s);
        QVERIFY(list.createFolder(f.store.get(), u"Late"_s));
        const QString late = list.folder();

        // Reserved picker values open pages and leave the folder alone.
        for (const QString &value : {u"__new"_s, u"__watched"_s, u"__following"_s, u"__downloads"_s}) {
            QCOMPARE(list.pick(value), value);
            QCOMPARE(list.folder(), late);
        }
        list.renameFolder(kids, u"  "_s);
        list.renameFolder(kids, u" Children "_s);
        list.moveFolder(1, -1);
        {
            const QList<MyFolder> folders = f.reread()->folders();
            QCOMPARE(folders.size(), 2);
            QCOMPARE(folders.at(0).id, late);
            QCOMPARE(folders.at(1).name, u"Children"_s);
        }
        // Deleting another folder keeps the view; deleting the shown one
        // returns to Favorites.
        list.deleteFolder(kids);
        QCOMPARE(list.folder(), late);
        list.deleteFolder(late);
        QCOMPARE(list.folder(), u"fav"_s);
        QVERIFY(f.reread()->folders().isEmpty());

        // The sheet: no "up" for the first, no "down" for the last.
        QCOMPARE(MyListController::folderMenu(0, 1), (QStringList{u"rename"_s, u"delete"_s}));
        QCOMPARE(MyListController::folderMenu(0, 3), (QStringList{u"rename"_s, u"down"_s, u"delete"_s}));
        QCOMPARE(MyListController::folderMenu(2, 3), (QStringList{u"rename"_s, u"up"_s, u"delete"_s}));

        // Another account: Favorites, not editing, nothing ticked, no search.
        list.pick(u"x"_s);
        list.toggleEditing();
        list.toggleSelected(u"movie:1"_s);
        list.setQuery(u"be"_s);
        list.accountChanged();
        QCOMPARE(list.folder(), u"fav"_s);
        QVERIFY(!list.editing() && list.selected().isEmpty() && list.query().isEmpty());
    }

    void recentSelection()
    {
        Fixture f;
        for (const QString &key : {u"live:1"_s, u"movie:2"_s, u"movie:3"_s, u"movie:1"_s})
            f.store->addRecent(RecentEntry{key, 0, {}, {}});
        f.store->addRecent(RecentEntry{u"series:9"_s, 0, u"e5"_s, u"S2 · B5"_s});
        f.store->saveProgress(u"movie:1"_s, 30000, 120000);
        HistoryController history(f.inputs());
        history.setWatched(false);
        QCOMPARE(history.recentKeys(), (QStringList{u"series:9"_s, u"movie:1"_s, u"movie:3"_s, u"live:1"_s}));
        const QVariantMap first = history.recent().first().toMap();
        QCOMPARE(first.value(u"subtitle"_s).toString(), u"S2 · E5"_s);
        QCOMPARE(history.recent().at(1).toMap().value(u"progress"_s).toDouble(), 0.25);

        // A long press only adds; a tap toggles.
        history.press(u"movie:1"_s);
        history.press(u"movie:1"_s);
        QVERIFY(history.selecting());
        QCOMPARE(history.selected(), QStringList{u"movie:1"_s});
        history.toggle(u"movie:1"_s);
        QVERIFY(history.selected().isEmpty());
        // Select all ↔ None, selection mode kept.
        history.selectAll();
        QVERIFY(history.allSelected());
        history.selectAll();
        QVERIFY(history.selected().isEmpty() && history.selecting());
        // Back leaves the selection first.
        history.press(u"live:1"_s);
        QVERIFY(history.back());
        QVERIFY(!history.selecting() && history.selected().isEmpty());
        QVERIFY(!history.back());

        history.press(u"movie:3"_s);
        history.press(u"live:1"_s);
        history.removeSelected();
        QVERIFY(!history.selecting());
        QCOMPARE(history.recentKeys(), (QStringList{u"series:9"_s, u"movie:1"_s}));
        // The entry the catalogue lacks stayed, until everything is cleared.
        QCOMPARE(f.reread()->recent().size(), 3);
        history.clearAll();
        QVERIFY(f.reread()->recent().isEmpty());
    }

    void adultHistoryAndWatchedList()
    {
        Fixture f;
        f.store->addRecent(RecentEntry{u"movie:6"_s, 0, {}, {}});
        f.store->addRecent(RecentEntry{u"series:10"_s, 0, {}, {}});
        f.lockAdult();
        HistoryController history(f.inputs());
        // Only adult entries while locked: nothing shown, so no actions.
        QVERIFY(history.recent().isEmpty());
        QVERIFY(!history.allSelected());

        // The watched list: a partly watched series counts its episodes, a
        // fully watched one and a movie have no subtitle.
        f.store->rememberSeriesEpisodes(9, {u"a"_s, u"b"_s, u"c"_s});
        f.store->markEpisodesWatched(u"series:9"_s, {{u"a"_s, 60000}, {u"b"_s, 60000}, {u"c"_s, 60000}});
        f.store->markWatched(u"movie:1"_s, 60000);
        f.store->markWatched(u"movie:6"_s, 60000);
        history.recompute();
        QCOMPARE(keysOf(history.watchedItems()).size(), 2);
        for (const QVariant &row : history.watchedItems())
            QCOMPARE(row.toMap().value(u"subtitle"_s).toString(), QString());
        f.store->rememberSeriesEpisodes(9, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s});
        history.recompute();
        QVERIFY(history.watchedItems().contains(QVariant(QVariantMap{{u"itemKey"_s, u"series:9"_s},
                                                                      {u"subtitle"_s, u"3 episodes watched"_s}})));
        const L10nPtr tr = lookupAppLocalizations(QLocale(u"tr"_s));
        const L10nPtr en = lookupAppLocalizations(QLocale(u"en"_s));
        QCOMPARE(HistoryController::episodesWatched(*en, 1), u"1 episode watched"_s);
        QCOMPARE(HistoryController::episodesWatched(*tr, 1), u"1 bölüm izlendi"_s);
        // The page's flag counts once; the toggle empties the selection.
        history.setWatched(true);
        history.press(u"movie:1"_s);
        history.setWatched(false);
        QVERIFY(!history.watched() && history.selected().isEmpty());
    }

    void remindersAndSeriesRows()
    {
        const qint64 now = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch();
        const qint64 at = QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toMSecsSinceEpoch();
        const L10nPtr tr = lookupAppLocalizations(QLocale(u"tr"_s));
        const L10nPtr en = lookupAppLocalizations(QLocale(u"en"_s));
        Fixture f;
        f.store->addReminder(reminder(1, u"live:1"_s, u"Later"_s, at + 60000));
        f.store->addReminder(reminder(2, u"live:1"_s, u"Now"_s, now));
        f.store->addReminder(reminder(3, u"live:1"_s, 42, at));
        f.store->addReminder(reminder(4, u"live:1"_s, u"Past"_s, now - 60000));
        QCborMap noStart = reminder(5, u"live:1"_s, u"No start"_s, 0);
        noStart.remove(u"s"_s);
        f.store->addReminder(noStart);
        f.store->followSeries(9, u""_s, 1, 0);
        f.store->followSeries(404, u""_s, 3, 0);
        f.store->followSeries(10, u"Late Show"_s, 2, 0);
        f.store->followSeries(11, u"Kept name"_s, 0, 0);

        // Start == now is dropped; the rest by start; a title that is no text shows as text.
        QVariantList rows = FollowsController::reminderRows(f.store->reminders(), now, *f.catalog, &f.lock, *en);
        QCOMPARE(keysOf(rows, u"id"_s), (QStringList{u"3"_s, u"1"_s}));
        QCOMPARE(rows.first().toMap().value(u"title"_s).toString(), u"42"_s);
        QCOMPARE(rows.first().toMap().value(u"subtitle"_s).toString(), u"News · 3/5 2:07 PM"_s);
        QCOMPARE(FollowsController::startText(*tr, at), u"05.03 14:07"_s);

        // Names: stored, else the catalogue's, else "#<id>"; adult content
        // shown and not locked keeps the adult series.
        f.settings.setShowAdult(true);
        rows = FollowsController::seriesRows(f.store->followedSeries(), *f.catalog, &f.lock, *en);
        QCOMPARE(keysOf(rows, u"title"_s), (QStringList{u"Sigma"_s, u"#404"_s, u"Late Show"_s, u"Kept name"_s}));
        QCOMPARE(keysOf(rows, u"subtitle"_s), (QStringList{u"1 episode known"_s, u"3 episodes known"_s,
                                                           u"2 episodes known"_s, u"0 episodes known"_s}));
        QCOMPARE(rows.at(1).toMap().value(u"opens"_s).toBool(), false);
        QCOMPARE(FollowsController::seriesRows(f.store->followedSeries(), *f.catalog, &f.lock, *tr)
                     .first().toMap().value(u"subtitle"_s).toString(),
                 u"1 bölüm biliniyor"_s);
        // Adult content hidden: the adult series goes; My List still counts it.
        f.settings.setShowAdult(false);
        rows = FollowsController::seriesRows(f.store->followedSeries(), *f.catalog, &f.lock, *en);
        QVERIFY(!keysOf(rows, u"id"_s).contains(u"10"_s));
        QCOMPARE(MyListController(f.inputs()).followingCount(), 4);

        QCOMPARE(FollowsController::seriesHeaderFor(*tr), u"DİZİLER"_s);
        QCOMPARE(FollowsController::seriesHeaderFor(*en), u"SERIES"_s);

        // Unfollow and removal go through the follow service into the file.
        auto fake = std::make_unique<FakeFollows>(f.store.get());
        FakeFollows *follows = fake.get();
        FollowService::setInstance(std::move(fake));
        FollowsController page(f.inputs(), [now] { return now; });
        page.unfollow(404);
        page.removeReminder(3);
        QCOMPARE(follows->unfollowed, QList<qint64>{404});
        QCOMPARE(follows->cancelled, QList<qint64>{3});
        page.recompute();
        QCOMPARE(keysOf(page.reminders(), u"id"_s), QStringList{u"1"_s});
        const auto file = f.reread();
        QVERIFY(!file->isFollowingSeries(404));
        QCOMPARE(file->reminders().size(), 4);
        FollowService::setInstance(nullptr);
    }
};

ZELVO_TEST_MAIN(UserListsTest)

#include "tst_userlists.moc"
} // namespace tst_userlists
