// Two devices of one login use it offline, in turns, and meet through the
// sync and rating services and the maker's-server fake: progress, series
// pointers, the recent list, favourites and folders with the first-sync
// union, watched marks, clears, ratings and wipes, and a server that loses
// its data between two runs.
#include "syncdevices.h"
#include "data/jsonfile.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace tst_convergence {

using namespace zelvo;

namespace {

constexpr qint64 kMin = 60'000;

QString s(const char *text) { return QString::fromUtf8(text); }

// JSON with object keys sorted, so that stores that inserted the same
// entries in another order compare equal.
QByteArray canonical(const QCborValue &value)
{
    if (value.isMap())
        return QJsonDocument(value.toMap().toJsonObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray().toJsonArray()).toJson(QJsonDocument::Compact);
    return JsonFile::encode(value);
}

QCborMap onDisk(UserStore &store)
{
    if (!QCoro::waitFor(store.flush()))
        qFatal("flush failed");
    QFile file(store.path());
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no user file");
    return JsonFile::decode(file.readAll()).value_or(QCborValue()).toMap();
}

QString mov(int id) { return s("movie:%1").arg(id); }
RecentEntry recentEntry(const QString &key) { return RecentEntry {key, 0, std::nullopt, std::nullopt}; }

} // namespace

class ConvergenceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SyncBench> _bench;
    std::unique_ptr<test::SyncDevice> _a, _b;

    // Stamps go on the server's clock (the offset measured from each reply
    // takes back any offset of the devices' own): a real pause, longer than
    // the measurement's own spread under load, orders two changes.
    static void later() { QTest::qWait(100); }

    static void pass(test::SyncDevice &d)
    {
        QCoro::waitFor(d.sync->syncNow());
        QCoro::waitFor(d.ratings->flush());
    }

    void attach(test::SyncDevice &d)
    {
        d.sync->attach(test::syncLogin(), d.store.get());
        d.ratings->attach(test::syncLogin(), d.store.get());
        QTRY_VERIFY(!d.sync->running() && !d.ratings->running());
    }

    // Rounds of both devices until neither has anything left to send.
    bool syncUntilQuiet()
    {
        for (int round = 0; round < 3; ++round) {
            pass(*_a);
            pass(*_b);
        }
        for (test::SyncDevice *d : {_a.get(), _b.get()}) {
            if (!d->store->syncPending().isEmpty() || !d->store->ratePending().isEmpty() || d->store->rateWipe())
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        _bench = std::make_unique<test::SyncBench>();
        QCOMPARE(_bench->error, QString());
        _a = _bench->device();
        _b = _bench->device();
    }

    void cleanup()
    {
        _a.reset();
        _b.reset();
        _bench.reset();
    }

    void converge()
    {
        UserStore &a = *_a->store;
        UserStore &b = *_b->store;
        // Both use the account offline before their first sync.
        a.toggleFavorite(s("live:a"));
        a.toggleFavorite(s("live:b"));
        const QString kids = a.createFolder(s("Kids "));
        a.addToFolder(kids, {mov(101)});
        a.saveProgress(mov(1), 30 * kMin, 100 * kMin);
        a.addRecent(recentEntry(mov(1)));
        a.markWatched(mov(2), 90 * kMin);
        a.setMyRating(mov(1), 4, s("tt0000001"), s("Film"), 2001);
        a.setSeriesPointer(7, s("71"), 1, 1);
        a.saveEpisodeProgress(s("series:7"), s("71"), 10 * kMin, 45 * kMin);
        a.addRecent(RecentEntry {s("series:7"), 0, s("71"), s("S01 · B1")});
        a.followSeries(44, s("Followed"), 6, 1700000000);
        a.setPreferredQuality(s("live:a"), s("FHD"));
        later();
        b.toggleFavorite(s("live:c"));
        b.toggleFavorite(s("live:b"));
        const QString kidsB = b.createFolder(s("kids"));
        b.addToFolder(kidsB, {mov(102)});
        b.addRecent(recentEntry(mov(3)));
        b.saveProgress(mov(3), 20 * kMin, 90 * kMin);
        b.setMyRating(mov(1), 2);
        b.setMyRating(s("series:5"), 5);
        later();

        attach(*_a);
        attach(*_b);
        QVERIFY(syncUntilQuiet());
        QCOMPARE(a.favorites(), (QStringList {s("live:b"), s("live:a"), s("live:c")}));
        QCOMPARE(a.folders(), (QList<MyFolder> {MyFolder {kids, s("Kids"), {mov(101), mov(102)}}}));
        QCOMPARE(b.myRating(mov(1)), 2);
        QCOMPARE(a.myRating(mov(1)), 2);
        QVERIFY(b.isWatched(mov(2)));
        QCOMPARE(b.seriesPointer(7)->episodeId, s("71"));
        QVERIFY(b.isFollowingSeries(44));
        QCOMPARE(b.preferredQuality(s("live:a")), std::optional(s("FHD")));
        // Recent entries of both, newest first (A's two within the same
        // moment).
        const QList<RecentEntry> recent = b.recent();
        QCOMPARE(recent.size(), 3);
        QCOMPARE(recent.first().key, mov(3));
        const auto episode = std::find_if(recent.cbegin(), recent.cend(),
                                          [](const RecentEntry &entry) { return entry.key == s("series:7"); });
        QVERIFY(episode != recent.cend());
        QCOMPARE(episode->episodeId, std::optional(s("71")));

        // Interleaved offline changes.
        later();
        a.clearRecent();
        later();
        b.addRecent(recentEntry(mov(4)));
        a.markUnwatched({mov(2)});
        b.markWatched(mov(1));
        a.renameFolder(kids, s("Çocuk"));
        b.toggleFavorite(s("live:d"));
        a.clearAllMyRatings();
        a.unfollowSeries(44);
        later();
        b.setMyRating(s("series:6"), 3);
        a.saveProgress(mov(9), 6 * kMin, 100 * kMin);

        QVERIFY(syncUntilQuiet());
        // "clear:rec" took only the older recent entries.
        QCOMPARE(b.recent().size(), 1);
        QCOMPARE(b.recent().first().key, mov(4));
        QCOMPARE(b.progress(mov(9))->positionMs, 6 * kMin);
        QVERIFY(!b.isWatched(mov(2)));
        QVERIFY(a.isWatched(mov(1)));
        QCOMPARE(a.favorites().first(), s("live:d"));
        QCOMPARE(b.folders().first().name, s("Çocuk"));
        QCOMPARE(b.myRating(mov(1)), std::nullopt);
        QCOMPARE(b.myRating(s("series:5")), std::nullopt);
        QCOMPARE(a.myRating(s("series:6")), 3);
        QVERIFY(!b.isFollowingSeries(44));

        // The server loses its data between A's clear and B's next sync.
        later();
        b.saveProgress(mov(11), 50 * kMin, 100 * kMin);
        later();
        a.clearAllHistory();
        pass(*_a);
        const QString account = *_a->identity->syncAccount();
        _bench->fake.resetSync(account);
        later();
        b.addRecent(recentEntry(mov(12)));
        pass(*_b);
        QVERIFY(b.progress(mov(1))); // B never heard of the clear yet
        pass(*_a);
        QVERIFY(_bench->fake.syncValue(account, s("clear:all")).has_value()); // told again after the reset
        QVERIFY(_bench->fake.syncValue(account, s("list:fav")).has_value());
        QVERIFY(syncUntilQuiet());
        QCOMPARE(b.progress(mov(1)), std::nullopt);
        QCOMPARE(b.progress(mov(11)), std::nullopt);
        QCOMPARE(b.recent().size(), 1);
        QCOMPARE(b.recent().first().key, mov(12));
        QCOMPARE(b.seriesPointer(7), std::nullopt);

        // Both end with the same data.
        const QCborMap diskA = onDisk(a);
        const QCborMap diskB = onDisk(b);
        for (const char *key : {"prog", "recent", "fav", "folders", "seriesPtr", "followSeries"})
            QCOMPARE(canonical(diskA.value(s(key))), canonical(diskB.value(s(key))));
        for (const char *key : {"movie:1", "series:5", "series:6"})
            QCOMPARE(a.myRating(s(key)), b.myRating(s(key)));
        QCOMPARE(diskA.value(s("rate")).toMap().keys(), diskB.value(s("rate")).toMap().keys());
        QCOMPARE(a.favorites(), (QStringList {s("live:d"), s("live:b"), s("live:a"), s("live:c")}));
    }

    // Many recent entries from the other device: at most 150, newest first.
    void recentBound()
    {
        attach(*_a);
        for (int i = 0; i < 170; ++i) {
            _a->offsetMs += 10;
            _a->store->addRecent(recentEntry(mov(2000 + i)));
        }
        pass(*_a);
        attach(*_b);
        const QList<RecentEntry> recent = _b->store->recent();
        QCOMPARE(recent.size(), 150);
        QCOMPARE(recent.first().key, mov(2169));
        QCOMPARE(recent.last().key, mov(2020));
    }
};

ZELVO_TEST_GUILESS_MAIN(ConvergenceTest)

#include "tst_convergence.moc"
} // namespace tst_convergence
