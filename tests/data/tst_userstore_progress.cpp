/*
 * Checks how a UserStore keeps watch progress, watched marks, recent titles, series pointers and
 * remembered episode lists, and which sync changes it queues for them. A store test opens a store
 * on a JSON file in a scratch folder, calls it under a clock the test moves by hand, then flushes
 * and reads the file back to compare its JSON. In that file syncQ holds the pending changes beside
 * the data itself, so many tests look at both. History notices are counted through historyVersion
 * or its signal. The clock offset and the badge filter are static and shared by the stores of a
 * process, so init resets them.
 */
#include "data/catalog/catalog.h"
#include "data/jsonfile.h"
#include "data/userstore/userstore.h"
#include "data/userstore/watchmark.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_userstore_progress {

using namespace zelvo;

namespace {

// The clock handed to the store counts microseconds while stored times are milliseconds, so this
// start appears in the file as 1700000000000.
constexpr qint64 kStartMicros = 1'700'000'000'000'000;
// One minute in milliseconds, the unit of positions and durations: 31 * kMin is stored as 1860000.
constexpr qint64 kMin = 60'000;

// Decodes as UTF-8 because labels such as "S01 · B3" hold characters outside ASCII.
QString s(const char *text) { return QString::fromUtf8(text); }
// Comparing encoded JSON makes the order of the keys part of the expectation, not just their
// values.
QByteArray text(const QCborValue &value) { return JsonFile::encode(value); }
// Text that does not decode becomes an undefined value, whose toMap() is empty, so the comparison
// that follows fails instead of the helper.
QCborValue parse(const QByteArray &json) { return JsonFile::decode(json).value_or(QCborValue()); }

} // namespace

// The stores are locals of the test functions, but they read the clock through a lambda that
// captures this object, so a store must not outlive it.
class UserStoreProgressTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    // Read by the store at the moment it needs a time: moving it affects a store that is already
    // open, and two calls without a move between them see the same time.
    qint64 _micros = kStartMicros;

    qint64 nowMs() const { return _micros / 1000; }
    void advanceMs(qint64 ms) { _micros += ms * 1000; }

    // Writes the fixture before the store exists, since load() reads it. With no json nothing is
    // written, and the store starts from the empty folder init made. Every call uses the same
    // path, so two stores open at once would share a file.
    std::unique_ptr<UserStore> opened(const QByteArray &json = {})
    {
        const QString path = _dir->file(s("user_p1.json"));
        if (!json.isEmpty()) {
            QFile file(path);
            // QVERIFY returns from its function without a value, so it cannot be used in a helper
            // that returns something; qFatal ends the run instead.
            if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0)
                qFatal("cannot write the user file fixture");
        }
        auto store = std::make_unique<UserStore>(path, [this] { return _micros; });
        // load() is a coroutine; waitFor runs an event loop until it is done, so the tests can go
        // on as plain sequential code.
        QCoro::waitFor(store->load());
        return store;
    }

    // Reads what was really written, not the store's memory. The flush has to come first and be
    // waited for, or the file could still hold the state before the last calls.
    QCborMap onDisk(UserStore &store)
    {
        if (!QCoro::waitFor(store.flush()))
            qFatal("flush failed");
        QFile file(store.path());
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no user file");
        return parse(file.readAll()).toMap();
    }
    // A file without a queue gives an empty map, so a lookup in it yields an undefined value.
    static QCborMap queueOf(const QCborMap &disk) { return disk.value(s("syncQ")).toMap(); }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so no test sees the
    // file, time or static settings of another.
    void init()
    {
        _dir = std::make_unique<test::SupportDir>();
        _micros = kStartMicros;
        UserStore::serverClockOffset = 0;
        UserStore::serverClockKnown = false;
        WatchMark::hiddenFromWatched = nullptr;
    }
    // The filter is static and would stay set for whatever runs next in the process; cleanup also
    // runs when a test stops at a failed check.
    void cleanup() { WatchMark::hiddenFromWatched = nullptr; }

    // The rows pin down both sides of each limit. Finished starts at 95 % of the duration,
    // whatever time is left: 150 s left of 3000 s is finished, 90 s left of 1000 s is not.
    void progressRules_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("watchedStamp");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("resumable");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("watched");
        const qint64 film = 120 * kMin;
        QTest::newRow("90 s before the end of 30 min") << qint64(1'710'000) << qint64(1'800'000) << false << true << false << 0.95 << true;
        QTest::newRow("90 s before the end of 1000 s") << qint64(910'000) << qint64(1'000'000) << false << false << true << 0.91 << false;
        QTest::newRow("50 s before the end of 1000 s") << qint64(950'000) << qint64(1'000'000) << false << true << false << 0.95 << true;
        // Short titles have a lower resume limit than the usual 15 s: the next row expects 12 s of
        // a 60 s title to be resumable.
        QTest::newRow("90 s title at 25 s") << qint64(25'000) << qint64(90'000) << false << false << true << 25.0 / 90 << false;
        QTest::newRow("60 s title at 12 s") << qint64(12'000) << qint64(60'000) << false << false << true << 0.2 << false;
        QTest::newRow("60 s title at 58 s") << qint64(58'000) << qint64(60'000) << false << true << false << 58.0 / 60 << true;
        // Half a minute is left here, yet a watched title this short counts as being rewatched, so
        // the allowance for the last 5 minutes does not reach it.
        QTest::newRow("watched 60 s title, 30 s in: rewatching") << qint64(30'000) << qint64(60'000) << true << false << true << 0.5 << false;
        QTest::newRow("91 s before the end") << qint64(909'000) << qint64(1'000'000) << false << false << true << 0.909 << false;
        QTest::newRow("95 % with 150 s left") << qint64(2'850'000) << qint64(3'000'000) << false << true << false << 0.95 << true;
        QTest::newRow("94.9 %") << qint64(2'847'000) << qint64(3'000'000) << false << false << true << 0.949 << false;
        // The limit itself is excluded: 15000 ms is not resumable, 15001 ms is.
        QTest::newRow("exactly 15 s") << qint64(15000) << film << false << false << false << 15000.0 / film << false;
        QTest::newRow("15 s and 1 ms") << qint64(15001) << film << false << false << true << 15001.0 / film << false;
        // Without a duration the fraction is 0 rather than a division by zero, and only an earlier
        // watched stamp can make the title watched.
        QTest::newRow("no duration") << qint64(5000) << qint64(0) << false << false << false << 0.0 << false;
        QTest::newRow("no duration, watched before") << qint64(5000) << qint64(0) << true << false << false << 0.0 << true;
        // A stamped title stays watched until the position is far enough in to resume, so opening
        // it briefly does not lose the mark.
        QTest::newRow("watched, restarted at 10 s") << qint64(10000) << film << true << false << false << 10000.0 / film << true;
        QTest::newRow("watched, 5 min in: rewatching") << 5 * kMin << film << true << false << true << 5.0 / 120 << false;
        QTest::newRow("watched, at 1 h 56 min") << 116 * kMin << film << true << true << false << 116.0 / 120 << true;
        // Together with the row below this brackets the end of a rewatch: with 7 minutes left the
        // title is not watched, with 4 minutes left it is again, though at 56 of 60 minutes (93 %)
        // it is not finished.
        QTest::newRow("watched, 7 min before the end") << 113 * kMin << film << true << false << true << 113.0 / 120 << false;
        QTest::newRow("watched, in the last 5 min, not finished") << 56 * kMin << 60 * kMin << true << false << true << 56.0 / 60 << true;
        // A position beyond the duration is capped, so the fraction is 1 and not slightly more.
        QTest::newRow("past the end") << film + 1 << film << false << true << false << 1.0 << true;
    }
    void progressRules()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, watchedStamp);
        QFETCH(bool, finished);
        QFETCH(bool, resumable);
        QFETCH(double, fraction);
        QFETCH(bool, watched);
        // The save time is 500 and the earlier stamp 400, different on purpose so that watchedAt()
        // shows which of them it used.
        const Progress p{position, duration, 500, watchedStamp ? std::optional<qint64>(400) : std::nullopt};
        QCOMPARE(p.finished(), finished);
        QCOMPARE(p.resumable(), resumable);
        // QCOMPARE compares doubles with a tolerance, so quotients such as 25.0 / 90 need not
        // match to the last bit.
        QCOMPARE(p.fraction(), fraction);
        QCOMPARE(isWatchedProgress(p), watched);
        // The stamp wins over the save time; without a stamp, a finished title counts as watched
        // at its save time.
        if (watched)
            QCOMPARE(p.watchedAt(), std::optional<qint64>(watchedStamp ? 400 : 500));
        QVERIFY(!isWatchedProgress(std::nullopt));
    }

    // A watched title saved into its middle: one deferred notice, and the
    // watched stamp survives the saves.
    void savingProgress()
    {
        auto store = opened();
        int syncCalls = 0;
        store->onSyncChange = [&] { ++syncCalls; };
        const QString key = s("movie:1");
        const qint64 film = 120 * kMin;
        // One second before the end of two hours is above 95 %, so this save sets the watched
        // stamp.
        store->saveProgress(key, film - 1000, film); // finished: w = t
        const qint64 finishedAt = nowMs();
        // The version must still be 0 here: the notice goes out from the event loop, which
        // QTRY_COMPARE runs while it waits.
        QCOMPARE(store->historyVersion(), qint64(0)); // deferred
        QTRY_COMPARE(store->historyVersion(), qint64(1));

        advanceMs(1000);
        // Going from watched to the middle of a rewatch changes the watched state, which is what
        // raises the second notice.
        store->saveProgress(key, 30 * kMin, film);
        QCOMPARE(store->historyVersion(), qint64(1));
        QTRY_COMPARE(store->historyVersion(), qint64(2));
        advanceMs(1000);
        store->saveProgress(key, 31 * kMin, film);
        // Gives a deferred notice time to arrive; comparing at once would pass even if one were on
        // its way.
        QTest::qWait(20);
        QCOMPARE(store->historyVersion(), qint64(2)); // still in the middle: no notice
        QCOMPARE(store->progress(key)->watchedStamp, finishedAt);

        // 5 s of 1000 s, unwatched before and after, so it adds a sync call but no notice. The
        // episode is stored under "ep:71" and carries its series in "s".
        store->saveEpisodeProgress(s("series:7"), s("71"), 5000, 1000000);
        const QCborMap disk = onDisk(*store);
        QCOMPARE(text(disk.value(s("prog")).toMap().value(s("ep:71"))),
                 "{\"p\":5000,\"d\":1000000,\"t\":" + QByteArray::number(nowMs()) + ",\"s\":\"series:7\"}");
        QCOMPARE(text(queueOf(disk).value(s("prog:ep:71")).toMap().value(s("v"))),
                 text(disk.value(s("prog")).toMap().value(s("ep:71"))));
        // The two saves in the middle left one queue entry with the latest values: p is 31 * 60000
        // = 1860000, t is the last save, and w is still the time of the first one.
        QCOMPARE(text(queueOf(disk).value(s("prog:movie:1"))),
                 "{\"v\":{\"p\":1860000,\"d\":7200000,\"t\":" + QByteArray::number(nowMs())
                     + ",\"w\":" + QByteArray::number(finishedAt) + "},\"t\":" + QByteArray::number(nowMs()) + "}");
        // One call for each of the four saves, whether or not it raised a notice.
        QCOMPARE(syncCalls, 4);

        // The notice is skipped once the store is disposed.
        store->saveProgress(s("movie:2"), film, film);
        // Must come before the event loop runs again, while the notice of this save is still
        // waiting.
        store->dispose();
        QTest::qWait(20);
        QCOMPARE(store->historyVersion(), qint64(2));
    }

    void marks()
    {
        auto store = opened(R"({"prog":{"movie:1":{"p":20000,"d":5000000,"t":1700000009000},"ep:5":{"p":1,"d":0,"t":1,"s":"series:9"},"ep:6":{"p":1,"d":0,"t":1,"s":"series:9"}}})");
        QSignalSpy history(store.get(), &UserStore::historyVersionChanged);

        // Its stored time lies 9 s ahead of this device's clock.
        QVERIFY(store->markWatched(s("movie:1")));
        // Already watched, so it returns false and must not raise the history count checked below.
        QVERIFY(!store->markWatched(s("movie:1")));
        // Counts what changed: movie:1 is watched already, so two keys give 1.
        QCOMPARE(store->markItemsWatched({s("movie:2"), s("movie:1")}), 1);
        QCOMPARE(store->markEpisodesWatched(s("series:8"), {{s("81"), 2400000}, {s("5"), 0}}), 2);
        // One notice per call that changed something, not per title: the batch of two episodes
        // adds one.
        QCOMPARE(history.count(), 3);

        QCborMap disk = onDisk(*store);
        QCborMap prog = disk.value(s("prog")).toMap();
        // The device clock says 1700000000000, behind the stored 1700000009000. A change has to be
        // later than what it replaces, so it is stamped with the stored time plus 1.
        QCOMPARE(text(prog.value(s("movie:1"))), R"({"p":5000000,"d":5000000,"t":1700000009001,"w":1700000009001})");
        const QByteArray now = QByteArray::number(nowMs());
        // With no known duration, position and duration both become 1, which reads as finished; a
        // duration of 0 would not.
        QCOMPARE(text(prog.value(s("movie:2"))), "{\"p\":1,\"d\":1,\"t\":" + now + ",\"w\":" + now + "}");
        QCOMPARE(text(prog.value(s("ep:81"))), "{\"p\":2400000,\"d\":2400000,\"t\":" + now + ",\"w\":" + now + ",\"s\":\"series:8\"}");
        // A given series key replaces the stored one.
        QCOMPARE(prog.value(s("ep:5")).toMap().value(s("s")).toString(), s("series:8"));
        QCOMPARE(queueOf(disk).value(s("prog:movie:1")).toMap().value(s("t")).toInteger(), 1700000009001);

        advanceMs(10);
        // The repeated key counts once and the unknown one not at all, hence 1.
        QCOMPARE(store->markUnwatched({s("movie:1"), s("movie:1"), s("movie:404")}), 1);
        QCOMPARE(store->markSeriesUnwatched(s("series:9"), {s("81")}), 2); // ep:81 given, ep:6 by its "s"
        QCOMPARE(store->markUnwatched({s("movie:404")}), 0);
        // Two more notices for the two calls that removed something; the call with just an unknown
        // key adds none.
        QCOMPARE(history.count(), 5);
        disk = onDisk(*store);
        prog = disk.value(s("prog")).toMap();
        // ep:5 was stored under series:9 but moved to series:8 when it was marked, so unmarking
        // series:9 leaves it.
        QCOMPARE(prog.keys(), (QList<QCborValue>{s("ep:5"), s("movie:2")}));
        // A removal is queued as a null value with its own time, here one past the mark at
        // 1700000009001. ep:6 had the time 1, so its removal simply takes the current time.
        QCOMPARE(text(queueOf(disk).value(s("prog:movie:1"))), R"({"v":null,"t":1700000009002})");
        QCOMPARE(text(queueOf(disk).value(s("prog:ep:6"))), "{\"v\":null,\"t\":" + QByteArray::number(nowMs()) + "}");
    }

    void seriesAndBadges()
    {
        auto store = opened();
        const QString series = s("series:7");
        // The remembered list supplies the total of the badge: with no episode watched it gives 0
        // of 3.
        store->rememberSeriesEpisodes(7, {s("1"), s("2"), s("3")});
        QCOMPARE(store->seriesWatchCount(series), (std::pair<int, int>(0, 3)));
        QVERIFY(!store->hasWatched(series));
        // Episode 9 is not in the remembered list. It counts as a watched episode but not towards
        // the 3, so the two counts below differ: 2 watched, but 1 of 3.
        store->markEpisodesWatched(series, {{s("1"), 1000}, {s("9"), 1000}});
        // Rewatching episode 2 in its middle does not count.
        store->saveEpisodeProgress(series, s("2"), 20 * kMin, 45 * kMin);
        QCOMPARE(store->watchedEpisodeCount(series), 2);
        QCOMPARE(store->seriesWatchCount(series), (std::pair<int, int>(1, 3)));
        QVERIFY(store->hasWatched(series));
        QVERIFY(!store->isSeriesWatched(series));
        // Without a remembered list there is no total, which is reported as no value rather than 0
        // of 0.
        QCOMPARE(store->seriesWatchCount(s("series:x")), std::nullopt);

        auto item = std::make_shared<Series>();
        item->section = Section::series;
        item->seriesId = 7;
        item->key = series;
        QCOMPARE(WatchMark::of(store.get(), *item), (WatchMark{false, std::pair<int, int>(1, 3), false}));
        // Completes 1, 2 and 3, so the mark turns from the count 1 of 3 into a plain watched mark
        // without a count.
        store->markEpisodesWatched(series, {{s("2"), 0}, {s("3"), 0}});
        QCOMPARE(WatchMark::of(store.get(), *item), (WatchMark{true, std::nullopt, true}));
        QVERIFY(store->isSeriesWatched(series));

        Movie movie;
        movie.section = Section::movies;
        movie.key = s("movie:3");
        // A movie 20 % in gets no mark at all; partial counts exist for series.
        store->saveProgress(movie.key, 20 * kMin, 100 * kMin);
        QCOMPARE(WatchMark::of(store.get(), movie), WatchMark{});
        store->markWatched(movie.key);
        QCOMPARE(WatchMark::of(store.get(), movie), (WatchMark{true, std::nullopt, true}));
        // The filter hides the mark of a title the store still holds as watched. It matches this
        // one key, so the checks after it are not affected.
        WatchMark::hiddenFromWatched = [](const CatalogItem &i) { return i.key == QLatin1String("movie:3"); };
        QCOMPARE(WatchMark::of(store.get(), movie), WatchMark{});
        // A null store is accepted and gives the empty mark.
        QCOMPARE(WatchMark::of(nullptr, *item), WatchMark{});
        Channel channel;
        channel.key = s("live:1");
        // The store takes the mark for a live key, but a channel still shows none.
        store->markWatched(channel.key);
        QCOMPARE(WatchMark::of(store.get(), channel), WatchMark{});
    }

    // Remembering a list: unchanged newest lists are not saved again; the
    // 201st series pushes out the oldest one without a watched episode.
    void rememberedSeries()
    {
        auto store = opened();
        store->markEpisodesWatched(s("series:0"), {{s("a"), 0}});
        QSignalSpy history(store.get(), &UserStore::historyVersionChanged);
        for (int id = 0; id < 200; ++id)
            store->rememberSeriesEpisodes(id, {s("a")});
        // Remembering a list raises a notice when it alters a badge. The other 199 series have
        // nothing watched, so they add none.
        QCOMPARE(history.count(), 1); // series 0 has a watched episode
        store->rememberSeriesEpisodes(199, {s("a")}); // same list, already newest
        // After this move the order is 1, 2, ..., 199, 0, so adding 200 below pushes out 1 and
        // leaves 2 as the first key.
        store->rememberSeriesEpisodes(0, {s("a")});   // same list, moves to the end
        QCOMPARE(history.count(), 1);
        store->rememberSeriesEpisodes(200, {s("b")});
        const QCborMap eps = onDisk(*store).value(s("seriesEps")).toMap();
        QCOMPARE(eps.size(), 200);
        QVERIFY(!eps.contains(s("1")));
        QCOMPARE(eps.keys().first(), QCborValue(s("2")));
        QCOMPARE(eps.keys().last(), QCborValue(s("200")));
        QCOMPARE(store->knownEpisodes(0), QStringList{s("a")});
        QCOMPARE(store->knownEpisodes(1), std::nullopt);
    }

    // Lists are bounded by their ids too: a series past the per-series
    // bound is not kept (and its older list goes), and a list that brings
    // the total past the bound pushes out the oldest unwatched series.
    void rememberedIdsAreBounded()
    {
        // Makes count different ids; the prefix keeps the lists of different series apart.
        auto ids = [](const QString &prefix, qsizetype count) {
            QStringList list;
            for (qsizetype i = 0; i < count; ++i)
                list.append(prefix + QString::number(i));
            return list;
        };
        auto store = opened();
        const QString series = s("series:1");
        store->rememberSeriesEpisodes(1, {s("a")});
        store->markEpisodesWatched(series, {{s("a"), 0}});
        QSignalSpy history(store.get(), &UserStore::historyVersionChanged);
        // One id over the limit drops the whole list instead of cutting it, and the old list with
        // it, so the badge has no total left.
        store->rememberSeriesEpisodes(1, ids(s("e"), UserStore::kMaxSeriesEpisodeIds + 1));
        QCOMPARE(store->knownEpisodes(1), std::nullopt);
        QCOMPARE(store->seriesWatchCount(series), std::nullopt);
        QCOMPARE(history.count(), 1); // its badge changed
        // There is no list to drop the second time, so no badge changes and no notice follows.
        store->rememberSeriesEpisodes(1, ids(s("e"), UserStore::kMaxSeriesEpisodeIds + 1));
        QCOMPARE(history.count(), 1);
        // Exactly at the limit the list is still kept.
        store->rememberSeriesEpisodes(2, ids(s("e"), UserStore::kMaxSeriesEpisodeIds));
        QCOMPARE(store->knownEpisodes(2)->size(), UserStore::kMaxSeriesEpisodeIds);

        // Series 1 (watched, one id) and full lists from 2 on: the last one
        // takes the total past the bound and pushes out 2, the oldest
        // without a watched episode; 1 stays.
        store->rememberSeriesEpisodes(1, {s("a")});
        const qsizetype each = UserStore::kMaxSeriesEpisodeIds;
        // If the total bound were 10 lists, last would be 11: series 1 and full lists 2 to 10 make
        // 9 lists plus 1 id, and series 11 brings that to 10 lists plus 1. That single id crosses
        // the bound, which works because the total is an exact multiple of the per-series limit.
        const int last = int(UserStore::kMaxKnownEpisodeIds / each) + 1;
        for (int id = 2; id < last; ++id)
            store->rememberSeriesEpisodes(id, ids(s("s%1-").arg(id), each));
        // Shows that 2 is still there before the last list, so its removal is due to that list.
        QVERIFY(store->knownEpisodes(2));
        store->rememberSeriesEpisodes(last, ids(s("x"), each));
        QCOMPARE(store->knownEpisodes(2), std::nullopt);
        // Series 2 must be the one removal; the message names the series that is gone otherwise.
        for (int id = 1; id <= last; ++id)
            QVERIFY2(id == 2 || store->knownEpisodes(id), qPrintable(QString::number(id)));
        qsizetype total = 0;
        const QCborMap eps = onDisk(*store).value(s("seriesEps")).toMap();
        for (auto it = eps.cbegin(); it != eps.cend(); ++it)
            total += it.value().toArray().size();
        QVERIFY(total <= UserStore::kMaxKnownEpisodeIds);
        QCOMPARE(eps.keys().last(), QCborValue(QString::number(last)));
    }

    void watchedItemsNewestFirst()
    {
        // Left out are movie:4, whose position is a string, movie:5, a rewatch 50 minutes into
        // 120, and ep:3, whose series is a number. If ep:3 were accepted, its time 999 would put
        // it first.
        auto store = opened(R"({"prog":{
            "movie:2":{"p":10,"d":10,"t":500},
            "movie:1":{"p":10,"d":10,"t":500},
            "movie:3":{"p":1,"d":10,"t":900,"w":700},
            "movie:4":{"p":"1","d":10,"t":900,"w":900},
            "movie:5":{"p":3000000,"d":7200000,"t":990,"w":950},
            "ep:1":{"p":10,"d":10,"t":600,"s":"series:7"},
            "ep:2":{"p":10,"d":10,"t":800,"w":650,"s":"series:7"},
            "ep:3":{"p":10,"d":10,"t":999,"s":7},
            "series:7":{"p":10,"d":10,"t":100}}})");
        auto items = store->watchedItems();
        QCOMPARE(items.size(), 4);
        // The watched stamp decides the order, so movie:3 counts at 700 and not at its save time
        // 900.
        QCOMPARE(items.at(0), (QPair<QString, qint64>(s("movie:3"), 700)));
        // Episodes are folded into their series at the latest watched time: ep:1 gives 600, ep:2
        // its stamp 650, and the entry of the series itself 100.
        QCOMPARE(items.at(1), (QPair<QString, qint64>(s("series:7"), 650)));
        // Equal times are ordered by key, so movie:1 comes before movie:2 although the file has
        // them the other way round.
        QCOMPARE(items.at(2), (QPair<QString, qint64>(s("movie:1"), 500)));
        QCOMPARE(items.at(3), (QPair<QString, qint64>(s("movie:2"), 500)));
    }

    void recentList()
    {
        auto store = opened();
        for (int i = 0; i < 151; ++i) {
            advanceMs(1);
            // The time in the entry is a dummy: the store stamps the current time, as the
            // comparison with nowMs() below shows.
            store->addRecent(RecentEntry{s("movie:%1").arg(i), 0, std::nullopt, std::nullopt});
        }
        QList<RecentEntry> recent = store->recent();
        QCOMPARE(recent.size(), 150);
        QCOMPARE(recent.first().key, s("movie:150"));
        QCOMPARE(recent.last().key, s("movie:1")); // movie:0 fell off
        advanceMs(1);
        store->addRecent(RecentEntry{s("series:7"), 1, s("71"), s("S01 · B3")});
        // Adding a key again moves it to the front instead of listing it twice, so the size stays
        // 150.
        store->addRecent(RecentEntry{s("movie:77"), 0, std::nullopt, std::nullopt});
        advanceMs(1);
        store->addRecent(RecentEntry{s("series:7"), 1, s("72"), s("S01 · B4")});
        recent = store->recent();
        QCOMPARE(recent.size(), 150);
        QCOMPARE(recent.first(), (RecentEntry{s("series:7"), nowMs(), s("72"), s("S01 · B4")}));
        QCOMPARE(recent.at(1).key, s("movie:77"));
        // 151 additions and the 3 later ones raise one notice each, repeats included.
        QCOMPARE(store->historyVersion(), qint64(154));

        // movie:9999 is not in the list, yet its removal is queued too, so it can still reach
        // other copies of the list.
        store->removeRecent({s("movie:77"), s("movie:9999")});
        QCborMap queue = queueOf(onDisk(*store));
        QCOMPARE(text(queue.value(s("rec:movie:9999"))), "{\"v\":null,\"t\":" + QByteArray::number(nowMs()) + "}");
        QCOMPARE(text(queue.value(s("rec:series:7")).toMap().value(s("v"))),
                 "{\"k\":\"series:7\",\"t\":" + QByteArray::number(nowMs()) + R"(,"e":"72","l":"S01 · B4"})");
        QCOMPARE(store->recent().size(), 149);

        store->toggleFavorite(s("live:1"));
        advanceMs(5);
        store->clearRecent();
        const QCborMap disk = onDisk(*store);
        QCOMPARE(text(disk.value(s("recent"))), QByteArray("[]"));
        // The single clear entry replaces the pending rec: changes, while the favourite, which is
        // not part of the recent list, stays queued.
        QCOMPARE(queueOf(disk).keys(), (QList<QCborValue>{s("list:fav"), s("clear:rec")}));
        QCOMPARE(disk.value(s("clearT")).toMap().value(s("rec")).toInteger(), nowMs());
    }

    void seriesPointers()
    {
        // One pointer is no map and gives no value; the other has text where "s" needs a number,
        // which reads as 0 while its episode is kept.
        auto store = opened(R"({"seriesPtr":{"5":"junk","6":{"e":"61","s":"2","n":1,"t":1}}})");
        QCOMPARE(store->seriesPointer(5), std::nullopt);
        QCOMPARE(store->seriesPointer(6), (SeriesPointer{s("61"), 0}));
        store->setSeriesPointer(7, s("73"), 1, 3);
        QCOMPARE(store->seriesPointer(7), (SeriesPointer{s("73"), 1}));
        QCOMPARE(text(queueOf(onDisk(*store)).value(s("ptr:7"))),
                 "{\"v\":{\"e\":\"73\",\"s\":1,\"n\":3,\"t\":" + QByteArray::number(nowMs()) + "},\"t\":"
                     + QByteArray::number(nowMs()) + "}");
        // Pointers are saved and queued without touching the history version.
        QCOMPARE(store->historyVersion(), qint64(0));
    }

    void forgettingASeries()
    {
        auto store = opened(R"({
            "prog":{"ep:1":{"p":1,"d":1,"t":1,"s":"series:7"},"ep:2":{"p":1,"d":1,"t":1,"s":"series:8"},
                    "ep:3":{"p":1,"d":1,"t":1},"movie:1":{"p":1,"d":1,"t":1}},
            "seriesPtr":{"7":{"e":"1","s":1,"n":1,"t":1},"8":{"e":"2","s":1,"n":1,"t":1}},
            "seriesEps":{"7":["1"],"8":["2"]},
            "recent":[{"k":"series:8","t":2},{"k":"series:7","t":1}]})");
        // ep:1 is found through its stored series, while ep:3 has none and is found just because
        // its id is passed in.
        store->forgetItem(s("series:7"), {s("3")});
        const QCborMap disk = onDisk(*store);
        QCOMPARE(disk.value(s("prog")).toMap().keys(), (QList<QCborValue>{s("ep:2"), s("movie:1")}));
        QCOMPARE(disk.value(s("seriesPtr")).toMap().keys(), QList<QCborValue>{s("8")});
        QCOMPARE(disk.value(s("seriesEps")).toMap().keys(), QList<QCborValue>{s("8")});
        QCOMPARE(text(disk.value(s("recent"))), QByteArray(R"([{"k":"series:8","t":2}])"));
        const QByteArray deleted = "{\"v\":null,\"t\":" + QByteArray::number(nowMs()) + "}";
        const QCborMap queue = queueOf(disk);
        // Deletions are queued even for prog:series:7, which had no entry. Dropping the remembered
        // episode list queues nothing, so there are five and not six.
        QCOMPARE(queue.size(), 5);
        for (const char *key : {"ptr:7", "prog:series:7", "prog:ep:3", "prog:ep:1", "rec:series:7"})
            QCOMPARE(text(queue.value(s(key))), deleted);
        // The whole removal counts as one change, however many entries it touched.
        QCOMPARE(store->historyVersion(), qint64(1));
    }

    void clearingAllHistory()
    {
        auto store = opened(R"({"prog":{"movie:1":{"p":1,"d":1,"t":1}},"seriesEps":{"7":["1"]},
                               "recent":[{"k":"movie:1","t":1}],"seriesPtr":{"7":{"e":"1","t":1}}})");
        // These calls fill the queue with changes of both kinds, those that belong to the history
        // and those that have to outlive it.
        store->toggleFavorite(s("movie:1"));
        store->saveProgress(s("movie:2"), 100000, 200000);
        store->setSeriesPointer(7, s("2"), 1, 2);
        store->addRecent(RecentEntry{s("movie:2"), 0, std::nullopt, std::nullopt});
        store->followSeries(7, s("Dizi"), 3, 4);
        store->setPreferredQuality(s("live:1"), s("HD"));
        advanceMs(3);
        store->clearAllHistory();
        QVERIFY(!store->isWatched(s("movie:1")));
        const QCborMap disk = onDisk(*store);
        QCOMPARE(text(disk.value(s("prog"))), QByteArray("{}"));
        QCOMPARE(text(disk.value(s("seriesPtr"))), QByteArray("{}"));
        QCOMPARE(text(disk.value(s("recent"))), QByteArray("[]"));
        // The remembered lists go as a whole key, while the other parts stay in the file as empty
        // containers.
        QVERIFY(!disk.contains(s("seriesEps")));
        // The pending prog:, ptr: and rec: changes are replaced by one clear:all; favourites,
        // followed series and preferred quality keep theirs, in the order they were queued.
        QCOMPARE(queueOf(disk).keys(),
                 (QList<QCborValue>{s("list:fav"), s("fol:7"), s("q:live:1"), s("clear:all")}));
        QCOMPARE(disk.value(s("clearT")).toMap().value(s("all")).toInteger(), nowMs());
    }
};

// Q_OBJECT is used in a .cpp file, so the .moc include below is needed for the class to link.
ZELVO_TEST_GUILESS_MAIN(UserStoreProgressTest)

#include "tst_userstore_progress.moc"
} // namespace tst_userstore_progress
