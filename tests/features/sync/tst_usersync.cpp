// User-data sync between two devices of one IPTV login through the
// maker's-server fake: progress, favourites with the first-sync union, a
// change made while its batch is in flight, server resets, paging, the
// triggers (single flight, the desktop resume rule), and hostile answers
// (a flood of items, "more" without end).
#include "syncdevices.h"
#include "core/http/httpresponder.h"
#include "support/stallprobe.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_usersync {

using namespace zelvo;

namespace {

const QString kSync = QStringLiteral("/zelvoiptv/sync");

Profile login()
{
    return test::syncLogin();
}

using Device = test::SyncDevice;

} // namespace

class UserSyncTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::SyncBench> _bench;
    test::FakeMakerServer *_fake = nullptr;

    std::unique_ptr<Device> device(qint64 offsetMs = 0) { return _bench->device(offsetMs); }

    void attach(Device &d)
    {
        d.sync->attach(login(), d.store.get());
        QTRY_VERIFY(!d.sync->running());
        QTRY_VERIFY(d.identity->syncAccount().has_value());
    }

    static void run(Device &d) { QCoro::waitFor(d.sync->syncNow()); }

private Q_SLOTS:
    void init()
    {
        _bench = std::make_unique<test::SyncBench>();
        QCOMPARE(_bench->error, QString());
        _fake = &_bench->fake;
    }

    void cleanup() { _bench.reset(); }

    // Progress and favourites meet; the first sync of B unites its own
    // favourites with A's, stamps the union newer and uploads it in the same
    // run, and A takes it. Every request proves the device.
    void twoDevicesConverge()
    {
        std::unique_ptr<Device> a = device();
        std::unique_ptr<Device> b = device();
        a->store->saveProgress(QStringLiteral("movie:1"), 60000, 600000);
        a->store->toggleFavorite(QStringLiteral("movie:1"));
        b->store->toggleFavorite(QStringLiteral("live:9"));
        attach(*a);
        attach(*b);
        QCOMPARE(b->store->progress(QStringLiteral("movie:1"))->positionMs, 60000);
        QCOMPARE(b->store->favorites(), (QStringList {"movie:1", "live:9"}));
        run(*a);
        QCOMPARE(a->store->favorites(), (QStringList {"movie:1", "live:9"}));
        QVERIFY(a->store->syncPending().isEmpty() && b->store->syncPending().isEmpty());
        for (const test::FakeMakerServer::Logged &request : _fake->logOf(kSync)) {
            QCOMPARE(request.keys, (QStringList {"account", "since", "items", "device_id", "device_secret"}));
            QCOMPARE(request.json.value("account").toString(), *a->identity->syncAccount());
            QVERIFY(!request.body.contains("s3cret") && !request.body.contains("anna"));
        }
        QVERIFY(a->sync->lastSyncAt());
        QCOMPARE(a->identity->syncAccount(), b->identity->syncAccount());
    }

    // A change made while the fake holds its batch's reply stays queued and
    // reaches B on the next run.
    void changeWhileInFlight()
    {
        std::unique_ptr<Device> a = device();
        std::unique_ptr<Device> b = device();
        attach(*a);
        attach(*b);
        const int next = _fake->count(kSync) + 1;
        _fake->holdNth(kSync, next);
        a->store->saveProgress(QStringLiteral("movie:2"), 1000, 900000);
        QCoro::Task<void> running = a->sync->syncNow();
        QTRY_COMPARE(_fake->held(), 1);
        a->store->saveProgress(QStringLiteral("movie:2"), 5000, 900000);
        _fake->release(kSync, next);
        QCoro::waitFor(std::move(running));
        QCOMPARE(a->store->syncPending().size(), 1);
        run(*a);
        QVERIFY(a->store->syncPending().isEmpty());
        run(*b);
        QCOMPARE(b->store->progress(QStringLiteral("movie:2"))->positionMs, 5000);
    }

    // B's clock is an hour behind: its stamps go on the server's clock, so
    // its later change wins on A, and a later change on A still wins on B.
    // (The offset is process-wide: each device runs right before it
    // changes something, as a lone device would have.)
    void clockOffAnHour()
    {
        std::unique_ptr<Device> a = device();
        std::unique_ptr<Device> b = device(-3600 * 1000);
        attach(*a);
        attach(*b);
        run(*a);
        a->store->saveProgress(QStringLiteral("movie:5"), 7000, 900000);
        run(*a);
        run(*b);
        QCOMPARE(b->store->progress(QStringLiteral("movie:5"))->positionMs, 7000);
        QVERIFY(UserStore::serverClockOffset > 3590 * 1000);
        // The measured offset spreads by a few milliseconds under load: a
        // real pause orders the two changes.
        QTest::qWait(100);
        b->store->saveProgress(QStringLiteral("movie:5"), 2000, 900000);
        run(*b);
        run(*a);
        QCOMPARE(a->store->progress(QStringLiteral("movie:5"))->positionMs, 2000);
        QTest::qWait(100);
        a->store->saveProgress(QStringLiteral("movie:5"), 9000, 900000);
        run(*a);
        run(*b);
        QCOMPARE(b->store->progress(QStringLiteral("movie:5"))->positionMs, 9000);
    }

    // A reset signal causes one full upload from cursor 0 in the run; a
    // second signal in the same run is ignored.
    void resets_data()
    {
        QTest::addColumn<int>("kind"); // 0 reset flag on two replies, 1 data lost with a new epoch
        QTest::newRow("reset true, twice") << 0;
        QTest::newRow("cursor back, new epoch") << 1;
    }
    void resets()
    {
        QFETCH(int, kind);
        std::unique_ptr<Device> a = device();
        a->store->saveProgress(QStringLiteral("movie:3"), 1000, 900000);
        a->store->saveProgress(QStringLiteral("movie:4"), 1000, 900000);
        attach(*a);
        const QString account = *a->identity->syncAccount();
        if (kind == 0) {
            _fake->replyReset(account, 2);
        } else {
            _fake->resetSync(account);
        }
        const int before = _fake->count(kSync);
        run(*a);
        const QList<test::FakeMakerServer::Logged> sent = _fake->logOf(kSync).mid(before);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).json.value("since").toInt(), 0);
        QVERIFY(sent.at(1).json.value("items").toArray().size() >= 2);
        QVERIFY(_fake->syncValue(account, QStringLiteral("prog:movie:3")));
    }

    // "more", or a full batch of 500, brings another request in the run.
    void paging()
    {
        std::unique_ptr<Device> a = device();
        for (int i = 0; i < 620; ++i)
            a->store->saveProgress(QStringLiteral("movie:%1").arg(1000 + i), 1000, 900000);
        attach(*a);
        QCOMPARE(_fake->logOf(kSync).size(), 2);
        QCOMPARE(_fake->logOf(kSync).at(0).json.value("items").toArray().size(), 500);
        std::unique_ptr<Device> b = device();
        _fake->syncPageSize = 250;
        attach(*b);
        QCOMPARE(_fake->logOf(kSync).size(), 2 + 3);
        QVERIFY(b->store->progress(QStringLiteral("movie:1619")));
    }

    // A hostile server's one answer of 20,000 recent items: the event loop
    // keeps turning while it merges, the list keeps the newest 150 and the
    // user file stays small.
    void twentyThousandRecentItems()
    {
        std::unique_ptr<Device> a = device();
        attach(*a);
        const qint64 base = a->nowMs() + 60000;
        QJsonArray items;
        for (int i = 0; i < 20000; ++i) {
            const int n = (i * 7919) % 20000; // every number below 20,000 once, shuffled
            const QString key = QStringLiteral("movie:%1").arg(n);
            items.append(QJsonObject {{"k", QStringLiteral("rec:") + key},
                                      {"v", QJsonObject {{"k", key}, {"t", double(base + n)}}},
                                      {"t", double(base + n)}});
        }
        const QByteArray flood = QJsonDocument(QJsonObject {{"cursor", 1}, {"items", items}}).toJson(QJsonDocument::Compact);
        int answered = 0;
        _fake->route(kSync, [&](const test::FakeMakerServer::Logged &, HttpResponder *responder) {
            responder->respond(200, {{"Content-Type", "application/json"}}, answered++ == 0 ? flood : QByteArray(R"({"cursor":1})"));
        });
        test::StallProbe probe;
        run(*a);
        probe.stop();
        QVERIFY2(probe.worstMs() < 50, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(probe.worstMs())));
        QCOMPARE(answered, 1);
        const QList<RecentEntry> recent = a->store->recent();
        QCOMPARE(recent.size(), 150);
        QCOMPARE(recent.first().key, QStringLiteral("movie:19999"));
        QCOMPARE(recent.last().key, QStringLiteral("movie:19850"));
        QVERIFY(QCoro::waitFor(a->store->flush()));
        QVERIFY2(QFileInfo(a->store->path()).size() < 32 * 1024, qPrintable(QString::number(QFileInfo(a->store->path()).size())));
    }

    // A server that always says "more": a round that brings nothing and
    // leaves the cursor where it was ends the run, one that brings an item
    // a round is cut at the round limit; either way the timers and the
    // lifecycle start nothing until the back-off has passed.
    void serverAlwaysSaysMore_data()
    {
        QTest::addColumn<bool>("trickle");
        QTest::newRow("nothing new") << false;
        QTest::newRow("an item a round") << true;
    }
    void serverAlwaysSaysMore()
    {
        QFETCH(bool, trickle);
        std::unique_ptr<Device> a = device();
        attach(*a);
        const qint64 t = a->nowMs();
        _fake->route(kSync, [trickle, t](const test::FakeMakerServer::Logged &request, HttpResponder *responder) {
            const qint64 since = qint64(request.json.value("since").toDouble());
            QJsonObject answer {{"more", true}, {"cursor", double(trickle ? since + 1 : since)}};
            if (trickle) {
                answer.insert("items", QJsonArray {QJsonObject {{"k", QStringLiteral("prog:movie:%1").arg(since)},
                                                                {"v", QJsonObject {{"p", 1000}, {"d", 900000}}},
                                                                {"t", double(t + since)}}});
            }
            responder->respond(200, {{"Content-Type", "application/json"}}, QJsonDocument(answer).toJson(QJsonDocument::Compact));
        });
        const int perRun = trickle ? UserDataSync::kMaxRounds : 1;
        const int before = _fake->count(kSync);
        run(*a);
        QCOMPARE(_fake->count(kSync), before + perRun);

        a->offsetMs += 70000; // past the desktop's resume gap, inside the back-off
        a->sync->lifecycle()->show();
        a->sync->lifecycle()->pause();
        QVERIFY(!a->sync->running());
        QCOMPARE(_fake->count(kSync), before + perRun);
        a->offsetMs += UserDataSync::kBackoffMs;
        a->sync->lifecycle()->show();
        QVERIFY(a->sync->running());
        QTRY_VERIFY(!a->sync->running());
        QCOMPARE(_fake->count(kSync), before + 2 * perRun);
    }

    // Single flight: asked during a run, exactly one more run; on the
    // desktop a resume 30 s after a run syncs nothing.
    void triggers()
    {
        std::unique_ptr<Device> a = device();
        attach(*a);
        const int before = _fake->count(kSync);
        _fake->holdNth(kSync, before + 1);
        QCoro::Task<void> first = a->sync->syncNow();
        QTRY_COMPARE(_fake->held(), 1);
        QCoro::Task<void> second = a->sync->syncNow();
        QCoro::Task<void> third = a->sync->syncNow();
        _fake->release(kSync, before + 1);
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(std::move(third));
        QCOMPARE(_fake->count(kSync), before + 2);

        a->offsetMs += 30000;
        a->sync->lifecycle()->show();
        QVERIFY(!a->sync->running());
        a->offsetMs += 40000;
        a->sync->lifecycle()->show();
        QVERIFY(a->sync->running());
        QTRY_VERIFY(!a->sync->running());
        QCOMPARE(_fake->count(kSync), before + 3);
    }
};

ZELVO_TEST_GUILESS_MAIN(UserSyncTest)

#include "tst_usersync.moc"
} // namespace tst_usersync
