#include "features/livetee/mpvprobe.h"
#include "features/livetee/tsscan.h"
#include "features/livetee/teetestkit.h"
#include "diskkit.h"
#include "recorderkit.h"
#include "support/disks/testdisks.h"
#include "support/homenet/apache.h"
#include "support/homenet/awaited.h"
#include "support/homenet/pyftpd.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "tv/storage/scriptedstorage.h"
#include "tv/storage/udisksstoragechannel.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace tst_tvrecorder {

using namespace zelvo;
using namespace zelvo::test;
using namespace zelvo::test::teekit;

const QDateTime kStart(QDate(2025, 3, 7), QTime(21, 5, 0));

// ffmpeg's complaints about a file; empty when it decodes cleanly.
QString decodeErrors(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        return QStringLiteral("ffmpeg did not finish");
    const QString errors = QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed();
    return ffmpeg.exitCode() == 0 ? errors : QStringLiteral("ffmpeg failed: ") + errors;
}

// Video frames a file decodes to.
int decodedFrames(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-select_streams"), QStringLiteral("v"),
                   QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    ffprobe.waitForFinished(60000);
    // The stream is listed once under its program and once on its own.
    return ffprobe.readAllStandardOutput().trimmed().split('\n').value(0).trimmed().toInt();
}

// The longest step between the video packets' times, and their span.
std::pair<double, double> videoGapAndSpan(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v"),
                   QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), path});
    ffprobe.waitForFinished(60000);
    QList<double> times;
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const double t = line.trimmed().split(',').value(0).toDouble(&ok); // "1.41,"
        if (ok)
            times.append(t);
    }
    std::sort(times.begin(), times.end());
    double gap = 0;
    for (qsizetype i = 1; i < times.size(); ++i)
        gap = std::max(gap, times.at(i) - times.at(i - 1));
    return {gap, times.isEmpty() ? 0.0 : times.last() - times.first()};
}

// The loopback provider's live channel through a fresh relay, a fresh
// recorder on the test's support folder, and libmpv as the player.
class RecordingLab {
public:
    bool start(QList<MediaConnection> servers = {}, QHash<QString, QString> passwords = {})
    {
        if (!relay.start())
            return false;
        scope = std::make_unique<RecorderScope>(std::move(servers), std::move(passwords));
        recorder().now = [] { return kStart; };
        recorder().pumpDelayMs = 300;
        return true;
    }
    ~RecordingLab()
    {
        player.reset();
        scope.reset();
        relay.stop();
    }
    TvRecorder &recorder() { return scope->recorder(); }
    // Starts the recording and plays its relay URL as the player would.
    bool record(const TvRecordTarget &target, bool play = true, qint64 channel = RelayFixture::kChannel)
    {
        const QString url = awaited(recorder().start(&video, QStringLiteral("Kanal D"), QStringLiteral("live:101"),
                                                     target, relay.live(channel)));
        if (url.isEmpty() || !play)
            return !url.isEmpty();
        player = std::make_unique<MpvProbe>();
        player->load(url);
        return player->playFor(0.5);
    }
    void play(double seconds) { player->playFor(seconds, int(seconds * 1000) + 10000); }
    TvRecording current() const { return TvRecorder::instance().recordings().value(0); }
    TvRecordTarget tv() { return recorder().targets().last(); }

    SupportDir support;
    RelayFixture relay;
    std::unique_ptr<RecorderScope> scope;
    std::unique_ptr<MpvProbe> player;
    QObject video;
};

class TvRecorderTest : public QObject {
    Q_OBJECT
private slots:
    void init() { storage = std::make_unique<ScriptedStorage>(); }
    void cleanup() { storage.reset(); }

    // Two parts by the part timer; joined they decode as one stream without
    // an error or a gap at the cut; saved about 1.5 s after the stop. The
    // relay cuts at a packet boundary, not at a keyframe, so a part alone
    // decodes with errors at its cut edges: each is checked for its frames.
    void recordsToThisTv()
    {
        RecordingLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        recorder.partIntervalMs = 2500;
        recorder.pumpDelayMs = 1500;
        QSignalSpy events(&recorder, &TvRecorder::events);
        QVERIFY(lab.record(lab.tv()));
        QCOMPARE(lab.current().state(), TvRecordingState::recording);
        QCOMPARE(recorder.captureVideo(), &lab.video);
        QTRY_COMPARE_WITH_TIMEOUT(lab.current().parts.size(), 2, 10000);
        // The closed part's own check comes first, so that no check is
        // still pending when the recording stops.
        QTRY_VERIFY_WITH_TIMEOUT(lab.current().parts.first().up, 10000);
        lab.play(0.5);
        // From the stop's request: the stop itself awaits the store's
        // write, which a loaded machine may take a while over.
        QElapsedTimer sinceStop;
        sinceStop.start();
        awaited(recorder.stop());
        QVERIFY(!recorder.running());
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 10000);
        QVERIFY2(sinceStop.elapsed() >= 1500 * 9 / 10 && sinceStop.elapsed() < 6000,
                 qPrintable(QString::number(sinceStop.elapsed())));
        QCOMPARE(events.first().at(0).value<TvRecordEvent>(), TvRecordEvent::saved);

        const TvRecording r = lab.current();
        QCOMPARE(r.state(), TvRecordingState::done);
        QCOMPARE(r.folder, QStringLiteral("Zelvo Player Kayıtlar/Kanal D"));
        QCOMPARE(r.id, QString::number(kStart.toMSecsSinceEpoch()));
        const QString folder = lab.support.file(QStringLiteral("Zelvo Player Kayıtlar/Kanal D"));
        QVERIFY(r.parts.size() >= 2); // a slow machine may reach a third
        QCOMPARE(r.parts.at(0).name, QStringLiteral("Kanal D 2025-03-07 21.05.ts"));
        QCOMPARE(r.parts.at(1).name, QStringLiteral("Kanal D 2025-03-07 21.05 (2).ts"));
        QByteArray joined;
        for (const TvRecordingPart &part : r.parts) {
            QCOMPARE(part.local, folder + u'/' + part.name);
            QVERIFY(part.up);
            const int frames = decodedFrames(*part.local);
            QVERIFY2(frames >= 10, qPrintable(part.name + u' ' + QString::number(frames) + u' ' + QString::number(QFileInfo(*part.local).size())));
            joined += fileBytes(*part.local);
        }
        // The stop cut the last picture short: the joined stream is checked
        // up to the last keyframe, which holds every cut between parts.
        const std::optional<TsKeyframes> keyframes = tsKeyframes(joined);
        QVERIFY(keyframes && keyframes->offsets.size() > 3);
        joined.truncate(keyframes->offsets.last());
        const QString whole = lab.support.file(QStringLiteral("joined.ts"));
        QVERIFY(putFile(whole, joined));
        const QString errors = decodeErrors(whole);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        const auto [gap, span] = videoGapAndSpan(whole);
        QVERIFY2(gap < 0.2, qPrintable(QString::number(gap)));
        QVERIFY2(span > 2.0, qPrintable(QString::number(span)));
        // What was saved reads back the same after a restart.
        QVERIFY(fileBytes(recorder.recordingsFolder() + QStringLiteral("/recordings.json")).contains("\"ended\":"));
    }

    // The first name taken gives "(2)"; a recording whose only part stayed
    // empty leaves the list; removing the running recording stops it first.
    void namesAndEmptyParts()
    {
        RecordingLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        const QString folder = lab.support.file(QStringLiteral("Zelvo Player Kayıtlar/Kanal D"));
        QVERIFY(putFile(folder + QStringLiteral("/Kanal D 2025-03-07 21.05.ts"), "older"));
        QVERIFY(lab.record(lab.tv()));
        QCOMPARE(lab.current().parts.first().name, QStringLiteral("Kanal D 2025-03-07 21.05 (2).ts"));
        lab.play(1);
        const TvRecording first = lab.current();
        awaited(recorder.remove(first));
        QVERIFY(!recorder.running());
        QVERIFY(recorder.recordings().isEmpty());
        QVERIFY(!QFileInfo::exists(*first.parts.first().local));
        QCOMPARE(fileBytes(folder + QStringLiteral("/Kanal D 2025-03-07 21.05.ts")), QByteArray("older"));

        // Nobody reads this channel's relay: nothing is written.
        recorder.now = [] { return kStart.addSecs(60); };
        QVERIFY(lab.record(lab.tv(), false, 999));
        QCOMPARE(recorder.recordings().size(), 1);
        awaited(recorder.stop());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordings().isEmpty(), 5000);
    }

    // To a loop disk: the parts lie under its dir; unplugged, the
    // recording names the missing disk and its parts still count.
    void recordsToUsbDisk()
    {
        storage.reset();
        UsbStick stick;
        const QString plugged = stick.plug(QStringLiteral("77-AA"), QStringLiteral("STICK"));
        QVERIFY2(plugged.isEmpty(), qPrintable(plugged));

        RecordingLab lab;
        QVERIFY(lab.start());
        TvRecorder &recorder = lab.recorder();
        const TvRecordTarget usb = recorder.targets().first();
        QCOMPARE(usb.id, QStringLiteral("usb:77-AA"));
        QCOMPARE(recorder.workPlace().diskId, usb.id);
        QSignalSpy events(&recorder, &TvRecorder::events);
        QVERIFY(lab.record(usb));
        lab.play(1);
        awaited(recorder.stop());
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 5000);
        const TvRecording r = lab.current();
        QVERIFY(r.onDisk() && r.local());
        QCOMPARE(r.targetName, QStringLiteral("STICK"));
        QCOMPARE(r.parts.first().local,
                 *usb.folder + QStringLiteral("/Zelvo Player Kayıtlar/Kanal D/Kanal D 2025-03-07 21.05.ts"));
        QVERIFY(QFileInfo(*r.parts.first().local).size() > 0);
        QVERIFY(!recorder.diskMissing(r));

        lab.player.reset();
        const QString failure = stick.unplug();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY_WITH_TIMEOUT(TvStorage::instance().volumes().isEmpty(), 10000);
        QCOMPARE(recorder.diskMissing(lab.current()), QStringLiteral("STICK"));
        QCOMPARE(lab.current().state(), TvRecordingState::done);
    }

    void uploadsToServers_data()
    {
        QTest::addColumn<bool>("ftp");
        QTest::newRow("WebDAV") << false;
        QTest::newRow("FTP") << true;
    }
    // Parts go up while the recording runs, never the one being written,
    // byte for byte, and their work files go. With the server stopped the
    // recording fails and keeps its parts while others go on; retry sends them.
    void uploadsToServers()
    {
        QFETCH(bool, ftp);
        QTemporaryDir work;
        ApacheServer apache;
        const QString root = work.filePath(QStringLiteral("ftproot"));
        QDir().mkpath(root);
        Pyftpd pyftpd(root, work.filePath(QStringLiteral("ftpd")));
        QDir().mkpath(work.filePath(QStringLiteral("ftpd")));
        const auto startServer = [&]() -> QString {
            return ftp ? pyftpd.start() : apache.start(work.filePath(QStringLiteral("apache")));
        };
        const auto makeServer = [&] {
            MediaConnection c = ftp ? server(QStringLiteral("nas"), MediaSourceType::ftp, QStringLiteral("127.0.0.1"),
                                             pyftpd.port(), pyftpd.user())
                                    : server(QStringLiteral("nas"), MediaSourceType::webdav, QStringLiteral("127.0.0.1"),
                                             apache.httpPort(), ApacheServer::user());
            if (!ftp)
                c.basePath = QStringLiteral("/dav");
            return c;
        };
        const auto served = [&](const QString &name) {
            return (ftp ? root : apache.docRoot() + QStringLiteral("/dav"))
                + QStringLiteral("/Zelvo Player Kayıtlar/Kanal D/") + name;
        };
        QString failure = startServer();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        RecordingLab lab;
        const QHash<QString, QString> passwords {
            {QStringLiteral("nas"), ftp ? pyftpd.password() : ApacheServer::password()}};
        QVERIFY(lab.start({makeServer()}, passwords));
        TvRecorder &recorder = lab.recorder();
        awaited(recorder.loadTargets());
        const TvRecordTarget nas = recorder.targets().first();
        QCOMPARE(nas.id, QStringLiteral("nas"));
        recorder.partIntervalMs = 2000;
        recorder.pumpDelayMs = 2000; // time to keep a closed part's bytes before its upload
        QSignalSpy events(&recorder, &TvRecorder::events);
        QVERIFY(lab.record(nas));
        const QString id = lab.current().id;
        const QString workFile = recorder.recordingsFolder() + u'/' + id + QStringLiteral("-%1.ts");
        QCOMPARE(lab.current().parts.first().local, workFile.arg(1));
        // Keep each closed part's bytes: its work file goes once uploaded.
        QTRY_COMPARE_WITH_TIMEOUT(lab.current().parts.size(), 2, 10000);
        QVERIFY(::link(QFile::encodeName(workFile.arg(1)).constData(),
                       QFile::encodeName(work.filePath(QStringLiteral("kept-1.ts"))).constData())
                == 0);
        QTRY_VERIFY_WITH_TIMEOUT(lab.current().parts.first().up, 10000);
        QVERIFY(recorder.running());
        const TvRecording during = lab.current();
        QVERIFY(!during.parts.last().up);
        QVERIFY(!during.parts.first().local);
        QVERIFY(!QFileInfo::exists(workFile.arg(1)));
        QCOMPARE(fileBytes(served(QStringLiteral("Kanal D 2025-03-07 21.05.ts"))),
                 fileBytes(work.filePath(QStringLiteral("kept-1.ts"))));
        // A pump the last rotation scheduled may upload the closing part as
        // soon as the stop ends, and its work file goes with the upload: the
        // server (its whole process group) is held until the bytes are kept.
        const pid_t serverGroup = -pid_t(ftp ? pyftpd.pid() : apache.pid());
        QVERIFY(serverGroup < 0 && ::kill(serverGroup, SIGSTOP) == 0);
        awaited(recorder.stop());
        const int parts = lab.current().parts.size();
        const bool kept = ::link(QFile::encodeName(workFile.arg(parts)).constData(),
                                 QFile::encodeName(work.filePath(QStringLiteral("kept-last.ts"))).constData())
            == 0;
        QVERIFY(::kill(serverGroup, SIGCONT) == 0);
        QVERIFY(kept);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 15000);
        QCOMPARE(events.first().at(0).value<TvRecordEvent>(), TvRecordEvent::saved);
        const QString lastName = QStringLiteral("Kanal D 2025-03-07 21.05 (%1).ts").arg(parts);
        QCOMPARE(fileBytes(served(lastName)), fileBytes(work.filePath(QStringLiteral("kept-last.ts"))));
        QVERIFY(!fileBytes(served(lastName)).isEmpty());

        // The uploaded part plays from the server.
        const std::optional<QString> url = awaited(recorder.partUrl(lab.current(), 0));
        QVERIFY(url && url->startsWith(QLatin1String("http")));
        {
            lab.player.reset();
            MpvProbe player;
            player.load(*url);
            QVERIFY2(player.playFor(0.5), qPrintable(player.errors().join(u'\n')));
        }

        // The server gone: the recording fails and keeps its part; one to
        // this TV after it is still saved.
        ftp ? pyftpd.stop() : apache.stop();
        recorder.now = [] { return kStart.addSecs(120); };
        recorder.partIntervalMs = 1200 * 1000;
        QVERIFY(lab.record(nas));
        lab.play(1);
        awaited(recorder.stop());
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 15000);
        QCOMPARE(events.at(1).at(0).value<TvRecordEvent>(), TvRecordEvent::failed);
        const TvRecording failed = lab.current();
        QCOMPARE(failed.state(), TvRecordingState::failed);
        QVERIFY(QFileInfo(*failed.parts.first().local).size() > 0);
        recorder.now = [] { return kStart.addSecs(240); };
        QVERIFY(lab.record(lab.tv()));
        lab.play(1);
        awaited(recorder.stop());
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, 5000);
        QCOMPARE(events.at(2).at(0).value<TvRecordEvent>(), TvRecordEvent::saved);
        QCOMPARE(recorder.recordings().size(), 3);

        failure = startServer();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        lab.scope->servers().replace({makeServer()});
        recorder.retry(failed);
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, 15000);
        QCOMPARE(events.at(3).at(0).value<TvRecordEvent>(), TvRecordEvent::saved);
        QCOMPARE(events.at(3).at(1).value<TvRecording>().id, failed.id);
        QVERIFY(!QFileInfo::exists(*failed.parts.first().local));
        QVERIFY(QFileInfo(served(QStringLiteral("Kanal D 2025-03-07 21.07.ts"))).size() > 0);
    }

private:
    std::unique_ptr<ScriptedStorage> storage;
};

ZELVO_TEST_GUILESS_MAIN(TvRecorderTest)

#include "tst_tvrecorder.moc"
} // namespace tst_tvrecorder
