/*
 * Checks how a UserStore merges elements from a sync server into its JSON user file and how it
 * queues its own changes for sending. A typical test writes a file into a fresh folder, loads a
 * store from it, passes elements to applyRemote and compares the flushed file, the queue or the
 * recent list with fixed values. An element is a map with a key k such as prog:movie:1, a value v
 * and a time t in milliseconds. The stores read their time from a counter that tests move by hand,
 * and the static server clock fields are shared between stores, so init resets both.
 */
#include "data/jsonfile.h"
#include "data/userstore/userstore.h"
#include "data/userstore/userstorekeys.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_userstore_sync {

using namespace zelvo;

namespace {

constexpr qint64 kStartMicros = 1'700'000'000'000'000;
constexpr qint64 kNowMs = kStartMicros / 1000;
constexpr qint64 kMin = 60'000;

QString s(const char *text) { return QString::fromUtf8(text); }
QByteArray text(const QCborValue &value) { return JsonFile::encode(value); }
QCborValue parse(const QByteArray &json) { return JsonFile::decode(json).value_or(QCborValue()); }

// JSON with object keys sorted, so that stores that inserted the same
// entries in another order compare equal.
QByteArray canonical(const QCborValue &value)
{
    // QJsonObject keeps its keys sorted, so the detour through it orders maps at any depth. Arrays
    // keep their order, since there the order is part of the result.
    if (value.isMap())
        return QJsonDocument(value.toMap().toJsonObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray().toJsonArray()).toJson(QJsonDocument::Compact);
    return text(value);
}

QStringList keysOf(const QCborArray &elements)
{
    QStringList keys;
    for (const QCborValue &e : elements)
        keys.append(e.toMap().value(s("k")).toString());
    return keys;
}

} // namespace

class UserStoreSyncTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    // Time source of the stores, in microseconds. They read it through a pointer, so a change here
    // moves the clock of a store that is already open. The start is a whole number of
    // milliseconds: a step of 1000 moves the time by exactly one.
    qint64 _micros = kStartMicros;

    // Builds a loaded store on a file in the test folder. Empty json writes nothing, so the store
    // starts without a file unless an earlier call used the same name; a second store in one test
    // therefore takes another name. A clock passed in must outlive the store, which keeps the
    // pointer.
    std::unique_ptr<UserStore> opened(const QByteArray &json = {}, const char *name = "user_p1.json",
                                      qint64 *clock = nullptr)
    {
        const QString path = _dir->file(s(name));
        if (!json.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0)
                qFatal("cannot write the user file fixture");
        }
        qint64 *micros = clock ? clock : &_micros;
        auto store = std::make_unique<UserStore>(path, [micros] { return *micros; });
        QCoro::waitFor(store->load());
        return store;
    }

    // Returns what the store has saved, not what it holds in memory. The flush has to come first
    // and be waited for, since the file could otherwise still lack the change a test has just
    // made.
    static QCborMap onDisk(UserStore &store)
    {
        if (!QCoro::waitFor(store.flush()))
            qFatal("flush failed");
        QFile file(store.path());
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no user file");
        return parse(file.readAll()).toMap();
    }

private Q_SLOTS:
    // Runs before each test row. queueAllAndSyncState sets the static clock fields to 250 and
    // true; without the reset that offset would carry over into later tests and shift their times.
    void init()
    {
        _dir = std::make_unique<test::SupportDir>();
        _micros = kStartMicros;
        UserStore::serverClockOffset = 0;
        UserStore::serverClockKnown = false;
    }

    // Each row: a user file, remote elements, and the keys of the file
    // that must read as given afterwards.
    void remoteElements_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("elements");
        // A null here means that the file must not hold that key, which differs from an empty map
        // or list.
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("changed");

        // The stored entry is from 50, yet the remote time of 100 does not win: the queued record
        // for the same key has 100 too, and an equal time is not newer.
        QTest::newRow("a queued record wins a tie")
            << QByteArray(R"({"prog":{"movie:1":{"p":1,"d":9,"t":50}},"syncQ":{"prog:movie:1":{"v":{"p":1,"d":9,"t":50},"t":100}}})")
            << QByteArray(R"([{"k":"prog:movie:1","v":{"p":5,"d":9},"t":100}])")
            << QByteArray(R"({"prog":{"movie:1":{"p":1,"d":9,"t":50}}})") << false;
        QTest::newRow("progress at the same time is ignored")
            << QByteArray(R"({"prog":{"movie:1":{"p":1,"d":9,"t":100}}})")
            << QByteArray(R"([{"k":"prog:movie:1","v":{"p":5,"d":9},"t":100}])")
            << QByteArray(R"({"prog":{"movie:1":{"p":1,"d":9,"t":100}}})") << false;
        QTest::newRow("progress one ms later replaces")
            << QByteArray(R"({"prog":{"movie:1":{"p":1,"d":9,"t":100}}})")
            << QByteArray(R"([{"k":"prog:movie:1","v":{"p":5,"d":9,"t":3},"t":101}])")
            << QByteArray(R"({"prog":{"movie:1":{"p":5,"d":9,"t":101}}})") << true;
        QTest::newRow("a value of another kind deletes")
            << QByteArray(R"({"prog":{"movie:1":{"p":1,"d":9,"t":100}},"seriesPtr":{"7":{"e":"1","t":1}}})")
            << QByteArray(R"([{"k":"prog:movie:1","v":7,"t":101},{"k":"ptr:7","v":null,"t":2}])")
            << QByteArray(R"({"prog":{},"seriesPtr":{}})") << true;
        // An element without t does not replace an entry that has no time either, and it does not
        // create a list that was not there.
        QTest::newRow("a missing time loses")
            << QByteArray(R"({"prog":{"movie:1":{"p":1,"d":9}}})")
            << QByteArray(R"([{"k":"prog:movie:1","v":{"p":5,"d":9}},{"k":"list:fav","v":["x"]}])")
            << QByteArray(R"({"prog":{"movie:1":{"p":1,"d":9}},"fav":null})") << false;
        // With a rec floor of 100, the element at 99 is dropped and the one at 100 goes in. Its
        // value names no k, so the entry gets movie:2 from the element key. The progress element
        // is measured against the floor of 50 for all and passes with 60.
        QTest::newRow("recent below the clear floor is ignored, at it taken")
            << QByteArray(R"({"clearT":{"rec":100,"all":50},"recent":[{"k":"movie:3","t":120}]})")
            << QByteArray(R"([{"k":"rec:movie:1","v":{"k":"x","t":1},"t":99},{"k":"rec:movie:2","v":{"e":"5"},"t":100},{"k":"prog:movie:1","v":{},"t":60}])")
            << QByteArray(R"({"recent":[{"k":"movie:3","t":120},{"e":"5","k":"movie:2","t":100}],"prog":{"movie:1":{"t":60}}})")
            << true;
        QTest::newRow("a newer recent element moves the entry")
            << QByteArray(R"({"recent":[{"k":"movie:1","t":90},{"k":"movie:2","t":80}]})")
            << QByteArray(R"([{"k":"rec:movie:2","v":{"k":"movie:2"},"t":95},{"k":"rec:movie:1","v":null,"t":96}])")
            << QByteArray(R"({"recent":[{"k":"movie:2","t":95}]})") << true;
        // Entries and queued prog, rec and ptr records below 100 go, while those at exactly 100
        // stay. The queued ptr:9 has no time and goes as well. Lists, follows and quality choices
        // are not history, so their records survive with a time of 1.
        QTest::newRow("clear:all keeps what is stamped at it and non-history records")
            << QByteArray(R"({"prog":{"a":{"t":99},"b":{"t":100}},"seriesPtr":{"7":{"t":99},"8":{"t":101}},
                "recent":[{"k":"c","t":100},{"k":"d","t":99}],
                "syncQ":{"prog:x":{"v":null,"t":99},"prog:y":{"v":null,"t":100},"list:fav":{"v":[],"t":1},
                         "fol:1":{"v":null,"t":1},"q:live:1":{"v":{"l":"HD"},"t":1},"rec:z":{"v":null,"t":50},"ptr:9":{"v":null}}})")
            << QByteArray(R"([{"k":"clear:all","v":null,"t":100}])")
            << QByteArray(R"({"prog":{"b":{"t":100}},"seriesPtr":{"8":{"t":101}},"recent":[{"k":"c","t":100}],
                "syncQ":{"prog:y":{"v":null,"t":100},"list:fav":{"v":[],"t":1},"fol:1":{"v":null,"t":1},"q:live:1":{"v":{"l":"HD"},"t":1}},
                "clearT":{"all":100}})")
            << true;
        QTest::newRow("clear:rec takes its time from the value")
            << QByteArray(R"({"prog":{"a":{"t":1}},"recent":[{"k":"c","t":100},{"k":"d","t":99}],"syncQ":{"rec:x":{"v":null,"t":99},"prog:a":{"v":null,"t":1}}})")
            << QByteArray(R"([{"k":"clear:rec","v":{"at":100},"t":5}])")
            << QByteArray(R"({"prog":{"a":{"t":1}},"recent":[{"k":"c","t":100}],"syncQ":{"prog:a":{"v":null,"t":1}},"clearT":{"rec":100}})")
            << true;
        QTest::newRow("a queued clear keeps the later clear time")
            << QByteArray(R"({"clearT":{"all":100},"syncQ":{"clear:all":{"v":null,"t":100}}})")
            << QByteArray(R"([{"k":"clear:all","v":{"at":150},"t":90}])")
            << QByteArray(R"({"clearT":{"all":100}})") << false;
        QTest::newRow("newer lists replace, older ones and ties do not")
            << QByteArray(R"({"fav":["a"],"listT":{"fav":5}})")
            << QByteArray(R"([{"k":"list:fav","v":["b"],"t":5},{"k":"list:folders","v":"x","t":1}])")
            << QByteArray(R"({"fav":["a"],"folders":[],"listT":{"fav":5,"folders":1}})") << true;
        // Removing the choice still records the time 6 in qT, so an element from before the
        // removal finds a newer time there and cannot bring the label back.
        QTest::newRow("a quality element without a label removes the choice")
            << QByteArray(R"({"quality":{"live:1":"HD","live:2":"SD"},"qT":{"live:1":5,"live:2":9}})")
            << QByteArray(R"([{"k":"q:live:1","v":{},"t":6},{"k":"q:live:2","v":{"l":"FHD"},"t":9}])")
            << QByteArray(R"({"quality":{"live:2":"SD"},"qT":{"live:1":6,"live:2":9}})") << true;
        QTest::newRow("a follow keeps its name and takes the counters")
            << QByteArray(R"({"followSeries":{"7":{"n":"Dizi","c":1,"m":2,"t":5},"8":{"n":"X","c":1,"m":2,"t":5}}})")
            << QByteArray(R"([{"k":"fol:7","v":{"c":9,"m":10},"t":6},{"k":"fol:8","v":null,"t":6},{"k":"fol:9","v":{"c":1,"m":1},"t":6}])")
            << QByteArray(R"({"followSeries":{"7":{"n":"Dizi","c":9,"m":10,"t":6},"9":{"n":"","c":1,"m":1,"t":6}}})")
            << true;
        QTest::newRow("malformed elements are skipped, the rest merges")
            << QByteArray(R"({"prog":{}})")
            << QByteArray(R"([{"k":5,"v":{},"t":1},{"k":"prog:movie:1","v":{"p":1},"t":"7"},{"k":"prog:movie:3","v":{"p":1},"t":7.5},
                             "junk",{"v":{}},{"k":null,"t":3},{"k":"unknown:1","v":{},"t":5},{"k":"prog:movie:2","v":{"p":1},"t":7}])")
            << QByteArray(R"({"prog":{"movie:2":{"p":1,"t":7}}})") << true;
    }
    void remoteElements()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, elements);
        QFETCH(QByteArray, expected);
        QFETCH(bool, changed);
        auto store = opened(file);
        QCOMPARE(store->applyRemote(parse(elements).toArray()), changed);
        const QCborMap disk = onDisk(*store);
        const QCborMap want = parse(expected).toMap();
        // Guards the fixture itself: if expected did not parse, the map would be empty and the
        // loop below would compare nothing and pass.
        QVERIFY(!want.isEmpty());
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            const QString key = it.key().toString();
            if (it.value().isNull())
                QVERIFY2(!disk.contains(key), qPrintable(key));
            else
                QCOMPARE(canonical(disk.value(key)), canonical(it.value()));
        }
    }

    // The file holds times 100 down to 1 and the answer brings 101 to 200. Of these 200 entries
    // the newest 150 remain, so the list runs from 200 to 51.
    void manyRecentElementsStayBounded()
    {
        QCborArray local;
        for (int t = 100; t >= 1; --t) {
            QCborMap entry;
            entry.insert(s("k"), s("movie:%1").arg(t));
            entry.insert(s("t"), t);
            local.append(entry);
        }
        QCborMap file;
        file.insert(s("recent"), local);
        auto store = opened(text(file));
        QCborArray remote;
        for (int i = 0; i < 100; ++i) {
            // 37 and 100 share no factor, so the remainders do not repeat: i of 0, 1, 2 and 3
            // gives 101, 138, 175 and 112.
            const int t = 101 + (i * 37) % 100; // every time from 101 to 200, shuffled
            QCborMap element;
            element.insert(s("k"), s("rec:series:%1").arg(t));
            element.insert(s("v"), QCborMap());
            element.insert(s("t"), t);
            remote.append(element);
        }
        QSignalSpy history(store.get(), &UserStore::historyVersionChanged);
        QVERIFY(store->applyRemote(remote));
        const QList<RecentEntry> recent = store->recent();
        QCOMPARE(recent.size(), 150);
        for (qsizetype i = 0; i < recent.size(); ++i)
            QCOMPARE(recent.at(i).at, 200 - i);
        QCOMPARE(recent.first().key, s("series:200"));
        QCOMPARE(history.count(), 1);
    }

    // An answer cannot grow the progress without end: past the limit the
    // other device's new keys are left out, while held keys still take
    // newer values and this device's own saves still go in.
    void remoteProgressIsBounded()
    {
        auto store = opened(R"({"prog":{"movie:held":{"p":1,"d":9,"t":5}}})");
        QCborArray remote;
        auto progress = [&remote](const QString &key, qint64 position, qint64 t) {
            QCborMap value;
            value.insert(s("p"), position);
            value.insert(s("d"), 900000);
            QCborMap element;
            element.insert(s("k"), s("prog:") + key);
            element.insert(s("v"), value);
            element.insert(s("t"), t);
            remote.append(element);
        };
        // movie:held already takes one of the places, so the new keys 0 to kMaxRemoteEntries - 2
        // fit and those from kMaxRemoteEntries - 1 on are left out. The held key comes last in the
        // answer, when the limit has been reached.
        for (qsizetype i = 0; i < userkeys::kMaxRemoteEntries + 10; ++i)
            progress(s("movie:%1").arg(i), 1000, 100);
        progress(s("movie:held"), 7000, 100);
        QVERIFY(store->applyRemote(remote));
        QCOMPARE(store->progress(s("movie:held"))->positionMs, 7000);
        QVERIFY(store->progress(s("movie:%1").arg(userkeys::kMaxRemoteEntries - 2)));
        QVERIFY(!store->progress(s("movie:%1").arg(userkeys::kMaxRemoteEntries - 1)));
        store->saveProgress(s("movie:own"), 3000, 900000);
        QCOMPARE(onDisk(*store).value(s("prog")).toMap().size(), userkeys::kMaxRemoteEntries + 1);
    }

    // Past twice the recent list's limit the oldest entries go while the
    // answer merges; what is left is the newest, as with a cut at the end.
    void aFloodOfRecentElementsKeepsTheNewest()
    {
        auto store = opened();
        QCborArray remote;
        for (int i = 0; i < 5000; ++i) {
            // Evaluates as 1 + ((i * 7919) % 5000) * 4. 7919 and 5000 share no factor, so the 5000
            // times differ and run from 1 to 19997; i = 1 gives 1 + 2919 * 4 = 11677. The largest
            // product, about 39.6 million, fits an int.
            const int t = 1 + (i * 7919) % 5000 * 4; // shuffled, four apart
            QCborMap element;
            element.insert(s("k"), s("rec:movie:%1").arg(t));
            element.insert(s("v"), QCborMap());
            element.insert(s("t"), t);
            remote.append(element);
        }
        QSignalSpy history(store.get(), &UserStore::historyVersionChanged);
        QVERIFY(store->applyRemote(remote));
        const QList<RecentEntry> recent = store->recent();
        QCOMPARE(recent.size(), 150);
        // The newest time is 1 + 4999 * 4 = 19997, and the last one kept, at index 149, is 1 +
        // 4850 * 4 = 19401.
        for (qsizetype i = 0; i < recent.size(); ++i)
            QCOMPARE(recent.at(i).at, 1 + (4999 - i) * 4);
        QCOMPARE(history.count(), 1);
    }

    // Rows for the first merge of a list with the server's: the remote order comes first and local
    // items it lacks are appended. A stamp is the time of a merged list that must be sent back:
    // now, or one past the remote time if that is ahead, so the union counts as newer than the
    // list it came from.
    void firstSyncMerge_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QByteArray>("remote");
        QTest::addColumn<qint64>("remoteT");
        QTest::addColumn<QByteArray>("merged");
        QTest::addColumn<qint64>("stamp"); // 0: nothing to send back
        QTest::newRow("favourites: union sent back, stamped now")
            << s("fav") << QByteArray(R"(["a","b"])") << QByteArray(R"(["b","c"])") << kNowMs - 1000
            << QByteArray(R"(["b","c","a"])") << kNowMs;
        QTest::newRow("favourites: remote time ahead of the clock")
            << s("fav") << QByteArray(R"(["a","b"])") << QByteArray(R"(["b","c"])") << kNowMs + 5000
            << QByteArray(R"(["b","c","a"])") << kNowMs + 5001;
        QTest::newRow("favourites: nothing to add")
            << s("fav") << QByteArray(R"(["b"])") << QByteArray(R"(["b","c"])") << kNowMs - 1000
            << QByteArray(R"(["b","c"])") << qint64(0);
        QTest::newRow("folders: same name in other case and blanks")
            << s("folders") << QByteArray(R"([{"id":"f1","n":"Kids ","i":["a","b"]},{"id":"f2","n":"Spor","i":[]}])")
            << QByteArray(R"([{"id":"f9","n":"kids","i":["b","c"]},{"id":"f2","n":"Sports"},"junk"])") << kNowMs - 1000
            << QByteArray(R"([{"id":"f9","n":"kids","i":["b","c","a"]},{"id":"f2","n":"Sports"}])") << kNowMs;
        QTest::newRow("folders: remote is not a list")
            << s("folders") << QByteArray(R"([{"id":"f1","n":"A","i":["a"]}])") << QByteArray("{}") << kNowMs - 1000
            << QByteArray(R"([{"id":"f1","n":"A","i":["a"]}])") << kNowMs;
    }
    void firstSyncMerge()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, local);
        QFETCH(QByteArray, remote);
        QFETCH(qint64, remoteT);
        QFETCH(QByteArray, merged);
        QFETCH(qint64, stamp);
        // The local time of 7 lies far below the remote one. A plain comparison of times would
        // drop the local items, so their presence in the result shows that the two lists were
        // united.
        auto store = opened("{\"" + kind.toUtf8() + "\":" + local + ",\"listT\":{\"" + kind.toUtf8() + "\":7}}");
        const QString changeKey = s("list:") + kind;
        store->setSyncState({.account = s("acc"), .cursor = 0});
        store->syncQueueAll();
        QVERIFY(!keysOf(store->syncPending()).contains(changeKey)); // held back for the merge

        QCborMap element;
        element.insert(s("k"), changeKey);
        element.insert(s("v"), parse(remote));
        element.insert(s("t"), remoteT);
        QSignalSpy lists(store.get(), &UserStore::listsVersionChanged);
        QVERIFY(store->applyRemote(QCborArray{element}));
        QCOMPARE(lists.count(), 1);
        const QCborMap disk = onDisk(*store);
        QCOMPARE(text(disk.value(kind)), merged);
        QCOMPARE(disk.value(s("listT")).toMap().value(kind).toInteger(), stamp ? stamp : remoteT);
        const QCborMap record = disk.value(s("syncQ")).toMap().value(changeKey).toMap();
        QCOMPARE(record.isEmpty(), stamp == 0);
        if (stamp) {
            QCOMPARE(text(record.value(s("v"))), merged);
            QCOMPARE(record.value(s("t")).toInteger(), stamp);
        }
        // Settling releases lists that were held back and returns whether there was something to
        // send. The second call below finds nothing left and returns false.
        QCOMPARE(store->syncSettleLists(), stamp != 0);
        QCOMPARE(keysOf(store->syncPending()).contains(changeKey), stamp != 0);
        QVERIFY(!store->syncSettleLists());
    }

    // When the answer holds no list element, no merge takes place, so syncSettleLists is what puts
    // the local list in the queue. Without that step it would stay held back.
    void listsAreReleasedWhenTheServerSentNone()
    {
        auto store = opened(R"({"fav":["a"]})");
        store->setSyncState({.account = s("acc"), .cursor = 0});
        store->syncQueueAll();
        QVERIFY(!store->applyRemote({}));
        QVERIFY(store->syncSettleLists());
        QVERIFY(keysOf(store->syncPending()).contains(s("list:fav")));
        QVERIFY(!store->syncSettleLists());

        auto empty = opened({}, "user_p2.json");
        empty->syncQueueAll();
        QVERIFY(!empty->syncSettleLists());
    }

    // A record replaced while its batch was out stays queued, also when it
    // was replaced within the same millisecond; a batch from the front of a
    // longer queue leaves the rest in order.
    void acknowledgement_data()
    {
        QTest::addColumn<qint64>("stepMicros");
        QTest::newRow("a millisecond later") << qint64(1000);
        QTest::newRow("the same millisecond") << qint64(0);
    }
    // The batch is a value of its own and still has the old time after movie:1 is saved again, so
    // acknowledging it removes list:fav alone.
    void acknowledgement()
    {
        QFETCH(qint64, stepMicros);
        auto store = opened();
        store->saveProgress(s("movie:1"), 60000, 100 * kMin);
        store->toggleFavorite(s("live:1"));
        const QCborArray batch = store->syncPending();
        QCOMPARE(keysOf(batch), (QStringList{s("prog:movie:1"), s("list:fav")}));
        _micros += stepMicros;
        store->saveProgress(s("movie:1"), 61000, 100 * kMin);
        store->syncAcknowledge(batch);
        const QCborArray left = store->syncPending();
        QCOMPARE(keysOf(left), QStringList{s("prog:movie:1")});
        // Both rows expect the same time for different reasons. With a step of 1000 the clock
        // itself has moved on by one millisecond; with a step of 0 the store puts the new record
        // one past the old, so that the two can be told apart.
        QCOMPARE(left.at(0).toMap().value(s("t")).toInteger(), kNowMs + 1);
        QCOMPARE(store->progress(s("movie:1"))->positionMs, 61000);

        store->saveProgress(s("movie:2"), 1000, 100 * kMin);
        store->saveProgress(s("movie:3"), 1000, 100 * kMin);
        // The queue is now movie:1, movie:2, movie:3. A batch of two takes the front two, and
        // acknowledging it leaves movie:3.
        store->syncAcknowledge(store->syncPending(2));
        QCOMPARE(keysOf(store->syncPending()), QStringList{s("prog:movie:3")});
        store->syncAcknowledge(store->syncPending());
        QVERIFY(store->syncPending().isEmpty());
        QVERIFY(onDisk(*store).value(s("syncQ")).toMap().isEmpty());
    }

    // The fixture mixes usable entries with junk, a recent entry without k and items without a
    // time. The expected queue leaves out the junk and the entry without k, and gives items
    // without a time the present server time, here kNowMs + 250.
    void queueAllAndSyncState()
    {
        auto store = opened(R"({
            "prog":{"movie:1":{"p":1,"d":2,"t":10},"movie:2":{"p":1},"movie:3":"junk"},
            "seriesPtr":{"7":{"e":"1","s":1,"n":1,"t":11}},
            "recent":[{"k":"movie:1","t":12},{"t":13},"junk"],
            "fav":["a"],"folders":[],"listT":{"fav":14},
            "followSeries":{"7":{"n":"D","c":3,"m":4,"t":15}},
            "quality":{"live:1":"HD","live:2":"SD"},"qT":{"live:1":16},
            "clearT":{"all":5,"rec":7},"syncQ":{"clear:rec":{"v":null,"t":7}},
            "syncEpoch":"old","syncAcc":"before"})");
        UserStore::serverClockOffset = 250;
        UserStore::serverClockKnown = true;
        const qint64 now = kNowMs + 250;
        // The file belongs to another account, so its epoch goes, and so does the clear time for
        // all, which has no queued record. The clear for rec is still queued and keeps its time of
        // 7.
        store->setSyncState({.account = s("acc"), .cursor = 0});
        QCOMPARE(store->syncAccount(), s("acc"));
        QCOMPARE(store->syncEpoch(), std::nullopt);
        // With true the lists go straight into the queue instead of waiting for a merge. The empty
        // folders list, which has no time, gets no record, and a follow sends its counters without
        // the name.
        store->syncQueueAll(true);
        QCOMPARE(canonical(onDisk(*store).value(s("syncQ"))),
                 canonical(parse("{\"clear:rec\":{\"v\":null,\"t\":7},"
                                 R"("prog:movie:1":{"v":{"p":1,"d":2,"t":10},"t":10},)"
                                 "\"prog:movie:2\":{\"v\":{\"p\":1},\"t\":" + QByteArray::number(now) + "},"
                                 R"("ptr:7":{"v":{"e":"1","s":1,"n":1,"t":11},"t":11},)"
                                 R"("rec:movie:1":{"v":{"k":"movie:1","t":12},"t":12},)"
                                 R"("list:fav":{"v":["a"],"t":14},)"
                                 R"("fol:7":{"v":{"c":3,"m":4},"t":15},)"
                                 R"("q:live:1":{"v":{"l":"HD"},"t":16},)"
                                 "\"q:live:2\":{\"v\":{\"l\":\"SD\"},\"t\":" + QByteArray::number(now) + "}}")));
        store->setSyncState({.epoch = s("e2"), .syncedAt = QDateTime::fromMSecsSinceEpoch(12345)});
        const QCborMap disk = onDisk(*store);
        // The clear without a queued record was forgotten with the account.
        QCOMPARE(text(disk.value(s("clearT"))), QByteArray(R"({"rec":7})"));
        QVERIFY(!disk.contains(s("listMerge"))); // a reset merges no lists
        QCOMPARE(disk.value(s("clockOff")).toInteger(), 250);
        QCOMPARE(store->syncCursor(), 0);
        QCOMPARE(store->syncEpoch(), s("e2"));
        QCOMPARE(store->syncedAt(), QDateTime::fromMSecsSinceEpoch(12345));

        // Without the flag both lists are marked as waiting for a merge, folders too although its
        // list is empty. The mark is written to the file and not merely held in memory.
        store->syncQueueAll();
        QCOMPARE(text(onDisk(*store).value(s("listMerge"))), QByteArray(R"({"fav":true,"folders":true})"));
    }
};

ZELVO_TEST_GUILESS_MAIN(UserStoreSyncTest)

#include "tst_userstore_sync.moc"
} // namespace tst_userstore_sync
