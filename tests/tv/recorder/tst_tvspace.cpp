/*
 * Checks how the recorder reacts to disk space: warnings before recording, cutting parts,
 * low-space notes, shrinking buffers, and stopping when a disk fills up or is pulled out. Most
 * tests replace the freeBytes hook with a function that works backwards from the wanted answer,
 * then run the watch by hand with checkSpace(). The watch leaves its message for one video, and
 * takeSpaceNote() hands it over and clears it, so each check has to read the note before the next
 * one. The last two tests use a real mount and an emulated stick instead of invented numbers.
 */
#include "bufferkit.h"
#include "diskkit.h"
#include "support/testmain.h"
#include "tv/storage/scriptedstorage.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

namespace tst_tvspace {

using namespace zelvo;
using namespace zelvo::test;

constexpr qint64 kMiB = 1LL << 20;
using Note = TvSpaceNote;

class TvSpaceTest : public QObject {
    Q_OBJECT
private slots:
    void init() { storage = std::make_unique<ScriptedStorage>(); }
    void cleanup() { storage.reset(); }

    void lowSpace_data()
    {
        // A QTest column needs a plain type here, so -1 stands for a size that could not be found
        // and is turned into an empty optional in the hook.
        QTest::addColumn<qint64>("free"); // -1: unknown
        QTest::addColumn<bool>("low");
        QTest::newRow("150 MiB") << 150 * kMiB << false;
        // The limit lies between 140 and 148 MiB. An unknown size is not treated as low, so a
        // failed query does not block a recording.
        QTest::newRow("148 MiB") << 148 * kMiB << false;
        QTest::newRow("140 MiB") << 140 * kMiB << true;
        QTest::newRow("unknown") << qint64(-1) << false;
    }
    void lowSpace()
    {
        QFETCH(qint64, free);
        QFETCH(bool, low);
        SupportDir support;
        RecorderScope scope;
        TvRecorder &recorder = scope.recorder();
        // Collects each folder asked about, to prove that the space is measured where the
        // recording will be written.
        QStringList asked;
        recorder.freeBytes = [&](const QString &folder) {
            asked.append(folder);
            return free < 0 ? std::nullopt : std::optional<qint64>(free);
        };
        const TvRecordTarget stick {QStringLiteral("usb:1"), QStringLiteral("STICK"), false, QStringLiteral("/media/stick")};
        const std::optional<TvRecorder::Room> room = recorder.lowSpace(stick);
        QCOMPARE(room.has_value(), low);
        if (low) {
            QCOMPARE(room->free, free);
            QCOMPARE(room->place, QStringLiteral("STICK"));
        }
        // Exactly one query, for the stick's own folder.
        QCOMPARE(asked, QStringList {QStringLiteral("/media/stick")});
        // A server is written in the work place first.
        const TvRecorder::Room work = recorder.roomFor(TvRecordTarget {QStringLiteral("nas"), QStringLiteral("nas"), false, std::nullopt});
        QCOMPARE(asked.last(), recorder.workPlace().folder);
        // The place is empty because the work place is not the target the user chose; the free
        // size is still filled in, unless it is unknown.
        QCOMPARE(work.place, std::nullopt);
        QCOMPARE(work.free.has_value(), free >= 0);
    }

    void partCut_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<qint64>("written");
        QTest::addColumn<qint64>("free"); // -1: unknown
        QTest::addColumn<bool>("cut");
        // For a server the cut depends on both numbers: 160 MiB written with 400 free goes on, 240
        // with 320 free is cut. Parts under 8 MiB are left alone, and kPartCap cuts even when the
        // free size is unknown.
        QTest::newRow("server, 160 of 400 MiB") << true << 160 * kMiB << 400 * kMiB << false;
        QTest::newRow("server, 240 of 320 MiB") << true << 240 * kMiB << 320 * kMiB << true;
        QTest::newRow("server, under 8 MiB") << true << 7 * kMiB << 101 * kMiB << false;
        QTest::newRow("server, unknown, cap") << true << TvRecorder::kPartCap << qint64(-1) << true;
        QTest::newRow("tv, unknown, cap") << false << TvRecorder::kPartCap << qint64(-1) << true;
        QTest::newRow("tv, unknown, below cap") << false << TvRecorder::kPartCap - 1 << qint64(-1) << false;
        // For a target with its own folder little space does not cut the part, since a new part in
        // the same place would free nothing.
        QTest::newRow("tv, little space, below cap") << false << 240 * kMiB << 60 * kMiB << false;
    }
    // Parts cut by the watch, on the relay's count of bytes in the part.
    void partCut()
    {
        QFETCH(bool, toServer);
        QFETCH(qint64, written);
        QFETCH(qint64, free);
        QFETCH(bool, cut);
        BufferLab lab;
        QVERIFY(lab.start({server(QStringLiteral("nas"), MediaSourceType::webdav, QStringLiteral("127.0.0.1"), 1)}));
        TvRecorder &recorder = lab.recorder();
        awaited(recorder.loadTargets());
        // The server is the first target. The check on the folder below guards this choice: a
        // server has none.
        const TvRecordTarget target = toServer ? recorder.targets().first() : lab.tv();
        QCOMPARE(target.folder.has_value(), !toServer);
        awaited(recorder.start(&lab.video, QStringLiteral("Kanal D"), {}, target, lab.source()));
        // Both hooks are replaced only after the recording has started, and the relay's byte count
        // is invented, so sizes up to the cap need no real data.
        recorder.writtenOf = [written](const QString &) { return written; };
        recorder.freeBytes = [free](const QString &) {
            return free < 0 ? std::nullopt : std::optional<qint64>(free);
        };
        awaited(recorder.checkSpace());
        // A cut keeps the recording running, adds a second part and leaves no note.
        QVERIFY(recorder.running());
        QCOMPARE(recorder.running()->parts.size(), cut ? 2 : 1);
        QCOMPARE(recorder.takeSpaceNote(&lab.video), std::nullopt);
    }

    // A recording to this TV warns at 15 and at 3 minutes left, never in
    // its first 20 s; the note goes only to its own video, once.
    void recordLow()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        // Frozen so that only advance() moves the recorder's time. The stream still plays in real
        // time and gives the part some bytes to compute a rate from.
        lab.clock.freeze();
        const QString url = awaited(recorder.start(&lab.video, QStringLiteral("Kanal D"), {}, lab.tv(), lab.source()));
        QVERIFY(lab.open(url));
        QVERIFY(lab.play(1.5));
        const qint64 started = recorder.running()->started;
        qint64 left = 0;
        // Returns the free size at which the time left comes out as wanted: the floor plus the
        // seconds times the rate so far. With 3000000 bytes after 30000 ms the rate is 100000
        // bytes a second, so 600 s gives the floor plus 60050000. The extra half second keeps
        // rounding down from turning 600 into 599.
        recorder.freeBytes = [&](const QString &) -> std::optional<qint64> {
            qint64 sum = 0;
            // Held: the parts of a temporary would be gone before the loop reads them.
            const std::optional<TvRecording> running = recorder.running();
            for (const TvRecordingPart &part : running->parts)
                sum += QFileInfo(*part.local).size();
            const double elapsed = double(lab.clock.now().toMSecsSinceEpoch() - started);
            return TvRecorder::kFloor + qint64((double(left) + 0.5) * double(sum) * 1000.0 / elapsed);
        };
        const auto noteAfter = [&](qint64 seconds) {
            left = seconds;
            awaited(recorder.checkSpace());
            return recorder.takeSpaceNote(&lab.video);
        };
        lab.clock.advance(10000);
        // Only 10 s in, even 100 s left gives no note.
        QCOMPARE(noteAfter(100), std::nullopt);
        lab.clock.advance(20000);
        left = 600;
        awaited(recorder.checkSpace());
        QObject other;
        // Asking for another video returns nothing and must not use up the note, which the right
        // video still gets next.
        QCOMPARE(recorder.takeSpaceNote(&other), std::nullopt);
        const std::optional<TvRecorder::SpaceNote> first = recorder.takeSpaceNote(&lab.video);
        QVERIFY(first);
        QCOMPARE(first->kind, Note::recordLow);
        QCOMPARE(first->seconds, 600);
        QVERIFY(first->local);
        QCOMPARE(first->place, std::nullopt);
        QCOMPARE(recorder.takeSpaceNote(&lab.video), std::nullopt);
        // 500 s is still under 15 minutes, but that warning has been given. The next one comes
        // only below 180 s, and 50 s after it adds no third.
        QCOMPARE(noteAfter(500), std::nullopt);
        const std::optional<TvRecorder::SpaceNote> second = noteAfter(100);
        QVERIFY(second && second->kind == Note::recordLow);
        QCOMPARE(second->seconds, 100);
        QCOMPARE(noteAfter(50), std::nullopt);
        QVERIFY(recorder.running());
    }

    // The buffer shrinks to what fits twice over, regrows by whole steps
    // or straight to what was asked, and stops below 10 s.
    void bufferFollowsSpace()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        // Segments of one second, so that several have ended after 3 s of play. The hook divides
        // by the length of the ended segments and would have nothing to work with otherwise.
        recorder.segmentMsOverride = 1000;
        QVERIFY(lab.buffer(120, lab.tv()));
        QVERIFY(lab.play(3));
        int fits = 0;
        // Turns the wanted length into a free size. The bytes the buffer already uses are
        // subtracted because they count as available to it. At 100000 bytes a second, 45 s and
        // 1000000 bytes in use, this gives 9100000 - 1000000 plus the reserve; half of what is
        // usable then covers 45.5 s.
        recorder.freeBytes = [&](const QString &) -> std::optional<qint64> {
            const TvRecorder::BufferUse use = recorder.bufferUse();
            const double rate = double(use.endedBytes) * 1000.0 / double(use.endedMs);
            return qint64((fits + 0.5) * 2.0 * rate) - use.total + TvRecorder::kReserve;
        };
        struct Step {
            int fits;
            int seconds;
            int noted; // 0: no note
        };
        // The steps build on each other, so their order matters. Room for 50 s does not lift a
        // buffer of 45, but 55 does, and 200 stops at the 120 asked for. Growing is silent.
        // Shrinking to 40 is silent too, so soon after the note for 45, while 30 is noted again.
        for (const Step &step : {Step {45, 45, 45}, Step {50, 45, 0}, Step {55, 55, 0}, Step {200, 120, 0},
                                 Step {40, 40, 0}, Step {30, 30, 30}}) {
            fits = step.fits;
            awaited(recorder.checkSpace());
            QCOMPARE(recorder.bufferSeconds(&lab.video), step.seconds);
            const std::optional<TvRecorder::SpaceNote> note = recorder.takeSpaceNote(&lab.video);
            QCOMPARE(note.has_value(), step.noted > 0);
            if (note) {
                QCOMPARE(note->kind, Note::bufferShort);
                QCOMPARE(note->seconds, step.noted);
            }
        }
        fits = 9;
        awaited(recorder.checkSpace());
        QVERIFY(!recorder.isBuffering(&lab.video));
        const std::optional<TvRecorder::SpaceNote> stopped = recorder.takeSpaceNote(&lab.video);
        QVERIFY(stopped && stopped->kind == Note::bufferStopped);
        // Stopped for lack of space, not because the disk went away; the note tells the two apart.
        QVERIFY(!stopped->removed);
    }

    // A time shift's reach is judged once, after 15 s.
    void shiftJudgedOnce()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        const QString relay = awaited(recorder.liveUrl(&lab.video, lab.source(), true));
        QVERIFY(lab.open(relay));
        // Left empty until the stream has delivered bytes and the clock is about to move, because
        // the hook divides by the time since the start. Until then it reports 10 GiB, enough for
        // the shift to begin.
        std::optional<double> reach;
        qint64 startedAt = 0;
        recorder.freeBytes = [&](const QString &) -> std::optional<qint64> {
            if (!reach)
                return 10LL << 30;
            const LiveTee &tee = LiveTee::instance();
            const double elapsed = double(lab.clock.now().toMSecsSinceEpoch() - startedAt);
            const double rate = double(tee.shiftReceived(relay)) * 1000.0 / elapsed;
            // The ring's own bytes are subtracted, as they are part of the space the shift can
            // use. With 1500000 bytes received in 15 s the rate is 100000 a second, and a reach of
            // 1200.5 s stands for 120050000 bytes in all.
            return qint64(*reach * rate) - tee.shiftKept(relay) + TvRecorder::kReserve;
        };
        lab.clock.freeze();
        startedAt = lab.clock.now().toMSecsSinceEpoch();
        QVERIFY(awaited(recorder.startShift(&lab.video)));
        // Waits for real data, since a rate of zero would make the reach meaningless.
        QTRY_VERIFY_WITH_TIMEOUT(LiveTee::instance().shiftReceived(relay) > 0, 5000);
        reach = 1200.5;
        lab.clock.advance(10000);
        awaited(recorder.checkSpace());
        QCOMPARE(recorder.takeSpaceNote(&lab.video), std::nullopt);
        lab.clock.advance(5000);
        awaited(recorder.checkSpace());
        const std::optional<TvRecorder::SpaceNote> note = recorder.takeSpaceNote(&lab.video);
        QVERIFY(note && note->kind == Note::shiftLimited);
        // One second of tolerance, because the stream keeps running in real time and bytes may
        // arrive between the hook's reading and the recorder's.
        QVERIFY2(note->seconds >= 1199 && note->seconds <= 1201, qPrintable(QString::number(note->seconds)));
        lab.clock.advance(5000);
        // Far less reach than before, yet no second note: the judgement has been made, and the
        // shift goes on.
        reach = 100;
        awaited(recorder.checkSpace());
        QCOMPARE(recorder.takeSpaceNote(&lab.video), std::nullopt);
        QVERIFY(recorder.isShifting(&lab.video));
    }

    // A real file system filling up under a recording: the recording stops
    // with a note, and what it wrote stays and decodes.
    void fullDiskStopsRecording()
    {
        QTemporaryDir mountPoint;
        if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=64m") != 0)
            QSKIP("mounting a tmpfs needs root (CAP_SYS_ADMIN); run the suite as root");
        // Declared after the folder and before the lab, so the lab is torn down first, then the
        // mount goes, then the folder. MNT_DETACH lets the unmount succeed even while a file on it
        // is still open.
        const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH); });
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        const TvRecordTarget target {QStringLiteral("tv"), QString(), false, mountPoint.path()};
        const QString url = awaited(recorder.start(&lab.video, QStringLiteral("Kanal D"), {}, target, lab.source()));
        QVERIFY(lab.open(url));
        QVERIFY(lab.play(2));
        awaited(recorder.checkSpace());
        QVERIFY(recorder.running());
        // A copy taken while the recording runs, as running() is empty after the stop and the
        // part's path is needed below.
        const TvRecording recording = *recorder.running();
        QFile filler(mountPoint.filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(kMiB, 'x');
        // 16 MiB of filler leaves at most 48 of the 64 MiB. The check before it passed, so this
        // loss of space is what stops the recording.
        for (int i = 0; i < 16; ++i)
            QCOMPARE(filler.write(block), block.size());
        QVERIFY(filler.flush());
        awaited(recorder.checkSpace());
        QVERIFY(!recorder.running());
        const std::optional<TvRecorder::SpaceNote> note = recorder.takeSpaceNote(&lab.video);
        QVERIFY(note && note->kind == Note::recordStopped);
        QVERIFY(note->local && !note->removed);
        const QString part = *recording.parts.first().local;
        QVERIFY(part.startsWith(mountPoint.path() + QStringLiteral("/Zelvo Player Kayıtlar/Kanal D/")));
        // -count_frames makes ffprobe decode the stream, so the number proves that the part is
        // playable and not merely present. A failed probe yields 0 and fails the check below.
        const int frames = probeVideo(part, {QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                             QStringLiteral("stream=nb_read_frames")})
                               .value(0)
                               .toInt();
        QVERIFY2(frames >= 25, qPrintable(QString::number(frames)));
        lab.player.reset();
    }

    // Pulling the disk that holds the buffer stops it at once.
    void unplugStopsBuffer()
    {
        // Drops the scripted volumes that init() set up, because the stick below provides the
        // storage here. cleanup() then resets an empty pointer, which does nothing.
        storage.reset();
        UsbStick stick;
        // plug() and unplug() return an error text, empty on success, which the checks print when
        // they fail.
        const QString plugged = stick.plug(QStringLiteral("77-AB"), QStringLiteral("STICK"));
        QVERIFY2(plugged.isEmpty(), qPrintable(plugged));

        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        // Plenty of space throughout, so the stop below can only come from the disk's removal.
        recorder.freeBytes = [](const QString &) { return std::optional<qint64>(1LL << 30); };
        QCOMPARE(recorder.workPlace().diskId, QStringLiteral("usb:77-AB"));
        QVERIFY(lab.buffer(30, lab.tv()));
        QVERIFY(lab.play(1));
        QVERIFY(!lab.segmentFiles().isEmpty());
        const QString failure = stick.unplug();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The removal reaches the recorder through the event loop, so the test keeps it turning
        // for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isBuffering(&lab.video), 10000);
        const std::optional<TvRecorder::SpaceNote> note = recorder.takeSpaceNote(&lab.video);
        QVERIFY(note && note->kind == Note::bufferStopped);
        QVERIFY(note->removed);
        QCOMPARE(note->place, QStringLiteral("STICK"));
        lab.player.reset();
    }

private:
    std::unique_ptr<ScriptedStorage> storage;
};

ZELVO_TEST_GUILESS_MAIN(TvSpaceTest)

#include "tst_tvspace.moc"
} // namespace tst_tvspace
