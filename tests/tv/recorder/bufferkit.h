#pragma once

// Shared pieces of the buffer, rewind and space-watch tests: the loopback
// provider's live channels through a fresh relay, a fresh recorder on the
// test's support folder with a clock the test can move, and libmpv as the
// player.
#include "features/livetee/mpvprobe.h"
#include "features/livetee/teetestkit.h"
#include "recorderkit.h"
#include "support/homenet/awaited.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>

namespace zelvo::test {

// ffmpeg's complaints about a file; empty when it decodes cleanly.
inline QString decodeErrors(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        return QStringLiteral("ffmpeg did not finish");
    const QString errors = QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed();
    return ffmpeg.exitCode() == 0 ? errors : QStringLiteral("ffmpeg failed: ") + errors;
}

// ffprobe's answer for the video stream, one line per entry.
inline QStringList probeVideo(const QString &path, const QStringList &show)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), QStringList {QStringLiteral("-v"), QStringLiteral("error"),
                                                          QStringLiteral("-select_streams"), QStringLiteral("v:0")}
                                                 + show + QStringList {QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    ffprobe.waitForFinished(60000);
    QStringList lines;
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(QString::fromUtf8(line.trimmed()));
    }
    return lines;
}

// A 2 s transport stream of one plain colour (H.264, a keyframe every
// second, MP2 sound), made once into the media cache.
inline QString colourTs(const QString &colour, QString *error)
{
    const QString target = FakeMedia::defaultDir() + QStringLiteral("/colour-%1.ts").arg(colour);
    QDir().mkpath(FakeMedia::defaultDir());
    // The tests of this folder run at once and share the file.
    *error = FakeMedia::encodeOnce(
        target, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("color=c=%1:s=160x120:r=25:d=2").arg(colour), QStringLiteral("-f"),
                 QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=2"), QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("25"),
                 QStringLiteral("-keyint_min"), QStringLiteral("25"), QStringLiteral("-sc_threshold"),
                 QStringLiteral("0"), QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-f"),
                 QStringLiteral("mpegts")});
    return error->isEmpty() ? target : QString();
}

// The average colour of each decoded video frame, as RGB triples.
inline QList<std::array<int, 3>> frameColours(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                  QStringLiteral("scale=1:1:flags=area"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    ffmpeg.waitForFinished(60000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    QList<std::array<int, 3>> colours;
    for (qsizetype i = 0; i + 2 < bytes.size(); i += 3)
        colours.append({uchar(bytes[i]), uchar(bytes[i + 1]), uchar(bytes[i + 2])});
    return colours;
}

// A clock that runs with real time from a start the test picks, and that
// the test can move on or stop.
class TestClock {
public:
    explicit TestClock(QDateTime start = QDateTime::currentDateTime())
        : _start(std::move(start))
    {
        _real.start();
    }
    QDateTime now() const { return _frozen ? *_frozen : _start.addMSecs(_real.elapsed() + _ahead); }
    void advance(qint64 ms)
    {
        if (_frozen)
            *_frozen = _frozen->addMSecs(ms);
        else
            _ahead += ms;
    }
    void freeze() { _frozen = now(); }
    void freezeAt(const QDateTime &at) { _frozen = at; }
    qint64 realMs() const { return _real.elapsed(); }

private:
    QDateTime _start;
    QElapsedTimer _real;
    qint64 _ahead = 0;
    std::optional<QDateTime> _frozen;
};

class BufferLab {
public:
    static constexpr qint64 kBlue = 103;

    bool start(QList<MediaConnection> servers = {}, QHash<QString, QString> passwords = {})
    {
        if (!relay.start())
            return false;
        QString error;
        const QString blue = colourTs(QStringLiteral("blue"), &error);
        if (blue.isEmpty() || !relay.provider->setLiveMedia(kBlue, blue)) {
            qWarning() << error;
            return false;
        }
        scope = std::make_unique<RecorderScope>(std::move(servers), std::move(passwords));
        recorder().now = [this] { return clock.now(); };
        recorder().pumpDelayMs = 300;
        recorder().watchIntervalMs = 3600 * 1000; // the tests run the checks themselves
        return true;
    }
    ~BufferLab()
    {
        player.reset();
        scope.reset();
        relay.stop();
    }
    TvRecorder &recorder() { return scope->recorder(); }
    TvRecordTarget tv() { return recorder().targets().last(); }
    QString source(qint64 channel = teekit::RelayFixture::kChannel) { return relay.live(channel); }

    // Starts the buffer and plays its relay URL as the player would.
    bool buffer(int seconds, const TvRecordTarget &target, bool play = true)
    {
        const QString url = awaited(recorder().startBuffer(&video, QStringLiteral("Kanal D"),
                                                           QStringLiteral("live:101"), seconds, target, source()));
        return !url.isEmpty() && (!play || open(url));
    }
    bool open(const QString &url)
    {
        player.reset();
        player = std::make_unique<MpvProbe>();
        player->load(url);
        return player->playFor(0.5);
    }
    bool play(double seconds) { return player->playFor(seconds, int(seconds * 1000) + 15000); }
    QStringList segmentFiles() const
    {
        QStringList files;
        const QDir dir(scope->recorder().workPlace().folder + QStringLiteral("/buffer"));
        for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.ts")}, QDir::Files))
            files.append(info.filePath());
        return files;
    }

    SupportDir support;
    TestClock clock;
    teekit::RelayFixture relay;
    std::unique_ptr<RecorderScope> scope;
    std::unique_ptr<MpvProbe> player;
    QObject video;
};

} // namespace zelvo::test
