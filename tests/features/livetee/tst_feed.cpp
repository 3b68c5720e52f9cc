// Feeds against the loopback provider: reconnects after a lost upstream,
// the held feed and its take-over, and the player's back-pressure.
#include "features/livetee/feed.h"
#include "features/livetee/livetee.h"
#include "features/livetee/teefile.h"
#include "support/fakemediats.h"
#include "support/testmain.h"
#include "teetestkit.h"

#include <QTemporaryDir>
#include <QTest>

namespace tst_feed {

using namespace zelvo;
using namespace zelvo::test;
using namespace zelvo::test::teekit;

class FeedTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(_f.start(QByteArray(QTest::currentTestFunction()) == "backPressure" ? 40 : 0));
        QString error;
        _rate = FakeMediaTs(readAll(FakeMedia::liveTsOf(FakeMedia::Video::H264, &error))).bytesPerSecond();
        QVERIFY(_rate > 1000);
        _clock.start();
        _requests.clear();
        connect(_f.provider.get(), &FakeProvider::requestSeen, this, [this] { _requests.append(_clock.elapsed()); });
    }
    void cleanup() { _f.stop(); }

    // A connection shorter than 1 s is not reopened: the player's stream ends.
    void shortConnectionEnds()
    {
        _f.provider->setCloseAfter(QStringLiteral("/live/*"), qint64(_rate * 0.4));
        auto player = RelayFixture::open(_f.relay(_f.live()));
        QVERIFY(player->waitFor([&] { return player->closed(); }, 5000));
        QCOMPARE(player->status(), 200);
        QTest::qWait(1000);
        QCOMPARE(_f.upstreamRequests(), 1);
    }

    // After a longer connection the feed reopens after 300 ms; the tee and the
    // player go on at a sync byte.
    void reopensAfterALongConnection()
    {
        QTemporaryDir dir;
        const qint64 cut = qint64(_rate * 1.6) / 188 * 188 + 100; // inside a packet
        _f.provider->setCloseAfter(QStringLiteral("/live/*"), cut);
        const QString url = _f.relay(_f.live());
        const QString file = dir.filePath(QStringLiteral("a.ts"));
        QVERIFY(awaitVoid(_f.tee().recordTo(url, file)));
        auto player = RelayFixture::open(url);
        qint64 cutAt = -1;
        QVERIFY(player->waitFor([&] {
            if (cutAt < 0 && _f.provider->activeCount(QStringLiteral("/live/*")) == 0 && _requests.size() == 1)
                cutAt = _clock.elapsed();
            return _requests.size() >= 2;
        }, 6000));
        QVERIFY(cutAt > 0);
        // The cut is seen by polling, late by as much as a loaded machine
        // delays the poll: the lower bound only tells 300 ms from at once.
        const qint64 delay = _requests.at(1) - cutAt;
        QVERIFY2(delay >= 150 && delay < 700, qPrintable(QString::number(delay)));
        QVERIFY(player->waitFor([&] { return player->body().size() > cut + 2000; }));
        const QByteArray body = player->body();
        QCOMPARE(body.at(cut), '\x47');
        QCOMPARE(body.mid(cut, 1000), body.left(1000)); // the channel from its start again
        QTRY_VERIFY_WITH_TIMEOUT(readAll(file).size() > cut + 1000, 2000);
        const QByteArray tee = readAll(file);
        QCOMPARE(tee.left(cut + 1000), body.left(cut + 1000));
    }

    // Connections of 1..30 s are reopened after the four delays in turn; the
    // fifth loss ends the player's stream.
    void reconnectSequence()
    {
        LiveTeeTiming timing;
        timing.reconnectMs = {100, 400, 700, 1000};
        _f.tee().setTiming(timing);
        _f.provider->setCloseAfter(QStringLiteral("/live/*"), qint64(_rate * 1.3));
        auto player = RelayFixture::open(_f.relay(_f.live()));
        QList<qint64> cuts;
        int active = 0;
        QVERIFY(player->waitFor([&] {
            const int now = _f.provider->activeCount(QStringLiteral("/live/*"));
            if (active == 1 && now == 0)
                cuts.append(_clock.elapsed());
            active = now;
            return player->closed();
        }, 15000));
        QCOMPARE(_requests.size(), 5);
        QCOMPARE(cuts.size(), 5);
        for (int i = 0; i < 4; ++i) {
            const qint64 delay = _requests.at(i + 1) - cuts.at(i);
            QVERIFY2(qAbs(delay - timing.reconnectMs.at(i)) < 120, qPrintable(QString::number(delay)));
        }
        QTest::qWait(500);
        QCOMPARE(_f.upstreamRequests(), 5);
    }

    // A held feed keeps writing after its player left; without a request the
    // take-over window closes the live connection.
    void heldFeed()
    {
        QTemporaryDir dir;
        LiveTeeTiming timing;
        timing.takeOverMs = 800;
        _f.tee().setTiming(timing);
        const QString url = _f.relay(_f.live());
        QVERIFY(awaitVoid(_f.tee().recordTo(url, dir.filePath(QStringLiteral("a.ts")))));
        auto player = RelayFixture::open(url);
        QVERIFY(player->waitFor([&] { return _f.tee().written(url) > 2000; }));
        QVERIFY(_f.tee().replayHere(url));
        player.reset();
        const qint64 before = _f.tee().written(url);
        QTest::qWait(800);
        QVERIFY(_f.tee().written(url) > before + qint64(_rate * 0.4));
        QCOMPARE(_f.provider->activeCount(QStringLiteral("/live/*")), 1);

        _f.tee().replayToLive(url);
        QTest::qWait(400);
        QCOMPARE(_f.provider->activeCount(QStringLiteral("/live/*")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(_f.provider->activeCount(QStringLiteral("/live/*")), 0, 2000);
        QVERIFY(!_f.tee().entryFor(url)->held);
        // The next request opens a new connection.
        auto next = RelayFixture::open(url);
        QVERIFY(next->waitFor([&] { return next->body().size() > 1000; }));
        QCOMPARE(_f.upstreamRequests(), 2);
    }

    // Without a reader a player that stops reading holds the provider back,
    // and the tee with it; with a ring neither waits.
    void backPressure()
    {
        QTemporaryDir dir;
        const QString url = _f.relay(_f.live(RelayFixture::kFastChannel));
        QVERIFY(awaitVoid(_f.tee().recordTo(url, dir.filePath(QStringLiteral("a.ts")))));
        auto player = RelayFixture::open(url, {}, "GET", 16 * 1024);
        player->reading = false;
        qint64 last = -1;
        QElapsedTimer still;
        QVERIFY(player->waitFor([&] {
            const qint64 now = _f.tee().written(url);
            if (now != last) {
                last = now;
                still.start();
            }
            return now > 0 && still.elapsed() > 1000;
        }, 20000));
        QCOMPARE(_f.provider->activeCount(QStringLiteral("/live/*")), 1);

        const QString ringUrl = _f.relay(_f.live(RelayFixture::kFastChannel));
        auto ringPlayer = RelayFixture::open(ringUrl, {}, "GET", 16 * 1024);
        QVERIFY(ringPlayer->waitHead());
        QVERIFY(*await(_f.tee().startShift(ringUrl, dir.filePath(QStringLiteral("ring")), 64 * 1024 * 1024)));
        ringPlayer->reading = false;
        QTest::qWait(3000);
        const qint64 received = _f.tee().shiftReceived(ringUrl);
        QTest::qWait(1000);
        QVERIFY(_f.tee().shiftReceived(ringUrl) > received + 2 * 1024 * 1024);
        QVERIFY(awaitVoid(_f.tee().stopShift(ringUrl)));
    }

private:
    RelayFixture _f;
    double _rate = 0;
    QElapsedTimer _clock;
    QList<qint64> _requests;
};

ZELVO_TEST_GUILESS_MAIN(FeedTest)

#include "tst_feed.moc"
} // namespace tst_feed
