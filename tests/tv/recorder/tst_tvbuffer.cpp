#include "bufferkit.h"
#include "features/livetee/tsscan.h"
#include "support/homenet/apache.h"
#include "support/stallprobe.h"
#include "support/testmain.h"
#include "tv/storage/scriptedstorage.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace tst_tvbuffer {

using namespace zelvo;
using namespace zelvo::test;

using Result = TvClipResult;

bool blue(const std::array<int, 3> &rgb)
{
    return rgb[2] > 150 && rgb[0] < 80 && rgb[1] < 80;
}

class TvBufferTest : public QObject {
    Q_OBJECT
private slots:
    void init() { storage = std::make_unique<ScriptedStorage>(); }
    void cleanup() { storage.reset(); }

    void segmentLengths_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("segment");
        for (const auto &[s, len] : {std::pair {15, 5}, {30, 5}, {60, 8}, {90, 11}, {120, 15}, {1, 5}, {100, 13}})
            QTest::addRow("%d s", s) << s << len;
    }
    void segmentLengths()
    {
        QFETCH(int, seconds);
        QFETCH(int, segment);
        QCOMPARE(TvRecorder::bufferSegment(seconds), segment);
    }

    // The seconds are clamped; nothing is old enough right after the start;
    // a running recording refuses the buffer.
    void startAndRefusals()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        QVERIFY(lab.buffer(0, lab.tv(), false));
        QCOMPARE(recorder.bufferSeconds(&lab.video), 1);
        QVERIFY(recorder.isBuffering(&lab.video));
        QObject other;
        QVERIFY(!recorder.isBuffering(&other));
        QVERIFY(lab.buffer(300, lab.tv(), false));
        QCOMPARE(recorder.bufferSeconds(&lab.video), 120);
        const TvRecorder::Clip clip = awaited(recorder.saveClip());
        QCOMPARE(clip.result, Result::empty);
        QCOMPARE(clip.seconds, 0);

        awaited(recorder.start(&lab.video, QStringLiteral("Kanal D"), QStringLiteral("live:101"), lab.tv(),
                               lab.source()));
        QVERIFY(!recorder.isBuffering(&lab.video)); // the recording stopped it
        QVERIFY(lab.segmentFiles().isEmpty());
        bool refused = false;
        try {
            awaited(recorder.startBuffer(&lab.video, QStringLiteral("Kanal D"), {}, 30, lab.tv(), lab.source()));
        } catch (const std::runtime_error &error) {
            refused = QByteArray(error.what()) == "a recording runs";
        }
        QVERIFY(refused);
        awaited(recorder.stop());
        QCOMPARE(awaited(recorder.saveClip()).result, Result::empty);
    }

    // Presses while a clip is saved or within 5 s are busy; a clip that
    // would leave less than 50 MiB is refused and writes nothing; a segment
    // gone under the assembly fails the clip.
    void pressesSpaceAndFailures()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        recorder.segmentMsOverride = 1000;
        std::optional<qint64> free;
        recorder.freeBytes = [&free](const QString &) { return free; };
        QSignalSpy events(&recorder, &TvRecorder::events);
        QVERIFY(lab.buffer(60, lab.tv()));
        QVERIFY(lab.play(3));
        const QString folder = lab.support.file(QStringLiteral("Zelvo Player Kayıtlar/Kanal D"));

        TvRecorder::Clip first = awaited(recorder.saveClip());
        QCOMPARE(first.result, Result::saving);
        QVERIFY(first.seconds >= 2);
        QVERIFY(recorder.savingClip());
        lab.clock.advance(3000);
        const TvRecorder::Clip second = awaited(recorder.saveClip());
        QCOMPARE(second.result, Result::busy);
        QCOMPARE(second.seconds, 0);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 10000);
        QCOMPARE(events.first().at(0).value<TvRecordEvent>(), TvRecordEvent::saved);
        QVERIFY(!recorder.savingClip());
        QCOMPARE(recorder.recordings().size(), 1);
        QCOMPARE(recorder.recordings().first().clipSeconds, first.seconds);
        QCOMPARE(awaited(recorder.saveClip()).result, Result::busy); // 3 s after, though saved

        // Free space that a copy of the buffer would bring below 50 MiB.
        lab.clock.advance(5000);
        QVERIFY(lab.play(1));
        const QStringList before = QDir(folder).entryList(QDir::Files);
        qint64 total = 0;
        for (const QString &file : lab.segmentFiles())
            total += QFileInfo(file).size();
        free = total + TvRecorder::kFloor - 1;
        const TvRecorder::Clip refused = awaited(recorder.saveClip());
        QCOMPARE(refused.result, Result::noSpace);
        QVERIFY(refused.seconds >= 3);
        QCOMPARE(recorder.noSpacePlace(), std::nullopt); // this TV has no disk label
        QCOMPARE(QDir(folder).entryList(QDir::Files), before);
        QVERIFY(!recorder.savingClip());

        // Refused presses leave no spacing behind; a segment deleted under
        // the assembly gives clipFailed and no clip.
        free.reset();
        recorder.onClipInputs = [](const QStringList &inputs) { QFile::remove(inputs.first()); };
        const TvRecorder::Clip failing = awaited(recorder.saveClip());
        QCOMPARE(failing.result, Result::saving);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 10000);
        QCOMPARE(events.at(1).at(0).value<TvRecordEvent>(), TvRecordEvent::clipFailed);
        QCOMPARE(recorder.recordings().size(), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files), before);
        QVERIFY(!recorder.savingClip());
    }

    // A full 30 s buffer of the channel, saved at 21:05:42 on 7 March 2025:
    // named by the press, in the channel's folder, starting with PAT, PMT
    // and a keyframe, about 30 s long. Then a zap to another picture: the
    // next clip shows only the new channel.
    void fullClipThenZap()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        const QDateTime press(QDate(2025, 3, 7), QTime(21, 5, 42));
        lab.clock = TestClock(press.addSecs(-40));
        TvRecorder &recorder = lab.recorder();
        // Segments of 7 s: the window's start (10 s in) falls inside one, and
        // no switch lands near the press. With 5 s segments a switch fell on
        // the press itself; on a busy machine it could come before the clock
        // froze and prune the segment the window starts in.
        recorder.segmentMsOverride = 7000;
        QSignalSpy events(&recorder, &TvRecorder::events);
        QVERIFY(lab.buffer(30, lab.tv()));
        QVERIFY(lab.play(39));
        QTRY_VERIFY_WITH_TIMEOUT(lab.clock.realMs() >= 40000, 5000);
        lab.clock.freezeAt(press);
        const TvRecorder::Clip clip = awaited(recorder.saveClip());
        QCOMPARE(clip.result, Result::saving);
        QCOMPARE(clip.seconds, 30);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 20000);
        QCOMPARE(events.first().at(0).value<TvRecordEvent>(), TvRecordEvent::saved);
        const TvRecording saved = recorder.recordings().first();
        QCOMPARE(saved.folder, QStringLiteral("Zelvo Player Kayıtlar/Kanal D"));
        QCOMPARE(saved.id, QStringLiteral("clip-") + QString::number(press.toMSecsSinceEpoch()));
        QCOMPARE(saved.started, press.addSecs(-30).toMSecsSinceEpoch());
        QCOMPARE(saved.state(), TvRecordingState::done);
        const QString path =
            lab.support.file(QStringLiteral("Zelvo Player Kayıtlar/Kanal D/Kanal D 2025-03-07 21.05.42 (-30s).ts"));
        QCOMPARE(saved.parts.first().local, path);
        QCOMPARE(saved.parts.first().name, QStringLiteral("Kanal D 2025-03-07 21.05.42 (-30s).ts"));

        const QByteArray bytes = fileBytes(path);
        QCOMPARE(bytes.size() % kTsPacket, 0);
        const std::optional<TsKeyframeStart> key = tsKeyframeStart(bytes);
        QVERIFY(key);
        QCOMPARE(key->offset, 2 * kTsPacket);
        QCOMPARE(key->head, bytes.left(2 * kTsPacket));
        QCOMPARE(ts::pid(bytes.constData()), 0);
        const QStringList keys = probeVideo(path, {QStringLiteral("-show_entries"), QStringLiteral("frame=key_frame"),
                                                   QStringLiteral("-read_intervals"), QStringLiteral("%+#1")});
        QCOMPARE(keys.value(0).section(u',', 0, 0), QStringLiteral("1"));
        // The press cut the last picture short: decoded up to the last keyframe.
        const std::optional<TsKeyframes> keyframes = tsKeyframes(bytes);
        QVERIFY(keyframes && keyframes->offsets.size() > 20);
        const QString whole = lab.support.file(QStringLiteral("whole.ts"));
        QVERIFY(putFile(whole, bytes.left(keyframes->offsets.last())));
        const QString errors = decodeErrors(whole);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        const double duration =
            probeVideo(path, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")}).value(0).toDouble();
        QVERIFY2(duration > 25 && duration < 35.5, qPrintable(QString::number(duration)));

        // The zap: the old channel's segments go at the hand-over's switch.
        lab.clock = TestClock(press.addSecs(60));
        recorder.bufferChannel(QStringLiteral("Kanal Mavi"), QStringLiteral("live:103"));
        const QString url = awaited(recorder.liveUrl(&lab.video, lab.source(BufferLab::kBlue), true));
        QVERIFY(LiveTee::instance().owns(url));
        QCOMPARE(recorder.relayOf(&lab.video), url);
        QVERIFY(lab.open(url));
        QVERIFY(lab.play(2.5));
        const TvRecorder::Clip zapped = awaited(recorder.saveClip());
        QCOMPARE(zapped.result, Result::saving);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 20000);
        const TvRecording after = recorder.recordings().first();
        QCOMPARE(after.channel, QStringLiteral("Kanal Mavi"));
        QCOMPARE(after.folder, QStringLiteral("Zelvo Player Kayıtlar/Kanal Mavi"));
        const QList<std::array<int, 3>> colours = frameColours(*after.parts.first().local);
        QVERIFY(colours.size() >= 25);
        for (const auto &rgb : colours)
            QVERIFY2(blue(rgb), qPrintable(QStringLiteral("%1,%2,%3").arg(rgb[0]).arg(rgb[1]).arg(rgb[2])));
    }

    // A clip to a home server is written in the work place as
    // "clip-<ms>.ts" and arrives under its clip name.
    void clipToServer()
    {
        QTemporaryDir work;
        ApacheServer apache;
        const QString failure = apache.start(work.filePath(QStringLiteral("apache")));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        MediaConnection nas = server(QStringLiteral("nas"), MediaSourceType::webdav, QStringLiteral("127.0.0.1"),
                                     apache.httpPort(), ApacheServer::user());
        nas.basePath = QStringLiteral("/dav");
        BufferLab lab;
        QVERIFY(lab.start({nas}, {{QStringLiteral("nas"), ApacheServer::password()}}));
        TvRecorder &recorder = lab.recorder();
        awaited(recorder.loadTargets());
        const TvRecordTarget target = recorder.targets().first();
        QCOMPARE(target.id, QStringLiteral("nas"));
        recorder.segmentMsOverride = 1000;
        const QDateTime press(QDate(2025, 3, 7), QTime(21, 5, 42));
        lab.clock = TestClock(press.addSecs(-4));
        QSignalSpy events(&recorder, &TvRecorder::events);
        QVERIFY(lab.buffer(60, target));
        QVERIFY(lab.play(3.5));
        QTRY_VERIFY_WITH_TIMEOUT(lab.clock.realMs() >= 4000, 5000);
        lab.clock.freezeAt(press);
        const TvRecorder::Clip clip = awaited(recorder.saveClip());
        QCOMPARE(clip.result, Result::saving);
        const QString workFile =
            recorder.workPlace().folder + QStringLiteral("/clip-%1.ts").arg(press.toMSecsSinceEpoch());
        QCOMPARE(recorder.savingClip()->parts.first().local, workFile);
        const QString name = QStringLiteral("Kanal D 2025-03-07 21.05.42 (-%1s).ts").arg(clip.seconds);
        QCOMPARE(recorder.savingClip()->parts.first().name, name);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 20000);
        QCOMPARE(events.first().at(0).value<TvRecordEvent>(), TvRecordEvent::saved);
        const QString served = apache.docRoot() + QStringLiteral("/dav/Zelvo Player Kayıtlar/Kanal D/") + name;
        QVERIFY(QFileInfo(served).size() > 0);
        QVERIFY(!QFileInfo::exists(workFile));
        // Not full yet: the clip starts with the relay's first bytes, which
        // need not be a keyframe, so only its pictures are counted.
        const int frames = probeVideo(served, {QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                               QStringLiteral("stream=nb_read_frames")})
                               .value(0)
                               .toInt();
        QVERIFY2(frames >= 50, qPrintable(QString::number(frames)));
    }

    // The file work of a 300 MB clip never holds the event loop up.
    void bigClipKeepsTheLoopTurning()
    {
        BufferLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        recorder.segmentMsOverride = 1000;
        QSignalSpy events(&recorder, &TvRecorder::events);
        QVERIFY(lab.buffer(120, lab.tv()));
        QVERIFY(lab.play(3.5));
        lab.player.reset(); // nothing more is written
        QStringList files = lab.segmentFiles();
        QVERIFY(files.size() >= 3);
        std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
            return QFileInfo(a).baseName().toInt() < QFileInfo(b).baseName().toInt();
        });
        // The ended segments grow to 100 MB each, in whole packets.
        const QByteArray packets = fileBytes(files.first()).left(64 * kTsPacket);
        QVERIFY(packets.size() == 64 * kTsPacket);
        for (int i = 0; i < 3; ++i) {
            QFile file(files.at(i));
            QVERIFY(file.open(QIODevice::Append));
            while (file.size() < 100'000'000)
                QCOMPARE(file.write(packets), packets.size());
        }
        ::sync(); // the set-up's own writes are not the clip's
        lab.clock.advance(1000);
        StallProbe probe;
        const TvRecorder::Clip clip = awaited(recorder.saveClip());
        QCOMPARE(clip.result, Result::saving);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 60000);
        probe.stop();
        QCOMPARE(events.first().at(0).value<TvRecordEvent>(), TvRecordEvent::saved);
        QVERIFY(QFileInfo(*recorder.recordings().first().parts.first().local).size() > 300'000'000);
        QVERIFY2(probe.worstMs() <= 50, qPrintable(QString::number(probe.worstMs())));
    }

private:
    std::unique_ptr<ScriptedStorage> storage;
};

ZELVO_TEST_GUILESS_MAIN(TvBufferTest)

#include "tst_tvbuffer.moc"
} // namespace tst_tvbuffer
