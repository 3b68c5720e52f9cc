/*
 * Exercises live playback through the relay: which URL a channel opens, pausing and rewinding a
 * buffered channel, and time shift for a channel that nothing captures. A BufferLab supplies the
 * stream source, the player and a recorder, and the recorder tells its viewers apart by the
 * QObject passed to each call. A relay URL must come from liveUrl() or start() before the player
 * opens it. Replay and time shift exclude each other: a captured video is replayed from its
 * buffer, and only an uncaptured one gets a shift ring.
 */
#include "bufferkit.h"
#include "support/testmain.h"
#include "tv/storage/scriptedstorage.h"

#include <QTest>

namespace tst_tvrewind {

using namespace zelvo;
using namespace zelvo::test;

class TvRewindTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and cleanup() after it, so no test inherits
    // another's volumes.
    void init() { storage = std::make_unique<ScriptedStorage>(); }
    void cleanup() { storage.reset(); }

    void canRelay()
    {
        QVERIFY(TvRecorder::canRelay(QStringLiteral("http://127.0.0.1:1/live/u/p/101.ts")));
        // The query after the playlist's extension must not hide it: the path decides, not the end
        // of the URL.
        QVERIFY(!TvRecorder::canRelay(QStringLiteral("http://127.0.0.1:1/live/u/p/101.m3u8?x=1")));
    }

    // Which URL a live channel opens, and a capture moved to a new source.
    void liveUrlAndWrap()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        // The recorder only needs an object to key the relay by, so a plain QObject does as a
        // second viewer.
        QObject other;
        // With the last argument false the source URL comes back untouched and no relay is
        // remembered.
        QCOMPARE(awaited(recorder.liveUrl(&other, lab.source(), false)), lab.source());
        QCOMPARE(recorder.relayOf(&other), std::nullopt);
        const QString relay = awaited(recorder.liveUrl(&other, lab.source(), true));
        QVERIFY(LiveTee::instance().owns(relay));
        QCOMPARE(recorder.relayOf(&other), relay);
        const int entries = LiveTee::instance().entryCount();
        // Passing a relay URL back in must not wrap it again. The entry count proves that no
        // second relay was set up behind the same URL.
        QCOMPARE(awaited(recorder.liveUrl(&other, relay, true)), relay);
        QCOMPARE(LiveTee::instance().entryCount(), entries);

        // Another variant while recording: the same recording, a new part;
        // the same source again changes nothing.
        const QString first = awaited(recorder.start(&lab.video, QStringLiteral("Kanal D"), QStringLiteral("live:101"),
                                                     lab.tv(), lab.source()));
        QVERIFY(lab.open(first));
        const QString id = recorder.running()->id;
        QCOMPARE(recorder.running()->parts.size(), 1);
        const QString variant = lab.source(BufferLab::kBlue);
        const QString moved = awaited(recorder.liveUrl(&lab.video, variant, true));
        // The relay URL changes with the source, so a player still on the first one has to open
        // the new one. The recording keeps its id and only gains a part.
        QVERIFY(LiveTee::instance().owns(moved) && moved != first);
        QCOMPARE(recorder.relayOf(&lab.video), moved);
        QCOMPARE(recorder.running()->id, id);
        QCOMPARE(recorder.running()->parts.size(), 2);
        QCOMPARE(awaited(recorder.liveUrl(&lab.video, variant, true)), moved);
        QCOMPARE(recorder.running()->parts.size(), 2);

        // A playlist cannot pass the relay: the recording stops.
        const QString hls = QStringLiteral("http://127.0.0.1:1/live/u/p/101.m3u8");
        QCOMPARE(awaited(recorder.liveUrl(&lab.video, hls, true)), hls);
        QVERIFY(!recorder.running());
        QCOMPARE(recorder.relayOf(&lab.video), std::nullopt);
    }

    // Pause and rewind of a buffered channel through the relay's replay,
    // with libmpv opening the relay URL again as the player does.
    void rewindWithMpv()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        // Playing 18 s into a 15 s buffer makes it overflow, so the window checked below is
        // limited by the buffer and not by how long the channel ran.
        QVERIFY(lab.buffer(15, lab.tv()));
        QVERIFY(lab.play(18));
        QCOMPARE(recorder.replayBehind(&lab.video), std::nullopt);
        QVERIFY(recorder.rewindWindow(&lab.video) <= 15000);

        QVERIFY(recorder.replayPause(&lab.video));
        QVERIFY(recorder.isReplaying(&lab.video));
        // Pausing starts the replay at the live edge. While paused, the distance to live grows
        // with real time, hence at least 900 ms after a wait of 1000.
        QVERIFY(*recorder.replayBehind(&lab.video) < 500);
        QTest::qWait(1000);
        QVERIFY(*recorder.replayBehind(&lab.video) >= 900);
        QVERIFY(recorder.replayPause(&lab.video)); // only marks the pause
        QVERIFY(recorder.isReplaying(&lab.video));

        // Asks for 30 s from a buffer of 15 s. The seek goes to the oldest data held instead of
        // failing, so the distance ends up near 15000 ms. The relay URL stays the same, and the
        // player must open it again to get the new position.
        const std::optional<QString> url = awaited(recorder.seekBehind(&lab.video, 30000));
        QCOMPARE(url, recorder.relayOf(&lab.video));
        const qint64 behind = *recorder.replayBehind(&lab.video);
        QVERIFY2(behind >= 13000 && behind <= 17500, qPrintable(QString::number(behind)));
        QVERIFY(lab.open(*url));
        recorder.replayPlaying(&lab.video, true);
        QVERIFY(lab.play(1.5));
        QVERIFY2(lab.player->errors().isEmpty(), qPrintable(lab.player->errors().join(u'\n')));

        // Half a second behind is close enough to count as live: the replay ends, and a URL is
        // returned because the player has to reopen. Asked again when already live, the call
        // returns nothing.
        QCOMPARE(awaited(recorder.seekBehind(&lab.video, 500)), url);
        QVERIFY(!recorder.isReplaying(&lab.video));
        QCOMPARE(awaited(recorder.seekBehind(&lab.video, 500)), std::nullopt); // already live
        QVERIFY(lab.open(*url));

        // The buffer stops under a replay: the player must reopen live, once.
        QVERIFY(awaited(recorder.seekBehind(&lab.video, 5000)));
        QVERIFY(!recorder.takeReopen(&lab.video));
        awaited(recorder.stopBuffer());
        // The request to reopen is handed out once and cleared by being read, so a player polling
        // it does not reopen over and over.
        QVERIFY(recorder.takeReopen(&lab.video));
        QVERIFY(!recorder.takeReopen(&lab.video));
        QVERIFY(lab.segmentFiles().isEmpty());
    }

    // Pause of a relayed channel that nothing captures: a ring in the work
    // place, whose behind time counts only the paused time.
    void timeShift()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        QObject unrelayed;
        // Without a relay there is no stream to divert into a ring, so the shift is refused.
        QVERIFY(!awaited(recorder.startShift(&unrelayed)));
        const QString relay = awaited(recorder.liveUrl(&lab.video, lab.source(), true));
        QVERIFY(lab.open(relay));
        // One byte less than the reserve plus the margin, to pin the exact limit. The hook below
        // captures the variable by reference, so a later assignment changes what the recorder
        // sees.
        std::optional<qint64> free = TvRecorder::kReserve + TvRecorder::kMargin - 1;
        recorder.freeBytes = [&free](const QString &) { return free; };
        QVERIFY(!awaited(recorder.startShift(&lab.video)));
        free = 10LL << 30;
        lab.clock.freeze();
        QVERIFY(awaited(recorder.startShift(&lab.video)));
        QVERIFY(recorder.isShifting(&lab.video));
        // Starting again while shifting succeeds without a second ring, as the folder count below
        // shows.
        QVERIFY(awaited(recorder.startShift(&lab.video)));
        const QStringList rings = QDir(recorder.workPlace().folder + QStringLiteral("/shift")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(rings.size(), 1);
        // The shift starts out paused. The 20 s before the resume count and the 10 s of playing
        // after it do not, so the distance stays at 20000 ms.
        lab.clock.advance(20000);
        recorder.shiftPaused(&lab.video, false);
        lab.clock.advance(10000);
        QCOMPARE(recorder.shiftBehind(&lab.video), 20000);
        QVERIFY(!recorder.shiftDropped(&lab.video));
        QVERIFY(lab.open(relay)); // the ring plays
        awaited(recorder.stopShift());
        QVERIFY(!recorder.isShifting(&lab.video));
        QCOMPARE(recorder.shiftBehind(&lab.video), std::nullopt);
        QVERIFY(!QFileInfo::exists(recorder.workPlace().folder + QStringLiteral("/shift")));

        // A captured video pauses by replay instead.
        QVERIFY(lab.buffer(30, lab.tv()));
        QVERIFY(!awaited(recorder.startShift(&lab.video)));
    }

private:
    std::unique_ptr<ScriptedStorage> storage;
};

ZELVO_TEST_GUILESS_MAIN(TvRewindTest)

#include "tst_tvrewind.moc"
} // namespace tst_tvrewind
