/*
 * Runs the user store against real JSON files and checks three things together: what its getters
 * return, what lands on disk, and which changes it queues for sync. Tests open a store on a
 * prepared file, call its operations, then flush and parse the file again. Time comes from a
 * counter that the tests move by hand, so ids and stamps can be compared exactly, while the save
 * delay runs on real time. The clock offset and the favourite hook are static members of the
 * store, shared by all tests, so they are reset around each one.
 */
#include "data/jsonfile.h"
#include "data/userstore/userstore.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_userstore {

using namespace zelvo;

using Op = std::function<void(UserStore &)>;

namespace {

// Microseconds, with a remainder below one millisecond: stamps drop the 123 and read
// 1700000000000, while folder ids keep all the digits.
constexpr qint64 kStartMicros = 1'700'000'000'000'123;

// A file that cannot be opened gives the same empty result as an empty file, so tests that care
// about existence ask QFile::exists themselves.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text that does not decode becomes an undefined value, whose toMap() is an empty map. An absent
// or damaged file therefore fails a comparison instead of crashing the test.
QCborValue parse(const QByteArray &json) { return JsonFile::decode(json).value_or(QCborValue()); }

// Values are compared as JSON text, so the order of the keys in an expected literal counts as
// well: a folder has to read id, n, i.
QByteArray text(const QCborValue &value) { return JsonFile::encode(value); }

} // namespace

// QTest calls init() and cleanup() around each test function and each data row, so every row
// starts with a new folder, a reset clock and no file.
class UserStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    // The time that the opened stores see, in microseconds. It moves only when a test changes it,
    // so several changes in a row carry the same stamp.
    qint64 _micros = kStartMicros;

    // The stamp a change made now should carry, in server milliseconds. The offset is read at the
    // time of the call, and load() may replace it, so call this only after the store is open.
    qint64 nowMs() const { return _micros / 1000 + UserStore::serverClockOffset; }
    QString userPath() const { return _dir->file(QStringLiteral("user_p1.json")); }

    // Gives a loaded store for the test's user file. With no JSON nothing is written, so the store
    // starts from whatever is there already: no file in most tests, or the earlier store's file in
    // the restart test.
    std::unique_ptr<UserStore> opened(const QByteArray &json = {})
    {
        // The QFile lives only in this block; leaving it closes the file, so the fixture's bytes
        // are written out before load() reads them.
        if (!json.isEmpty()) {
            QFile file(userPath());
            if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0)
                qFatal("cannot write the user file fixture");
        }
        // The clock callback reads _micros on each call instead of keeping a copy, so a test can
        // move time on after the store is open.
        auto store = std::make_unique<UserStore>(userPath(), [this] { return _micros; });
        // load() is a coroutine. Waiting here means that tests never see a store that is still
        // half read, and that spies attached afterwards count nothing from loading.
        QCoro::waitFor(store->load());
        return store;
    }

    // What the store wrote, read back from the disk.
    QCborMap onDisk(UserStore &store)
    {
        // Flushing writes the pending changes at once instead of waiting out the save delay. A
        // failure aborts the run, since reading the file after it would compare old contents.
        if (!QCoro::waitFor(store.flush()))
            qFatal("flush failed");
        return parse(readAll(store.path())).toMap();
    }

private Q_SLOTS:
    // The static members keep their values from one test to the next, so they are put back before
    // a store is opened: load() looks at both the offset and the known flag.
    void init()
    {
        _dir = std::make_unique<test::SupportDir>();
        _micros = kStartMicros;
        UserStore::serverClockOffset = 0;
        UserStore::serverClockKnown = false;
        UserStore::favoriteAddedHook = nullptr;
    }
    // This also runs after a failed check has left a test early. The hook has to go because it may
    // hold references to locals of the test that has just returned.
    void cleanup()
    {
        UserStore::favoriteAddedHook = nullptr;
        _dir.reset();
    }

    // Each favourite and folder operation: the lists after it, and the
    // change records it queued, each holding the whole list as it now is,
    // stamped with the time of the change.
    void listOperations_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Op>("op");
        // An empty fav or folders cell does not mean an empty list: it means that this list must
        // still be what the file held.
        QTest::addColumn<QByteArray>("fav");
        QTest::addColumn<QByteArray>("folders");
        // The expected keys of the sync queue. Their number is also the expected number of sync
        // calls, version steps and signals.
        QTest::addColumn<QStringList>("records");
        const QStringList favRecord{QStringLiteral("list:fav")};
        const QStringList foldersRecord{QStringLiteral("list:folders")};
        const QByteArray oneFolder = R"({"folders":[{"id":"f1","n":"Kids","i":["a"]}]})";
        const QByteArray threeFolders =
            R"({"folders":[{"id":"f1","n":"A","i":[]},{"id":"f2","n":"B","i":[]},{"id":"f3","n":"C","i":[]}]})";
        // The operations run after this function has returned, so they capture this helper by
        // value with [=]; a reference would dangle.
        auto s = [](const char *key) { return QString::fromLatin1(key); };

        QTest::newRow("toggle a new key puts it first")
            << QByteArray(R"({"fav":["a"]})") << Op([=](UserStore &u) { u.toggleFavorite(s("b")); })
            << QByteArray(R"(["b","a"])") << QByteArray() << favRecord;
        QTest::newRow("toggle a favourite removes it")
            << QByteArray(R"({"fav":["b","a"]})") << Op([=](UserStore &u) { u.toggleFavorite(s("b")); })
            << QByteArray(R"(["a"])") << QByteArray() << favRecord;
        // Of c, a, c only the first c goes in: a is already in the list, and by the second c so is
        // c.
        QTest::newRow("adding to fav appends and skips present keys")
            << QByteArray(R"({"fav":["a"]})")
            << Op([=](UserStore &u) { u.addToFolder(s("fav"), {s("c"), s("a"), s("c")}); })
            << QByteArray(R"(["a","c"])") << QByteArray() << favRecord;
        QTest::newRow("removing from fav removes every copy")
            << QByteArray(R"({"fav":["a","b","a"]})")
            << Op([=](UserStore &u) { u.removeFromFolder(s("fav"), {s("a")}); })
            << QByteArray(R"(["b"])") << QByteArray() << favRecord;
        // Moving index 0 to 99 in a, b, c ends at the last place: b, c, a.
        QTest::newRow("reordering fav clamps the target")
            << QByteArray(R"({"fav":["a","b","c"]})")
            << Op([=](UserStore &u) { u.reorderInFolder(s("fav"), 0, 99); })
            << QByteArray(R"(["b","c","a"])") << QByteArray() << favRecord;
        QTest::newRow("adding to a folder keeps one copy")
            << oneFolder << Op([=](UserStore &u) { u.addToFolder(s("f1"), {s("a"), s("b"), s("b")}); })
            << QByteArray() << QByteArray(R"([{"id":"f1","n":"Kids","i":["a","b"]}])") << foldersRecord;
        // The list stays the same, yet the call still counts as a change: one record, one version
        // step and a new stamp.
        QTest::newRow("adding only held keys still stamps the folders")
            << oneFolder << Op([=](UserStore &u) { u.addToFolder(s("f1"), {s("a")}); })
            << QByteArray() << QByteArray(R"([{"id":"f1","n":"Kids","i":["a"]}])") << foldersRecord;
        QTest::newRow("removing from a folder")
            << QByteArray(R"({"folders":[{"id":"f1","n":"K","i":["a","b","a"]}]})")
            << Op([=](UserStore &u) { u.removeFromFolder(s("f1"), {s("a"), s("x")}); })
            << QByteArray() << QByteArray(R"([{"id":"f1","n":"K","i":["b"]}])") << foldersRecord;
        QTest::newRow("reordering folders clamps the target")
            << threeFolders << Op([](UserStore &u) { u.reorderFolders(0, 99); }) << QByteArray()
            << QByteArray(R"([{"id":"f2","n":"B","i":[]},{"id":"f3","n":"C","i":[]},{"id":"f1","n":"A","i":[]}])")
            << foldersRecord;
        // The lower bound is clamped too: moving index 2 to -4 in a, b, c puts c at the front.
        QTest::newRow("reordering in a folder")
            << QByteArray(R"({"folders":[{"id":"f1","n":"K","i":["a","b","c"]}]})")
            << Op([=](UserStore &u) { u.reorderInFolder(s("f1"), 2, -4); }) << QByteArray()
            << QByteArray(R"([{"id":"f1","n":"K","i":["c","a","b"]}])") << foldersRecord;
        QTest::newRow("renaming trims the name")
            << oneFolder << Op([=](UserStore &u) { u.renameFolder(s("f1"), s("  Cartoons \t")); })
            << QByteArray() << QByteArray(R"([{"id":"f1","n":"Cartoons","i":["a"]}])") << foldersRecord;
        // An unknown id is no error. The record that is queued holds the folders as they were.
        QTest::newRow("renaming an unknown folder changes nothing but is queued")
            << oneFolder << Op([=](UserStore &u) { u.renameFolder(s("nope"), s("X")); })
            << QByteArray() << QByteArray(R"([{"id":"f1","n":"Kids","i":["a"]}])") << foldersRecord;
        QTest::newRow("deleting a folder")
            << threeFolders << Op([=](UserStore &u) { u.deleteFolder(s("f2")); }) << QByteArray()
            << QByteArray(R"([{"id":"f1","n":"A","i":[]},{"id":"f3","n":"C","i":[]}])") << foldersRecord;
        // Both lists change, so there is a record for each, and the version goes up by two.
        QTest::newRow("moving from a folder to fav")
            << QByteArray(R"({"fav":["c"],"folders":[{"id":"f1","n":"K","i":["a","b"]}]})")
            << Op([=](UserStore &u) { u.moveBetweenFolders(s("f1"), s("fav"), {s("a")}); })
            << QByteArray(R"(["c","a"])") << QByteArray(R"([{"id":"f1","n":"K","i":["b"]}])")
            << QStringList{s("list:fav"), s("list:folders")};
        // Source and target are the same, so nothing is queued and no version moves. Unlike adding
        // a key that is already held, this is not treated as a change.
        QTest::newRow("moving within one folder keeps the items")
            << oneFolder << Op([=](UserStore &u) { u.moveBetweenFolders(s("f1"), s("f1"), {s("a")}); })
            << QByteArray() << QByteArray(R"([{"id":"f1","n":"Kids","i":["a"]}])") << QStringList();
        // Dropped are the number 7, the entry without an id and the one whose id is a number. The
        // bare f1 stays with an empty name and no items, and f2 loses the item 1, which is not a
        // string. The operation on f2 is what gets the cleaned list written.
        QTest::newRow("damaged folders are dropped, missing fields read empty")
            << QByteArray(R"({"folders":[7,{"n":"no id"},{"id":3},{"id":"f1"},{"id":"f2","n":"B","i":["a",1]}]})")
            << Op([=](UserStore &u) { u.addToFolder(s("f2"), {s("b")}); }) << QByteArray()
            << QByteArray(R"([{"id":"f1","n":"","i":[]},{"id":"f2","n":"B","i":["a","b"]}])")
            << foldersRecord;
    }
    void listOperations()
    {
        QFETCH(QByteArray, file);
        QFETCH(Op, op);
        QFETCH(QByteArray, fav);
        QFETCH(QByteArray, folders);
        QFETCH(QStringList, records);
        auto store = opened(file);
        int syncCalls = 0;
        // The counter and the spy are attached after loading and before the operation, so they
        // count that operation alone.
        store->onSyncChange = [&] { ++syncCalls; };
        QSignalSpy lists(store.get(), &UserStore::listsVersionChanged);
        const QCborMap before = parse(file).toMap();

        op(*store);

        const QCborMap disk = onDisk(*store);
        const QByteArray favNow = text(disk.value(QLatin1String("fav")));
        const QByteArray foldersNow = text(disk.value(QLatin1String("folders")));
        // Both sides go through the same encoder, so a key that is absent before and after
        // compares equal.
        QCOMPARE(favNow, fav.isEmpty() ? text(before.value(QLatin1String("fav"))) : fav);
        QCOMPARE(foldersNow, folders.isEmpty() ? text(before.value(QLatin1String("folders"))) : folders);
        // The list in memory must match the file as well. toArray() turns a missing fav into an
        // empty array, which is what an empty favourites list encodes to.
        QCOMPARE(text(QCborArray::fromStringList(store->favorites())),
                 text(disk.value(QLatin1String("fav")).toArray()));

        const QCborMap queue = disk.value(QLatin1String("syncQ")).toMap();
        QCOMPARE(queue.size(), records.size());
        QCOMPARE(syncCalls, records.size());
        QCOMPARE(store->listsVersion(), qint64(records.size()));
        QCOMPARE(lists.count(), records.size());
        for (const QString &key : records) {
            const QCborMap record = queue.value(key).toMap();
            // Cuts the five characters of "list:", so "list:fav" gives "fav", the key under which
            // both the list and its stamp in listT are stored.
            const QString list = key.mid(5);
            QCOMPARE(text(record.value(QLatin1String("v"))), text(disk.value(list)));
            QCOMPARE(record.value(QLatin1String("t")), QCborValue(nowMs()));
            QCOMPARE(disk.value(QLatin1String("listT")).toMap().value(list), QCborValue(nowMs()));
        }
    }

    void favouritesAreReportedToStatistics()
    {
        auto store = opened();
        QStringList kinds;
        // The hook is static and holds a reference to the local list; cleanup() removes it after
        // the test.
        UserStore::favoriteAddedHook = [&](const QString &kind) { kinds.append(kind); };
        store->toggleFavorite(QStringLiteral("live:1"));
        store->toggleFavorite(QStringLiteral("live:1")); // removal: not reported
        store->addToFolder(QStringLiteral("fav"), {QStringLiteral("movie:2"), QStringLiteral("series:3"),
                                                   QStringLiteral("ep:4")});
        // Both movie and series keys are reported as vod. The ep key becomes a favourite too but
        // is not reported, so three added keys and the first toggle give three kinds, not four.
        QCOMPARE(kinds, (QStringList{QStringLiteral("live"), QStringLiteral("vod"), QStringLiteral("vod")}));
        QVERIFY(store->isFavorite(QStringLiteral("ep:4")));
        QVERIFY(!store->isFavorite(QStringLiteral("live:1")));
    }

    void createdFoldersGetClockIds()
    {
        auto store = opened(R"({"folders":[{"id":"f1","n":"A","i":[]}]})");
        const QString first = store->createFolder(QStringLiteral("  Kids  "));
        const QString second = store->createFolder(QString()); // the clock stood still
        QCOMPARE(first, QStringLiteral("f%1").arg(kStartMicros));
        // An id is "f" followed by the clock's microseconds. The second call finds the same time
        // and takes the next number, ending in 124 instead of 123, so two folders never share an
        // id here.
        QCOMPARE(second, QStringLiteral("f%1").arg(kStartMicros + 1));
        const QList<MyFolder> folders = store->folders();
        QCOMPARE(folders.size(), 3);
        QCOMPARE(folders.at(1), (MyFolder{first, QStringLiteral("Kids"), {}}));
        QCOMPARE(folders.at(2).name, QString());
        QCOMPARE(store->folderItems(QStringLiteral("nope")), QStringList());
        QCOMPARE(store->listsVersion(), qint64(2));
    }

    void perItemChoices()
    {
        // The fixture holds values of the wrong type on purpose: "yes" where a bool belongs and an
        // array where language details belong. They must read as not set.
        auto store = opened(R"({"seriesCollapsed":{"5":"yes","6":true},"lang":{"movie:1":[1]}})");
        int syncCalls = 0;
        store->onSyncChange = [&] { ++syncCalls; };
        QSignalSpy lang(store.get(), &UserStore::langVersionChanged);

        store->setPreferredQuality(QStringLiteral("live:9"), QStringLiteral("FHD"));
        QCOMPARE(store->preferredQuality(QStringLiteral("live:9")), QStringLiteral("FHD"));
        QCOMPARE(store->preferredQuality(QStringLiteral("live:8")), std::nullopt);
        store->setLastCategory(QStringLiteral("movie"), QStringLiteral("12"));
        QCOMPARE(store->lastCategory(QStringLiteral("movie")), QStringLiteral("12"));
        QCOMPARE(store->lastCategory(QStringLiteral("live")), std::nullopt);

        QCOMPARE(store->langInfo(QStringLiteral("movie:1")), std::nullopt); // not an object
        LangInfo info;
        info.audio = {QStringLiteral("tr")};
        info.fromTracks = true;
        store->setLangInfo(QStringLiteral("movie:1"), info);
        QCOMPARE(store->langInfo(QStringLiteral("movie:1")), info);
        QCOMPARE(lang.count(), 1);

        QVERIFY(!store->seriesInfoCollapsed(5));
        QVERIFY(store->seriesInfoCollapsed(6));
        store->setSeriesInfoCollapsed(5, true);
        QVERIFY(store->seriesInfoCollapsed(5));

        QCOMPARE(syncCalls, 1); // only the quality choice travels
        // These choices belong to none of the three lists, so their version counters stay at zero
        // and whoever watches them is not woken.
        QCOMPARE(store->listsVersion() + store->followsVersion() + store->historyVersion(), qint64(0));
        const QCborMap disk = onDisk(*store);
        // Comparing the whole queue as text also proves that the category, the language and the
        // collapsed state added no record of their own. The stamp in qT is kept under the plain
        // item key, without the "q:" prefix.
        QCOMPARE(text(disk.value(QLatin1String("syncQ"))),
                 QByteArray(R"({"q:live:9":{"v":{"l":"FHD"},"t":)") + QByteArray::number(nowMs()) + "}}");
        QCOMPARE(disk.value(QLatin1String("qT")).toMap().value(QLatin1String("live:9")),
                 QCborValue(nowMs()));
    }

    void followsAndReminders()
    {
        // Of the five entries only "junk" is dropped, as it is not an object. Two entries share
        // the id 1, and the last has the string "1", which is not the same id.
        auto store = opened(R"({"reminders":[{"id":1,"t":"a"},"junk",{"id":2},{"id":1,"t":"b"},{"id":"1"}]})");
        QSignalSpy follows(store.get(), &UserStore::followsVersionChanged);

        store->followSeries(7, QStringLiteral("Dizi"), 12, 1690000000);
        QVERIFY(store->isFollowingSeries(7));
        // Five milliseconds on, so the two follow records get different stamps.
        _micros += 5000;
        store->unfollowSeries(8); // never followed: still recorded
        QVERIFY(!store->isFollowingSeries(8));

        QCOMPARE(store->reminders().size(), 4);
        // Removes both entries with the number 1 and leaves the string "1" alone.
        store->removeReminder(1);
        QCOMPARE(text(store->reminders()), QByteArray(R"([{"id":2},{"id":"1"}])"));
        QCborMap entry;
        entry.insert(QLatin1String("id"), 3);
        entry.insert(QLatin1String("ch"), QStringLiteral("live:4"));
        store->addReminder(entry);
        store->addReminder(entry); // no duplicate check
        // The entry with the string id is still stored, but it gives no number, so three ids come
        // from four entries.
        QCOMPARE(UserStore::reminderIdsOf(store->reminders()), (QList<qint64>{2, 3, 3}));
        // One signal for each call: follow, unfollow, the removal, and two additions.
        QCOMPARE(follows.count(), 5);

        const QCborMap disk = onDisk(*store);
        const qint64 followedAt = nowMs() - 5;
        QCOMPARE(text(disk.value(QLatin1String("followSeries"))),
                 QByteArray(R"({"7":{"n":"Dizi","c":12,"m":1690000000,"t":)") + QByteArray::number(followedAt) + "}}");
        // The queued record leaves out the series name, which only the stored entry has. An
        // unfollow is a null value with its own stamp, and reminders leave no trace in the queue.
        QCOMPARE(text(disk.value(QLatin1String("syncQ"))),
                 QByteArray(R"({"fol:7":{"v":{"c":12,"m":1690000000},"t":)") + QByteArray::number(followedAt)
                     + R"(},"fol:8":{"v":null,"t":)" + QByteArray::number(nowMs()) + "}}");
    }

    void reminderIdsOfAFileThatIsNotOpen()
    {
        const QString path = _dir->file(QStringLiteral("user_gone.json"));
        QCOMPARE(QCoro::waitFor(UserStore::reminderIdsIn(path)), QList<qint64>());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An id of 4.5 is skipped, not rounded to 4 or 5.
        file.write(R"({"reminders":[{"id":4},{"id":4.5},{"id":6}]})");
        file.close();
        QCOMPARE(QCoro::waitFor(UserStore::reminderIdsIn(path)), (QList<qint64>{4, 6}));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An object where the array should be gives no ids, even though it has an id field of its
        // own.
        file.write(R"({"reminders":{"id":4}})");
        file.close();
        QCOMPARE(QCoro::waitFor(UserStore::reminderIdsIn(path)), QList<qint64>());

        // The file of an account being deleted is only read: a damaged one
        // stays as it is, and no ".bad" copy is left behind to outlive it.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"reminders":[{"id":4})");
        file.close();
        QCOMPARE(QCoro::waitFor(UserStore::reminderIdsIn(path)), QList<qint64>());
        QCOMPARE(readAll(path), QByteArray(R"({"reminders":[{"id":4})"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".bad")));
    }

    // Stamps are on the server's clock; a measured offset from an earlier
    // run serves until a reply of this run measures it again.
    void clockOffset_data()
    {
        QTest::addColumn<bool>("knownBefore");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("offset");
        // The test starts from an offset of -7, so a row that expects -7 says the value in the
        // file was ignored.
        QTest::newRow("stored offset taken") << false << QByteArray(R"({"clockOff":5000})") << qint64(5000);
        QTest::newRow("measured offset kept") << true << QByteArray(R"({"clockOff":5000})") << qint64(-7);
        QTest::newRow("offset not an int") << false << QByteArray(R"({"clockOff":5000.5})") << qint64(-7);
    }
    void clockOffset()
    {
        QFETCH(bool, knownBefore);
        QFETCH(QByteArray, file);
        QFETCH(qint64, offset);
        // Both must be set before opened(), because load() decides there whether the stored offset
        // is taken.
        UserStore::serverClockOffset = -7;
        UserStore::serverClockKnown = knownBefore;
        auto store = opened(file);
        QCOMPARE(UserStore::serverClockOffset, offset);
        store->toggleFavorite(QStringLiteral("a"));
        // The stamp shows that the offset is really used: 1700000000000 becomes 1700000005000 with
        // 5000, and 1699999999993 with -7.
        QCOMPARE(onDisk(*store).value(QLatin1String("listT")).toMap().value(QLatin1String("fav")),
                 QCborValue(kStartMicros / 1000 + offset));
    }

    // Ten changes within the debounce are one write, 600 ms after the last,
    // and a new store reads them back.
    void userDataSurvivesARestart()
    {
        {
            auto store = opened();
            for (int i = 0; i < 10; ++i)
                store->toggleFavorite(QStringLiteral("live:%1").arg(i));
            const QString folder = store->createFolder(QStringLiteral("Spor"));
            store->addToFolder(folder, {QStringLiteral("live:3")});
            store->followSeries(9, QStringLiteral("Seri"), 3, 4);
            // 450 ms is less than the delay of 600 ms, so no file may exist yet. The check after
            // it allows up to two seconds, to bear a slow machine.
            QTest::qWait(450);
            QVERIFY(!QFile::exists(userPath()));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(userPath()), 2000);
        }
        // The first store is gone by now, so the values below can only come from the file. Each
        // toggle put its key in front, hence live:9 comes first.
        auto again = opened();
        QCOMPARE(again->favorites().size(), 10);
        QCOMPARE(again->favorites().first(), QStringLiteral("live:9"));
        QCOMPARE(again->folders().size(), 1);
        QCOMPARE(again->folders().first().items, QStringList{QStringLiteral("live:3")});
        QVERIFY(again->isFollowingSeries(9));
    }

    void disposeAndWipe()
    {
        auto store = opened();
        store->toggleFavorite(QStringLiteral("a"));
        QVERIFY(QCoro::waitFor(store->flush()));
        QSignalSpy lists(store.get(), &UserStore::listsVersionChanged);
        store->dispose();
        // After dispose() a change still reaches the list in memory, but it sends no signal and
        // the version stays at the 1 from the first toggle.
        store->toggleFavorite(QStringLiteral("b"));
        QCOMPARE(lists.count(), 0);
        QCOMPARE(store->listsVersion(), qint64(1));

        QVERIFY(QCoro::waitFor(store->wipe())); // also drops the pending save
        // Longer than the 600 ms save delay: a save left over from the toggle of b would bring the
        // file back within this wait.
        QTest::qWait(700);
        QVERIFY(!QFile::exists(userPath()));
        // Wiping removes the file only; the lists in memory stay as they were.
        QCOMPARE(store->favorites(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
        QCOMPARE(UserStore::pathFor(QStringLiteral("p1")), userPath());
        // The id becomes part of a file name, so one that would lead out of the folder is refused
        // with an exception, and so is an empty one.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, UserStore::pathFor(QStringLiteral("../p1")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, UserStore::pathFor(QString()));
    }
};

ZELVO_TEST_GUILESS_MAIN(UserStoreTest)

#include "tst_userstore.moc"
} // namespace tst_userstore
