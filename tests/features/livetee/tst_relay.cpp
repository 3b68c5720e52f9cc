// The relay's requests against the loopback provider: what reaches the
// player, what reaches the provider, and which entries the registry keeps.
#include "features/livetee/feed.h"
#include "features/livetee/livetee.h"
#include "support/fakemediats.h"
#include "support/testmain.h"
#include "teetestkit.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tst_relay {

using namespace zelvo;
using namespace zelvo::test;
using namespace zelvo::test::teekit;

// Each test turns a provider address into a relay address with _f.relay, sends a raw request to it
// with RelayFixture::open, and pumps the connection with waitHead or waitFor before it looks at
// the answer. The provider's own request list then shows what the relay passed upstream. Faults,
// redirects and recordings are set before the request they are meant for. The exact request counts
// hold only because the fixture is restarted around each test.
class RelayTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test also calls this before each data row, so both rows of redirects count their requests
    // from zero.
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    void addressesAndMethods()
    {
        const QString url = _f.relay(_f.live());
        static const QRegularExpression shape(QStringLiteral("^http://127\\.0\\.0\\.1:[0-9]+/[0-9a-f]{32}/live\\.ts$"));
        QVERIFY(shape.match(url).hasMatch());
        QVERIFY(_f.tee().owns(url));
        // The eviction test builds on this: repeated calls for one channel fill the registry with
        // separate entries.
        QVERIFY(url != _f.relay(_f.live())); // every call a new token
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(_f.tee().port());
        struct Case {
            QString url;
            QByteArray method;
            int status;
        };
        // An address without a known token gives 404 whatever its shape, while a known token with
        // a refused method gives 405.
        const QList<Case> cases = {
            {base + u'/', "GET", 404},
            {base + QStringLiteral("/0123456789abcdef0123456789abcdef/live.ts"), "GET", 404},
            {url, "POST", 405},
            {url, "DELETE", 405},
        };
        for (const Case &c : cases) {
            auto raw = RelayFixture::open(c.url, "Content-Length: 0\r\n", c.method);
            QVERIFY(raw->waitHead());
            QCOMPARE(raw->status(), c.status);
            // The end of an empty answer shows as a closed connection or a zero length. Without
            // this wait the body check could pass before late bytes arrive.
            QVERIFY(raw->waitFor([&] { return raw->closed() || raw->header("content-length") == "0"; }));
            QVERIFY(raw->body().isEmpty());
        }
        // This has to come before the next open, which does reach the provider.
        QCOMPARE(_f.upstreamRequests(), 0);
        // Whatever follows the token.
        auto other = RelayFixture::open(QString(url).replace(QStringLiteral("live.ts"), QStringLiteral("x/y.ts")));
        QVERIFY(other->waitHead());
        QCOMPARE(other->status(), 200);
        QCOMPARE(other->header("content-type"), QByteArray("video/mp2t"));
        QVERIFY(other->waitFor([&] { return other->body().size() > 2000; }));
        // 0x47 is the sync byte that starts each MPEG-TS packet, so the player begins on a packet
        // boundary.
        QCOMPARE(other->body().at(0), '\x47');
        QVERIFY(!_f.tee().owns(base + QStringLiteral("/0123456789abcdef0123456789abcdef/live.ts")));
        QVERIFY(!_f.tee().owns(QStringLiteral("not a url")));
    }

    // Failures before the head give 502 with an empty body; an answer outside
    // 2xx passes with its body and is neither written nor reopened.
    void upstreamFailures()
    {
        QTemporaryDir dir;
        // Listening without a port number makes the system pick a free one. Once the server is
        // closed nobody listens there, so the relay's connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 deadPort = closed.serverPort();
        closed.close();
        const QString refused = _f.relay(QStringLiteral("http://127.0.0.1:%1/live.ts").arg(deadPort));
        auto raw = RelayFixture::open(refused);
        QVERIFY(raw->waitHead());
        QCOMPARE(raw->status(), 502);

        _f.provider->setStatus(QStringLiteral("/live/*"), 404);
        const QString url = _f.relay(_f.live());
        const QString file = dir.filePath(QStringLiteral("a.ts"));
        QVERIFY(awaitVoid(_f.tee().recordTo(url, file)));
        auto missing = RelayFixture::open(url);
        QVERIFY(missing->waitHead());
        QCOMPARE(missing->status(), 404);
        QVERIFY(missing->waitFor([&] { return missing->body() == "status 404\n"; }));
        // A lost live feed reopens after about 300 ms, so a wrong reopen would show in the request
        // count by now.
        QTest::qWait(1500);
        // QFileInfo gives 0 for a missing file too, so this holds whether or not the file was
        // created.
        QCOMPARE(QFileInfo(file).size(), qint64(0));
        QCOMPARE(_f.tee().written(url), qint64(0));
        // The refused address pointed to another port and does not count here.
        QCOMPARE(_f.upstreamRequests(), 1);
    }

    // A body with a length keeps it and is never reopened; a range request
    // gets the provider's status and range.
    void answersWithALength()
    {
        const QString movie = _f.provider->movieUrl(1001, QStringLiteral("mp4"));
        const qint64 size = QFileInfo(_f.media.vod).size();
        const QString url = _f.relay(movie);
        auto raw = RelayFixture::open(url);
        QVERIFY(raw->waitHead());
        QCOMPARE(raw->status(), 200);
        QCOMPARE(raw->header("content-length").toLongLong(), size);
        QVERIFY(raw->waitFor([&] { return raw->body().size() >= size; }));
        QCOMPARE(raw->body(), readAll(_f.media.vod));

        auto range = RelayFixture::open(url, "Range: bytes=10-19\r\n");
        QVERIFY(range->waitHead());
        QCOMPARE(range->status(), 206);
        // Both ends of a byte range are inclusive: 10-19 is ten bytes, the same as mid(10, 10)
        // below.
        QCOMPARE(range->header("content-range"), QByteArray("bytes 10-19/") + QByteArray::number(size));
        QVERIFY(range->waitFor([&] { return range->body().size() >= 10; }));
        QCOMPARE(range->body(), readAll(_f.media.vod).mid(10, 10));
        // Leaves time for a reopen after the complete body, which would appear as a third movie
        // request.
        QTest::qWait(1200);
        int movies = 0;
        for (const HttpRequest &request : _f.provider->requests())
            movies += request.path.startsWith(u"/movie/") ? 1 : 0;
        QCOMPARE(movies, 2);
        QCOMPARE(_f.provider->requests().last().header("range"), QByteArray("bytes=10-19"));
    }

    // Five redirects are followed; the sixth answer reaches the player.
    void redirects_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<int>("status");
        QTest::newRow("five") << 5 << 200;
        QTest::newRow("six") << 6 << 307;
    }
    void redirects()
    {
        QFETCH(int, hops);
        QFETCH(int, status);
        const QString livePath = QUrl(_f.live()).path();
        for (int i = 0; i < hops; ++i) {
            // The last hop leads to the live channel. With five hops, /hop/0 to /hop/3 each point
            // to the next and /hop/4 points to the channel.
            const QString next = i + 1 < hops ? QStringLiteral("/hop/%1").arg(i + 1) : livePath;
            _f.provider->setRedirect(QStringLiteral("/hop/%1").arg(i), 307, next);
        }
        const QString url = _f.relay(_f.provider->baseUrl() + QStringLiteral("/hop/0"));
        auto raw = RelayFixture::open(url);
        QVERIFY(raw->waitHead());
        QCOMPARE(raw->status(), status);
        if (status == 200) {
            QVERIFY(raw->waitFor([&] { return raw->body().size() > 1000; }));
            QCOMPARE(raw->body().at(0), '\x47');
        }
        // Both rows end at six: five hops plus the channel, or six hops of which the last one's
        // 307 goes to the player.
        QCOMPARE(_f.provider->requests().size(), 6); // a sixth hop is not taken
    }

    // A redirect to another scheme ends the open; credentials stay behind
    // on a hop to another host or port.
    void redirectSafety()
    {
        _f.provider->setRedirect(QStringLiteral("/to-file"), 302, QStringLiteral("file:///etc/passwd"));
        auto raw = RelayFixture::open(_f.relay(_f.provider->baseUrl() + QStringLiteral("/to-file")));
        QVERIFY(raw->waitHead());
        QCOMPARE(raw->status(), 502);
        QVERIFY(raw->waitFor([&] { return raw->closed() || raw->header("content-length") == "0"; }));
        QVERIFY(raw->body().isEmpty());
        QCOMPARE(_f.provider->requests().size(), 1);

        // A second provider on its own port is a different origin, although the host is the same.
        FakeProvider other(fixturesDir() + QStringLiteral("/provider"));
        other.setMedia(_f.media);
        QVERIFY(other.listen());
        const QString target = other.liveUrl(RelayFixture::kChannel);
        _f.provider->setRedirect(QStringLiteral("/same"), 302, QStringLiteral("/away"));
        _f.provider->setRedirect(QStringLiteral("/away"), 302, target);
        auto hop = RelayFixture::open(_f.relay(_f.provider->baseUrl() + QStringLiteral("/same")),
                                      "Authorization: Basic dTpw\r\nCookie: a=b\r\nX-Player: 1\r\n");
        QVERIFY(hop->waitHead());
        QCOMPARE(hop->status(), 200);
        const QList<HttpRequest> here = _f.provider->requests();
        QCOMPARE(here.size(), 3);
        // Index 0 is /to-file, 1 is /same and 2 is /away, so this request came after a hop within
        // one origin and still carries the credentials.
        QCOMPARE(here.at(2).header("authorization"), QByteArray("Basic dTpw"));
        QCOMPARE(here.at(2).header("accept-encoding"), QByteArray("identity"));
        QTRY_COMPARE(other.requests().size(), 1);
        const HttpRequest away = other.requests().first();
        QVERIFY(!away.hasHeader("authorization"));
        QVERIFY(!away.hasHeader("cookie"));
        // Only the credentials are dropped on the way; an ordinary field of the player still
        // arrives.
        QCOMPARE(away.header("x-player"), QByteArray("1"));
    }

    void repeatedFieldIsRefused()
    {
        // The repeated value differs from video/mp2t only in case, and even that is answered with
        // 502 instead of picking one of the two.
        _f.provider->setExtraHeader(QStringLiteral("/live/*"), "content-type", "video/MP2T");
        auto raw = RelayFixture::open(_f.relay(_f.live()));
        QVERIFY(raw->waitHead());
        QCOMPARE(raw->status(), 502);
    }

    // The 33rd entry evicts the oldest one not in use: a recording entry stays.
    void eviction()
    {
        QTemporaryDir dir;
        const QString recording = _f.relay(_f.live());
        QVERIFY(awaitVoid(_f.tee().recordTo(recording, dir.filePath(QStringLiteral("r.ts")))));
        const QString second = _f.relay(_f.live());
        QStringList rest;
        for (int i = 0; i < 30; ++i)
            rest.append(_f.relay(_f.live()));
        // One recording entry, the second and 30 more make exactly 32, so nothing has been evicted
        // yet.
        QCOMPARE(_f.tee().entryCount(), 32);
        QVERIFY(_f.tee().owns(second));
        rest.append(_f.relay(_f.live()));
        QCOMPARE(_f.tee().entryCount(), 32);
        QVERIFY(_f.tee().owns(recording));
        // The recording entry is older but in use, so the choice falls on the next oldest.
        QVERIFY(!_f.tee().owns(second));
        // An evicted token is answered like one that never existed.
        auto gone = RelayFixture::open(second);
        QVERIFY(gone->waitHead());
        QCOMPARE(gone->status(), 404);
        // The recording still writes.
        auto player = RelayFixture::open(recording);
        QVERIFY(player->waitFor([&] { return _f.tee().written(recording) > 1000; }));
    }

    // A HEAD takes nothing from the next GET: it finds the held feed and
    // leaves it for the request that follows.
    void headLeavesTheHeldFeed()
    {
        QTemporaryDir dir;
        const QString url = _f.relay(_f.live());
        QVERIFY(awaitVoid(_f.tee().recordTo(url, dir.filePath(QStringLiteral("a.ts")))));
        auto player = RelayFixture::open(url);
        QVERIFY(player->waitFor([&] { return _f.tee().written(url) > 2000; }));
        // The player now reads from the tee file, and replayToLive then offers the live feed to
        // the next request. Both requests below must arrive before the take-over window closes the
        // feed.
        QVERIFY(_f.tee().replayHere(url));
        _f.tee().replayToLive(url);
        player.reset();
        auto head = RelayFixture::open(url, {}, "HEAD");
        QVERIFY(head->waitHead());
        QCOMPARE(head->status(), 200);
        QVERIFY(_f.tee().entryFor(url)->held);
        auto next = RelayFixture::open(url);
        QVERIFY(next->waitFor([&] { return next->body().size() > 1000; }));
        QCOMPARE(next->body().at(0), '\x47');
        // The HEAD was answered and the GET served from the first connection; a feed that was
        // dropped and reopened would give 2.
        QCOMPARE(_f.upstreamRequests(), 1);
    }

    // Eight relayed streams of the one provider flow side by side for 20 s,
    // each at the channel's own rate.
    void eightStreams()
    {
        QString error;
        const double rate =
            FakeMediaTs(readAll(FakeMedia::liveTsOf(FakeMedia::Video::H264, &error))).bytesPerSecond();
        std::vector<std::unique_ptr<Raw>> players;
        for (int i = 0; i < 8; ++i)
            players.push_back(RelayFixture::open(_f.relay(_f.live())));
        QElapsedTimer clock;
        clock.start();
        auto &last = players.back();
        // One player's waitFor drives the loop for all eight. The predicate empties every socket
        // into its buffer, since a player that is not read would hold its provider connection back
        // and fall below the rate.
        last->waitFor([&] {
            for (auto &player : players)
                player->in += player->socket.readAll();
            return clock.elapsed() >= 20000;
        }, 25000);
        for (auto &player : players) {
            QCOMPARE(player->status(), 200);
            QCOMPARE(player->body().at(0), '\x47');
            // 18 of the 20 seconds' bytes are enough, which leaves 10 % for connecting and for
            // data still on its way.
            QVERIFY2(player->body().size() > qint64(rate * 18), qPrintable(QString::number(player->body().size())));
            QVERIFY(!player->closed());
        }
        // Eight addresses of the same channel mean eight provider connections: none is shared, and
        // none was lost and reopened.
        QCOMPARE(_f.upstreamRequests(), 8);
        QCOMPARE(_f.provider->activeCount(QStringLiteral("/live/*")), 8);
    }

private:
    // Tests leave their redirects, statuses and extra fields set on its provider, so they depend
    // on the restart in between.
    RelayFixture _f;
};

ZELVO_TEST_GUILESS_MAIN(RelayTest)

#include "tst_relay.moc"
} // namespace tst_relay
