// Replays of the tee files: the paused live edge byte for byte, a jump into
// closed files read by real libmpv, file switches and the upstream's end.
#include "features/livetee/livetee.h"
#include "features/livetee/replay.h"
#include "features/livetee/teefile.h"
#include "features/livetee/tsscan.h"
#include "mpvprobe.h"
#include "support/fakemediats.h"
#include "support/testmain.h"
#include "teetestkit.h"

#include <QTemporaryDir>
#include <QTest>

namespace tst_replay {

using namespace zelvo;
using namespace zelvo::test;
using namespace zelvo::test::teekit;

class ReplayTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(_f.start(QByteArray(QTest::currentTestFunction()) == "pauseAtTheLiveEdge" ? 10 : 0)); }
    void cleanup() { _f.stop(); }

    // replayHere, then a player that reads nothing for 10 s: afterwards it
    // gets every byte written meanwhile, and across a file switch it goes on
    // at the start of the next file.
    void pauseAtTheLiveEdge()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.ts"));
        const QString b = dir.filePath(QStringLiteral("b.ts"));
        const QString url = _f.relay(_f.live(RelayFixture::kFastChannel));
        QVERIFY(awaitVoid(_f.tee().recordTo(url, a)));
        auto player = RelayFixture::open(url, {}, "GET", 64 * 1024);
        QVERIFY(player->waitFor([&] { return player->body().size() > 200000; }));
        QVERIFY(_f.tee().replayHere(url));
        QVERIFY(_f.tee().isReplaying(url));
        player->reading = false;
        QTest::qWait(10000);
        const qint64 during = _f.tee().written(url);
        QVERIFY(during > player->body().size() + 8 * 1024 * 1024);
        player->resume();
        QVERIFY2(player->waitFor([&] { return player->body().size() >= during; }, 20000),
                 qPrintable(QStringLiteral("%1 of %2").arg(player->body().size()).arg(during)));
        QVERIFY(_f.tee().replayNeeds(url, a));

        QVERIFY(awaitVoid(_f.tee().recordTo(url, b)));
        const qint64 aBytes = QFileInfo(a).size();
        QVERIFY2(player->waitFor([&] { return player->body().size() >= aBytes + 1024 * 1024; }, 20000),
                 qPrintable(QStringLiteral("%1 of %2").arg(player->body().size()).arg(aBytes + 1024 * 1024)));
        QVERIFY(!_f.tee().replayNeeds(url, a));
        QVERIFY(_f.tee().replayNeeds(url, b));
        const QByteArray body = player->body();
        const QByteArray files = readAll(a) + readAll(b);
        QVERIFY(files.size() >= body.size());
        QVERIFY(body == files.left(body.size())); // without a gap or a repeat
        QCOMPARE(_f.upstreamRequests(), 1);
    }

    // Three closed files; a moment in the middle of the second: the replay
    // starts with the head and a keyframe on the right side of the moment,
    // and libmpv plays it.
    void jumpIntoClosedFiles()
    {
        QTemporaryDir dir;
        const QString url = _f.relay(_f.live());
        QStringList paths;
        auto player = RelayFixture::open(url);
        for (int i = 0; i < 4; ++i) {
            paths.append(dir.filePath(QStringLiteral("%1.ts").arg(i)));
            QVERIFY(awaitVoid(_f.tee().recordTo(url, paths.last())));
            if (i < 3)
                player->waitFor([] { return false; }, 2500); // 2.5 s of the channel
        }
        const std::shared_ptr<TeeEntry> entry = _f.tee().entryFor(url);
        const std::shared_ptr<TeeFile> second = entry->files.at(1);
        QVERIFY(second->closed);
        const qint64 from = second->index.first();
        const qint64 to = second->index.at(second->index.size() - 2);
        const qint64 middle = (from + to) / 2;
        const QByteArray secondBytes = readAll(paths.at(1));
        const auto keys = tsKeyframes(secondBytes);
        QVERIFY(keys && !keys->offsets.isEmpty());

        for (const bool later : {false, true}) {
            const auto reached = await(_f.tee().replayFrom(url, QDateTime::fromMSecsSinceEpoch(middle), later));
            QVERIFY(reached && *reached);
            const qint64 ms = (*reached)->toMSecsSinceEpoch();
            QVERIFY2(later ? ms >= middle : ms <= middle, qPrintable(QString::number(ms - middle)));
            QVERIFY(ms >= from && ms <= to);
            QVERIFY(_f.tee().replayNeeds(url, paths.at(1)));
            QVERIFY(!_f.tee().replayNeeds(url, paths.at(0)));
            auto replay = RelayFixture::open(url);
            QVERIFY(replay->waitFor([&] { return replay->body().size() > 376 + 4000; }));
            QCOMPARE(replay->body().left(376), keys->head);
            const qsizetype at = secondBytes.indexOf(replay->body().mid(376, 4000));
            QVERIFY(keys->offsets.contains(at));
            QCOMPARE(second->msAt(at).value_or(-1), ms);
        }
        QCOMPARE(_f.upstreamRequests(), 1);

        QVERIFY(await(_f.tee().replayFrom(url, QDateTime::fromMSecsSinceEpoch(middle), false)).value_or(std::nullopt));
        // The recorder lets go of deleted files, but never of the one being
        // written nor of the one the replay reads (moved there, not yet read).
        QCOMPARE(_f.tee().recordedSince(url)->toMSecsSinceEpoch(), entry->files.at(0)->index.first());
        _f.tee().forget(paths.at(0));
        _f.tee().forget(paths.at(1));
        _f.tee().forget(paths.at(3));
        QCOMPARE(entry->files.size(), 3);
        QCOMPARE(entry->files.first()->path, paths.at(1));
        QCOMPARE(_f.tee().recordedSince(url)->toMSecsSinceEpoch(), from);
        QVERIFY(entry->files.first()->next->path == paths.at(2)); // the chain stays

        MpvProbe mpv;
        QVERIFY(mpv.isValid());
        mpv.load(url);
        QVERIFY(mpv.playFor(1.0));
        QVERIFY2(mpv.errors().isEmpty(), qPrintable(mpv.errors().join(u'\n')));
    }

    // The upstream ends during a replay: the player gets the rest of the
    // files, then the end of its stream; the next request goes upstream.
    void upstreamEndDrains()
    {
        QTemporaryDir dir;
        QString error;
        const double rate = FakeMediaTs(readAll(FakeMedia::liveTsOf(FakeMedia::Video::H264, &error))).bytesPerSecond();
        _f.provider->setCloseAfter(QStringLiteral("/live/*"), qint64(rate * 0.8));
        const QString url = _f.relay(_f.live());
        const QString a = dir.filePath(QStringLiteral("a.ts"));
        QVERIFY(awaitVoid(_f.tee().recordTo(url, a)));
        auto player = RelayFixture::open(url);
        QVERIFY(player->waitFor([&] { return player->body().size() > 1000; }));
        QVERIFY(_f.tee().replayHere(url));
        QVERIFY(player->waitFor([&] { return player->closed(); }, 5000));
        player->waitFor([] { return true; });
        QCOMPARE(player->body(), readAll(a));
        _f.provider->clearFaults();
        auto next = RelayFixture::open(url);
        QVERIFY(next->waitFor([&] { return next->body().size() > 1000; }));
        QCOMPARE(_f.upstreamRequests(), 2);
        QVERIFY(!_f.tee().isReplaying(url));
    }

private:
    RelayFixture _f;
};

ZELVO_TEST_GUILESS_MAIN(ReplayTest)

#include "tst_replay.moc"
} // namespace tst_replay
