/*
 * Checks how a UserStore keeps the user's star ratings, queues them for sending and merges ratings
 * that come from elsewhere. A test opens a store on a JSON fixture with a fixed clock, then
 * compares the flushed file, the list from ratePending() and the version signal. Ratings live
 * under "rate", unsent changes under "rateQ", and times decide which side wins. A cleared rating
 * stays as an entry with just a time, so that an older rating cannot bring it back.
 */
#include "data/jsonfile.h"
#include "data/userstore/userstore.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_userstore_ratings {

using namespace zelvo;

namespace {

constexpr qint64 kStartMicros = 1'700'000'000'000'000;
// The time the store stamps while the clock stands still, unless an entry or a wipe it already
// holds is later.
constexpr qint64 kNowMs = kStartMicros / 1000;

QString s(const char *text) { return QString::fromUtf8(text); }
QByteArray text(const QCborValue &value) { return JsonFile::encode(value); }
// Undecodable text gives an undefined value, which reads as an empty map or array in the checks.
QCborValue parse(const QByteArray &json) { return JsonFile::decode(json).value_or(QCborValue()); }
QByteArray num(qint64 n) { return QByteArray::number(n); }

} // namespace

class UserStoreRatingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    qint64 _micros = kStartMicros;

    // The fixture must be on disk before load() runs. The store keeps a lambda on this object, so
    // a test can change _micros while the store is open.
    std::unique_ptr<UserStore> opened(const QByteArray &json = {})
    {
        const QString path = _dir->file(s("user_p1.json"));
        if (!json.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0)
                qFatal("cannot write the user file fixture");
        }
        auto store = std::make_unique<UserStore>(path, [this] { return _micros; });
        QCoro::waitFor(store->load());
        return store;
    }

    // Waits for the flush before reading, so the checks see the saved form and not what the store
    // has in memory.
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
    // Runs before each data row as well. The clock settings are static, and the last test changes
    // them, so without this reset they would carry over.
    void init()
    {
        _dir = std::make_unique<test::SupportDir>();
        _micros = kStartMicros;
        UserStore::serverClockOffset = 0;
        UserStore::serverClockKnown = false;
    }

    void settingRatings_data()
    {
        // A QVariant can be invalid, which gives a row for "no rating" apart from the number 0.
        QTest::addColumn<QVariant>("stars"); // invalid: none
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("pending");
        const QByteArray t = num(kNowMs);
        // The test passes a title of 130 characters and an id of 19; the stored forms are cut to
        // 120 and 16.
        const QByteArray title = "\"" + QByteArray(120, 'x') + "\"";
        // The file uses the short keys i, n and y, while the list to send spells them imdb, title
        // and year.
        QTest::newRow("four stars with the title's identity")
            << QVariant(4)
            << "{\"s\":4,\"t\":" + t + ",\"i\":\"tt12345678901234\",\"n\":" + title + ",\"y\":2001}"
            << "[{\"k\":\"movie:1\",\"s\":4,\"t\":" + t + ",\"imdb\":\"tt12345678901234\",\"title\":" + title
                   + ",\"year\":2001}]";
        // Clearing keeps the time but drops the stars and the title's identity, and is sent as a
        // null rating. Stars outside the valid range, such as 0 and 6, clear just like no value.
        QTest::newRow("zero stars clear") << QVariant(0) << "{\"t\":" + t + "}"
                                          << R"([{"k":"movie:1","s":null,"t":)" + t + "}]";
        QTest::newRow("six stars clear") << QVariant(6) << "{\"t\":" + t + "}"
                                         << R"([{"k":"movie:1","s":null,"t":)" + t + "}]";
        QTest::newRow("none clears") << QVariant() << "{\"t\":" + t + "}"
                                     << R"([{"k":"movie:1","s":null,"t":)" + t + "}]";
    }
    void settingRatings()
    {
        QFETCH(QVariant, stars);
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, pending);
        auto store = opened();
        int calls = 0;
        store->onRatingChange = [&] { ++calls; };
        QSignalSpy ratings(store.get(), &UserStore::ratingsVersionChanged);
        store->setMyRating(s("movie:1"), stars.isValid() ? std::optional<int>(stars.toInt()) : std::nullopt,
                           s("tt12345678901234567"), QString(130, QLatin1Char('x')), 2001);
        QCOMPARE(text(onDisk(*store).value(s("rate")).toMap().value(s("movie:1"))), entry);
        QCOMPARE(text(store->ratePending()), pending);
        // An invalid QVariant converts to 0, so the three clearing rows all expect no rating here.
        QCOMPARE(store->myRating(s("movie:1")), stars.toInt() == 4 ? std::optional<int>(4) : std::nullopt);
        QCOMPARE(calls, 1);
        QCOMPARE(ratings.count(), 1);
    }

    void myRatingChecksTheTitle()
    {
        auto store = opened(R"({"rate":{"movie:1":{"s":3,"t":1,"i":"tt1"},"movie:2":{"s":9,"t":1},"movie:3":{"s":2,"t":1}}})");
        QCOMPARE(store->myRating(s("movie:1")), 3);
        QCOMPARE(store->myRating(s("movie:1"), s("tt1")), 3);
        // The stored id tt1 differs from the one asked for, so the rating is taken to belong to
        // another title under the same key and is not returned.
        QCOMPARE(store->myRating(s("movie:1"), s("tt2")), std::nullopt);
        QCOMPARE(store->myRating(s("movie:3"), s("tt2")), 2); // nothing stored to compare
        // Nine stars in the file are out of range and read as no rating.
        QCOMPARE(store->myRating(s("movie:2")), std::nullopt);
        QCOMPARE(store->myRating(s("movie:4")), std::nullopt);
    }

    // A change is later than the entry it replaces and than any wipe.
    void changeTimes()
    {
        auto store = opened("{\"rate\":{\"movie:1\":{\"s\":3,\"t\":" + num(kNowMs + 500) + "}},\"rateWipeT\":"
                            + num(kNowMs + 800) + "}");
        // The clock is behind both stored times. The new time is one past the later of them, the
        // wipe at +800, giving +801 and not +501.
        store->setMyRating(s("movie:1"), 5);
        QCOMPARE(store->ratePending().at(0).toMap().value(s("t")).toInteger(), kNowMs + 801);
        // The wipe comes one after the newest rating, +802, so it covers it; the next rating takes
        // +803 and survives the wipe.
        store->clearAllMyRatings();
        QCOMPARE(store->rateWipe(), kNowMs + 802);
        // A wipe takes the place of the pending single changes, so nothing is left to send apart
        // from the wipe itself.
        QVERIFY(store->ratePending().isEmpty());
        QCOMPARE(store->myRating(s("movie:1")), std::nullopt);
        store->setMyRating(s("movie:2"), 1);
        QCOMPARE(store->ratePending().at(0).toMap().value(s("t")).toInteger(), kNowMs + 803);
        QCOMPARE(store->ratingsVersion(), 3);
    }

    void remoteRatings_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("elements");
        QTest::addColumn<QByteArray>("rate");
        QTest::addColumn<QByteArray>("queue");
        QTest::addColumn<bool>("changed");
        // A wipe covers its own millisecond: with the local wipe at 100, a remote rating stamped
        // 100 is refused and one at 101 is taken.
        QTest::newRow("remote ratings around a local wipe")
            << QByteArray(R"({"rateWipe":100})")
            << QByteArray(R"([{"k":"movie:1","s":4,"t":100},{"k":"movie:2","s":4,"t":101}])")
            << QByteArray(R"({"movie:2":{"s":4,"t":101}})") << QByteArray() << true;
        // The wipe at 100 removes movie:1 and the cleared movie:3 from the ratings, and movie:1
        // from the queue. movie:4 follows in the same list and is kept, although its time 99 is
        // before the wipe.
        QTest::newRow("a remote wipe removes what is stamped at it")
            << QByteArray(R"({"rate":{"movie:1":{"s":1,"t":100},"movie:2":{"s":2,"t":101},"movie:3":{"t":5}},
                             "rateQ":{"movie:1":{"s":1,"t":100},"movie:2":{"s":2,"t":101}}})")
            << QByteArray(R"([{"k":"wipe:all","t":100},{"k":"movie:4","s":3,"t":99}])")
            << QByteArray(R"({"movie:2":{"s":2,"t":101},"movie:4":{"s":3,"t":99}})")
            << QByteArray(R"({"movie:2":{"s":2,"t":101}})") << true;
        // At equal times, 50 and 50, the unsent local change stays and remains queued. At 51 the
        // remote stars win and the queue entry goes, but the stored id and title are kept and the
        // remote title is not taken over.
        QTest::newRow("the queued change wins a tie, an older one goes")
            << QByteArray(R"({"rate":{"movie:1":{"s":1,"t":50},"series:2":{"s":1,"t":50,"i":"tt9","n":"T"}},
                             "rateQ":{"movie:1":{"s":1,"t":50},"series:2":{"s":1,"t":50}}})")
            << QByteArray(R"([{"k":"movie:1","s":5,"t":50},{"k":"series:2","s":5,"t":51,"title":"other"}])")
            << QByteArray(R"({"movie:1":{"s":1,"t":50},"series:2":{"i":"tt9","n":"T","s":5,"t":51}})")
            << QByteArray(R"({"movie:1":{"s":1,"t":50}})") << true;
        // Seven stars with a newer time clear movie:1 and its id; movie:2 matches the stored time
        // and stars, so it stays as it is.
        QTest::newRow("invalid stars clear, same rating again is nothing")
            << QByteArray(R"({"rate":{"movie:1":{"s":3,"t":5,"i":"tt1"},"movie:2":{"s":3,"t":5}}})")
            << QByteArray(R"([{"k":"movie:1","s":7,"t":6},{"k":"movie:2","s":3,"t":5}])")
            << QByteArray(R"({"movie:1":{"t":6},"movie:2":{"s":3,"t":5}})") << QByteArray() << true;
        // A string as time, a number as key, an absent key or a live: key drops that element
        // alone; the last one is still applied.
        QTest::newRow("other keys and malformed elements are skipped")
            << QByteArray(R"({"rate":{}})")
            << QByteArray(R"([{"k":"live:1","s":3,"t":5},{"k":7,"s":3,"t":5},{"k":"movie:1","s":3,"t":"5"},"junk",
                             {"s":3,"t":5},{"k":"movie:2","s":3,"t":5}])")
            << QByteArray(R"({"movie:2":{"s":3,"t":5}})") << QByteArray() << true;
        // The time still moves from 5 to 6, but there was no rating before or after, so no signal
        // is due.
        QTest::newRow("a newer cleared rating is no visible change")
            << QByteArray(R"({"rate":{"movie:1":{"t":5}}})")
            << QByteArray(R"([{"k":"movie:1","s":null,"t":6}])")
            << QByteArray(R"({"movie:1":{"t":6}})") << QByteArray() << false;
    }
    void remoteRatings()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, elements);
        QFETCH(QByteArray, rate);
        QFETCH(QByteArray, queue);
        QFETCH(bool, changed);
        auto store = opened(file);
        QSignalSpy ratings(store.get(), &UserStore::ratingsVersionChanged);
        QCOMPARE(store->applyRemoteRatings(parse(elements).toArray()), changed);
        QCOMPARE(ratings.count(), changed ? 1 : 0);
        const QCborMap disk = onDisk(*store);
        // Going through QJsonValue sorts the object keys, so the rows need not match the order in
        // which the store writes them.
        auto sorted = [](const QCborValue &v) { return text(QCborValue::fromJsonValue(v.toJsonValue())); };
        QCOMPARE(sorted(disk.value(s("rate"))), sorted(parse(rate)));
        // An absent queue and an empty one both pass, because an undefined value converts to an
        // empty map.
        if (!queue.isEmpty())
            QCOMPARE(sorted(disk.value(s("rateQ"))), sorted(parse(queue)));
        else
            QVERIFY(disk.value(s("rateQ")).toMap().isEmpty());
    }

    void acknowledgementAndQueueAll()
    {
        auto store = opened(R"({"rate":{"movie:1":{"s":3,"t":10,"i":"tt1","y":1999},"movie:2":{"t":11},
                                        "movie:3":{"s":4,"t":12},"movie:4":{"s":2,"t":13}},
                               "rateQ":{"movie:3":{"s":5,"t":20},"movie:4":{"s":1,"t":3}},"rateWipe":7})");
        // For each rating the later of the stored and the queued one is sent: movie:3 keeps its
        // queued change (20 over 12), movie:4 takes the stored one (13 over 3). movie:1 is added
        // behind them, and the cleared movie:2 is not queued.
        store->rateQueueAll();
        QCOMPARE(text(store->ratePending()),
                 QByteArray(R"([{"k":"movie:3","s":5,"t":20},{"k":"movie:4","s":2,"t":13},)"
                            R"({"k":"movie:1","s":3,"t":10,"imdb":"tt1","year":1999}])"));
        const QCborArray batch = store->ratePending();
        // 1000 microseconds, so the next change is stamped one millisecond later.
        _micros += 1000;
        store->setMyRating(s("movie:3"), 1); // replaced while the batch is out
        // An acknowledgement removes just what it was given: movie:3 now has a different time from
        // the one in the batch and stays queued, and the wipe at 7 is not confirmed by a 6.
        store->rateAcknowledge(batch, 6);    // not the wipe that is pending
        QCOMPARE(text(store->ratePending()), "[{\"k\":\"movie:3\",\"s\":1,\"t\":" + num(kNowMs + 1) + "}]");
        QCOMPARE(store->rateWipe(), 7);
        store->rateAcknowledge({}, 7);
        QCOMPARE(store->rateWipe(), std::nullopt);
    }

    void rateStateAndReset()
    {
        auto store = opened(R"({"rate":{"movie:1":{"s":3,"t":10}},"rateWipeT":5,"rateAcc":"a1","rateCursor":9})");
        QCOMPARE(store->rateAccount(), s("a1"));
        QCOMPARE(store->rateCursor(), 9);
        // The offset belongs to the class, not to this store, yet it is expected in this store's
        // file as clockOff further down.
        UserStore::serverClockOffset = -40;
        UserStore::serverClockKnown = true;
        store->setRateState(0, s("a1"), s("sc"));
        QCOMPARE(onDisk(*store).value(s("rateWipeT")).toInteger(), 5); // same account
        // Changing the account drops the time of the last wipe, which belonged to the old one. The
        // scope is left out here and keeps its earlier value.
        store->setRateState(std::nullopt, s("a2"));
        QCborMap disk = onDisk(*store);
        QVERIFY(!disk.contains(s("rateWipeT")));
        QCOMPARE(disk.value(s("clockOff")).toInteger(), -40);
        QCOMPARE(store->rateScope(), s("sc"));
        QCOMPARE(store->rateCursor(), 0);
        // Removes ratings, queue, wipe times and cursor but keeps the account. It also accounts
        // for the single version step below, since setting the state raises none.
        store->resetRatings();
        disk = onDisk(*store);
        for (const char *key : {"rate", "rateQ", "rateWipe", "rateWipeT", "rateCursor"})
            QVERIFY(!disk.contains(s(key)));
        QCOMPARE(store->rateAccount(), s("a2"));
        QCOMPARE(store->ratingsVersion(), 1);
    }
};

// The test class is declared in a .cpp file, so the .moc include that follows has to stay for
// Q_OBJECT to link.
ZELVO_TEST_GUILESS_MAIN(UserStoreRatingsTest)

#include "tst_userstore_ratings.moc"
} // namespace tst_userstore_ratings
