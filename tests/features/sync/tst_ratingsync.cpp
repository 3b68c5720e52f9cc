// Own-rating sync between two devices through the maker's-server fake:
// ratings and wipes (a rating made right after a wipe survives on both),
// the refusals of a batch and of a wipe, re-binding to a changed password
// or another login, and when the service runs.
#include "syncdevices.h"
#include "core/telemetry.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTest>

namespace tst_ratingsync {

using namespace zelvo;

namespace {

const QString kRatings = QStringLiteral("/zelvoiptv/ratings");
using Device = test::SyncDevice;

} // namespace

class RatingSyncTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SyncBench> _bench;
    QStringList _crumbs;

    test::FakeMakerServer &fake() { return _bench->fake; }

    std::unique_ptr<Device> attached(const Profile &profile = test::syncLogin())
    {
        std::unique_ptr<Device> d = _bench->device();
        d->ratings->attach(profile, d->store.get());
        if (!QTest::qWaitFor([&] { return !d->ratings->running(); }, 10000))
            qWarning("the first pull did not end");
        return d;
    }

    static void flush(Device &d) { QCoro::waitFor(d.ratings->flush()); }
    static QString account() { return *QCoro::waitFor(SyncService::accountFor(test::syncLogin())); }

private Q_SLOTS:
    void init()
    {
        _bench = std::make_unique<test::SyncBench>();
        QCOMPARE(_bench->error, QString());
        _crumbs.clear();
        Telemetry::Reporter reporter;
        reporter.addBreadcrumb = [this](const QString &message, const QString &category) {
            _crumbs.append(category + QLatin1Char(':') + message);
        };
        Telemetry::installReporter(reporter);
    }

    void cleanup()
    {
        Telemetry::reset();
        _bench.reset();
    }

    // Ratings meet; a wipe on A removes them everywhere, but the rating A
    // made right after it survives on both. Every request proves the device
    // and names the login only by its code.
    void ratingsAndWipes()
    {
        std::unique_ptr<Device> a = attached();
        std::unique_ptr<Device> b = attached();
        a->store->setMyRating(QStringLiteral("movie:1"), 4, QStringLiteral("tt0000001"), QStringLiteral("Film"), 2001);
        b->store->setMyRating(QStringLiteral("series:2"), 5);
        flush(*a);
        flush(*b);
        flush(*a);
        QCOMPARE(b->store->myRating(QStringLiteral("movie:1")), 4);
        QCOMPARE(a->store->myRating(QStringLiteral("series:2")), 5);
        // The identity goes with the rating.
        const QJsonObject sent = fake().logOf(kRatings).at(2).json.value("items").toArray().at(0).toObject();
        QCOMPARE(sent.value("k").toString(), QStringLiteral("movie:1"));
        QCOMPARE(sent.value("imdb").toString(), QStringLiteral("tt0000001"));
        QCOMPARE(sent.value("title").toString(), QStringLiteral("Film"));
        QCOMPARE(sent.value("year").toInt(), 2001);

        a->store->clearAllMyRatings();
        a->store->setMyRating(QStringLiteral("movie:3"), 2);
        flush(*a);
        flush(*b);
        for (Device *d : {a.get(), b.get()}) {
            QCOMPARE(d->store->myRating(QStringLiteral("movie:1")), std::nullopt);
            QCOMPARE(d->store->myRating(QStringLiteral("series:2")), std::nullopt);
            QCOMPARE(d->store->myRating(QStringLiteral("movie:3")), 2);
            QVERIFY(!d->store->rateWipe() && d->store->ratePending().isEmpty());
        }
        const QList<test::FakeMakerServer::Logged> log = fake().logOf(kRatings);
        QVERIFY(std::any_of(log.cbegin(), log.cend(), [](const auto &r) {
            return r.keys == QStringList {"account", "since", "items", "wipe", "device_id", "device_secret"};
        }));
        for (const test::FakeMakerServer::Logged &request : log) {
            QCOMPARE(request.keys.mid(0, 3), (QStringList {"account", "since", "items"}));
            QVERIFY(request.keys.endsWith(QStringLiteral("device_secret")));
            QVERIFY(!request.body.contains("s3cret") && !request.body.contains("anna"));
        }
        // A cleared rating travels as stars null and is stored as a stamp.
        b->store->setMyRating(QStringLiteral("movie:3"), 0);
        flush(*b);
        flush(*a);
        QCOMPARE(a->store->myRating(QStringLiteral("movie:3")), std::nullopt);
        QCOMPARE(fake().ratingOf(account(), QStringLiteral("movie:3")), QJsonValue(QJsonValue::Null));
    }

    // 400 or 422 to changes with a wipe drops the changes and tries the
    // wipe alone; refused again, the wipe goes too. Any other status keeps
    // everything.
    void refusals_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second"); // 0: accepted
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("changesKept");
        QTest::addColumn<bool>("wipeKept");
        QTest::addColumn<QStringList>("crumbs");
        QTest::newRow("400 then 400") << 400 << 400 << 2 << false << false
                                      << QStringList {"rating:ratings batch rejected 400", "rating:ratings batch rejected 400",
                                                      "rating:ratings wipe rejected 400, dropped"};
        QTest::newRow("422 then accepted") << 422 << 0 << 2 << false << false
                                           << QStringList {"rating:ratings batch rejected 422"};
        QTest::newRow("500") << 500 << 0 << 1 << true << true << QStringList();
    }
    void refusals()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, requests);
        QFETCH(bool, changesKept);
        QFETCH(bool, wipeKept);
        QFETCH(QStringList, crumbs);
        std::unique_ptr<Device> a = attached();
        a->store->setMyRating(QStringLiteral("movie:1"), 3);
        flush(*a);
        a->store->clearAllMyRatings();
        a->store->setMyRating(QStringLiteral("movie:2"), 4);
        const int before = fake().count(kRatings);
        fake().failNth(kRatings, before + 1, first);
        if (second)
            fake().failNth(kRatings, before + 2, second);
        flush(*a);
        const QList<test::FakeMakerServer::Logged> sent = fake().logOf(kRatings).mid(before);
        QCOMPARE(sent.size(), requests);
        QCOMPARE(sent.at(0).json.value("items").toArray().size(), 1);
        if (requests > 1) {
            QVERIFY(sent.at(1).json.value("items").toArray().isEmpty());
            QVERIFY(sent.at(1).json.contains("wipe"));
        }
        QCOMPARE(!a->store->ratePending().isEmpty(), changesKept);
        QCOMPARE(a->store->rateWipe().has_value(), wipeKept);
        QCOMPARE(_crumbs, crumbs);
        // Accepted alone, the wipe reached the server.
        QCOMPARE(fake().ratingOf(account(), QStringLiteral("movie:1")).has_value(), first == 500 || second == 400);
    }

    // A changed password (the same login) sends the ratings again under the
    // new code; another login's code wipes them locally.
    void rebinding()
    {
        std::unique_ptr<Device> a = attached();
        a->store->setMyRating(QStringLiteral("movie:1"), 5);
        flush(*a);
        a->ratings->attach(test::syncLogin(QStringLiteral("anna"), QStringLiteral("n3w")), a->store.get());
        QTRY_VERIFY(!a->ratings->running());
        const QJsonObject last = fake().logOf(kRatings).last().json;
        QCOMPARE(last.value("items").toArray().at(0).toObject().value("k").toString(), QStringLiteral("movie:1"));
        QCOMPARE(fake().ratingOf(last.value("account").toString(), QStringLiteral("movie:1")), QJsonValue(5));
        QCOMPARE(a->store->myRating(QStringLiteral("movie:1")), 5);

        a->ratings->attach(test::syncLogin(QStringLiteral("bob")), a->store.get());
        QTRY_VERIFY(!a->ratings->running());
        QCOMPARE(a->store->myRating(QStringLiteral("movie:1")), std::nullopt);
        QVERIFY(fake().logOf(kRatings).last().json.value("items").toArray().isEmpty());
    }

    // A pull runs when due (a minute after the last run, or with changes
    // waiting); a change runs 3 s later; a pause runs only with changes.
    void triggers()
    {
        std::unique_ptr<Device> a = attached();
        int requests = fake().count(kRatings);
        QCOMPARE(requests, 1);
        QCoro::waitFor(a->ratings->pull());
        QCOMPARE(fake().count(kRatings), requests);
        a->offsetMs += 61000;
        QCoro::waitFor(a->ratings->pull());
        ++requests;
        QCOMPARE(fake().count(kRatings), requests);
        a->ratings->lifecycle()->pause();
        QVERIFY(!a->ratings->running());

        a->store->setMyRating(QStringLiteral("movie:9"), 1);
        QTest::qWait(RatingSync::kDebounceMs / 2);
        QCOMPARE(fake().count(kRatings), requests);
        ++requests;
        QTRY_COMPARE_WITH_TIMEOUT(fake().count(kRatings), requests, 10000);
        QTRY_VERIFY(!a->ratings->running());
        a->store->setMyRating(QStringLiteral("movie:9"), 2);
        a->ratings->lifecycle()->pause();
        ++requests;
        QTRY_COMPARE(fake().count(kRatings), requests);
        QTRY_VERIFY(!a->ratings->running());
        QVERIFY(a->store->ratePending().isEmpty());
    }

    // A server that always says "more": a round that brings nothing and
    // leaves the cursor ends the run; one that moves the cursor a step a
    // round is cut at the round limit.
    void serverAlwaysSaysMore_data()
    {
        QTest::addColumn<bool>("trickle");
        QTest::newRow("nothing new") << false;
        QTest::newRow("the cursor a step a round") << true;
    }
    void serverAlwaysSaysMore()
    {
        QFETCH(bool, trickle);
        std::unique_ptr<Device> a = attached();
        fake().route(kRatings, [trickle](const test::FakeMakerServer::Logged &request, HttpResponder *responder) {
            const qint64 since = qint64(request.json.value("since").toDouble());
            QJsonObject answer {{"more", true}, {"cursor", double(trickle ? since + 1 : since)}};
            responder->respond(200, {{"Content-Type", "application/json"}},
                               QJsonDocument(answer).toJson(QJsonDocument::Compact));
        });
        const int before = fake().count(kRatings);
        a->offsetMs += 61000;
        QCoro::waitFor(a->ratings->pull());
        QTRY_VERIFY(!a->ratings->running());
        QCOMPARE(fake().count(kRatings), before + (trickle ? RatingSync::kMaxRounds : 1));
    }

    // Only accounts with a login sync their ratings.
    void syncable()
    {
        QVERIFY(ratingSyncable(test::syncLogin()));
        QVERIFY(!ratingSyncable(test::syncLogin(QStringLiteral("  "))));
        QVERIFY(!ratingSyncable(test::syncLogin(QStringLiteral("anna"), QString())));
        const Profile publicList(QStringLiteral("m"), QStringLiteral("List"), QStringLiteral("http://h.example/list.m3u"),
                                 QString(), QString(), ProfileKind::m3u);
        QVERIFY(!ratingSyncable(publicList));
        const Profile keyed(QStringLiteral("m"), QStringLiteral("List"),
                            QStringLiteral("http://h.example/get.php?username=u&password=p"), QString(), QString(),
                            ProfileKind::m3u);
        QVERIFY(ratingSyncable(keyed));
    }
};

ZELVO_TEST_GUILESS_MAIN(RatingSyncTest)

#include "tst_ratingsync.moc"
} // namespace tst_ratingsync
