/*
 * Makes short test clips by running ffmpeg and keeps them in a cache folder, so that later test
 * runs find them ready. ensure() and liveTsOf() return early when their files have content;
 * otherwise they look up ffmpeg, create the folder, choose codec arguments and pass them through
 * make() to encodeOnce(). Errors travel back as strings, where an empty one means success.
 * keyframePositions() stands apart: it has ffprobe read a finished transport stream.
 */
#include "support/fakemedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace zelvo::test {

namespace {

// Bump when the encoding arguments change, so that cached files are remade.
constexpr auto kVersion = "v1";
// Bounds the wait for the start and the wait for the end separately, so one run can take up to
// twice this long.
constexpr int kTimeoutMs = 60000;

// Returns an empty string on success, else the reason. Once the process has finished, *output is
// filled even when ffmpeg reports failure; when it did not start or timed out, *output stays as it
// was.
QString runFfmpeg(const QString &ffmpeg, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    // Merged, so that ffmpeg's messages on stderr end up in the text that is quoted on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, arguments);
    if (!process.waitForStarted(kTimeoutMs))
        return QStringLiteral("ffmpeg did not start: %1").arg(process.errorString());
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        // Gives the killed process time to go before the caller removes its half-written output.
        process.waitForFinished(5000);
        return QStringLiteral("ffmpeg did not finish within %1 s").arg(kTimeoutMs / 1000);
    }
    const QByteArray text = process.readAll();
    if (output)
        *output = text;
    // An exit code means something only after a normal exit, so a crash is tested first. The
    // message quotes the last 2000 bytes, where the final error stands.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ffmpeg failed (%1): %2")
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(text.right(2000)));
    return {};
}

// Puts the generated picture and tone before the codec arguments, since ffmpeg applies options to
// the next file named: what follows the inputs belongs to the output.
QString make(const QString &ffmpeg, const QString &target, const QStringList &codec,
             const QString &format)
{
    // 25 pictures a second for 2 s make 50 frames. -nostdin keeps ffmpeg away from the test's own
    // input, and -y lets it overwrite a temporary file left by an earlier process with the same
    // id.
    QStringList arguments = {
        QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=160x120:rate=25:duration=2"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=2"),
        QStringLiteral("-shortest"),
    };
    arguments += codec;
    // The container has to be named, because the output is written under a name ending in .tmp,
    // from which ffmpeg could not tell it.
    arguments += {QStringLiteral("-f"), format};
    return FakeMedia::encodeOnce(target, arguments, ffmpeg);
}

} // namespace

// Encodes to a temporary name and renames, so that test programs running
// at the same time never see half a file.
QString FakeMedia::encodeOnce(const QString &target, const QStringList &arguments, const QString &ffmpeg)
{
    // A missing file has size 0 here, so missing and empty targets are both made anew.
    if (QFileInfo(target).size() > 0)
        return {};
    // The process id keeps two test programs from writing into each other's file: process 4242
    // writes live-v1.ts.4242.tmp. It lies beside the target, because a rename cannot cross file
    // systems.
    const QString temporary = QStringLiteral("%1.%2.tmp").arg(target).arg(QCoreApplication::applicationPid());
    // One encoder thread: the encoders' output (sizes, rates, keyframe
    // offsets) follows their thread count, and the files must be the same
    // on a machine of any size.
    const QString error =
        runFfmpeg(ffmpeg, arguments + QStringList {QStringLiteral("-threads"), QStringLiteral("1"), temporary});
    if (!error.isEmpty()) {
        QFile::remove(temporary);
        return error;
    }
    // rename(2) replaces the target in one step (QFile::rename would not
    // overwrite), so a reader never finds it missing.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        return QStringLiteral("cannot rename %1").arg(temporary);
    }
    return {};
}

QString FakeMedia::defaultDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/zelvo-fake-media");
}

// The two paths are filled in before anything can fail, so they are set even in an invalid result;
// error tells whether the files can be used.
FakeMedia FakeMedia::ensure(const QString &dir)
{
    FakeMedia media;
    media.liveTs = QDir(dir).filePath(QStringLiteral("live-%1.ts").arg(kVersion));
    media.vod = QDir(dir).filePath(QStringLiteral("vod-%1.mp4").arg(kVersion));
    // With both files cached, ffmpeg need not be installed. With one of them missing, the code
    // goes on, and encodeOnce() skips the one that is there.
    if (QFileInfo(media.liveTs).size() > 0 && QFileInfo(media.vod).size() > 0)
        return media;

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        media.error = QStringLiteral("ffmpeg is not installed (scripts/setup installs it)");
        return media;
    }
    if (!QDir().mkpath(dir)) {
        media.error = QStringLiteral("cannot create %1").arg(dir);
        return media;
    }
    // A group of 12 pictures at 25 a second puts a keyframe at least every 0.48 s.
    media.error = make(ffmpeg, media.liveTs,
                       {QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-b:v"),
                        QStringLiteral("300k"), QStringLiteral("-g"), QStringLiteral("12"),
                        QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-b:a"),
                        QStringLiteral("64k")},
                       QStringLiteral("mpegts"));
    if (!media.error.isEmpty())
        return media;

    QByteArray encoders;
    // The returned error is ignored on purpose of the fallback: without a usable list, libx264 is
    // not found below and mpeg4 stays chosen.
    runFfmpeg(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}, &encoders);
    QStringList video = {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                         QStringLiteral("5")};
    // The spaces on both sides keep longer names such as libx264rgb from counting as a match.
    if (encoders.contains(" libx264 "))
        video = {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    // +faststart moves the MP4 index to the front, so that a player can start before it has
    // fetched the end of the file.
    media.error = make(ffmpeg, media.vod,
                       video + QStringList{QStringLiteral("-g"), QStringLiteral("25"),
                                           QStringLiteral("-c:a"), QStringLiteral("aac"),
                                           QStringLiteral("-b:a"), QStringLiteral("64k"),
                                           QStringLiteral("-movflags"), QStringLiteral("+faststart")},
                       QStringLiteral("mp4"));
    return media;
}

QList<qint64> FakeMedia::keyframePositions(const QString &ts, QString *error)
{
    QList<qint64> positions;
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) {
        *error = QStringLiteral("ffprobe is not installed (scripts/setup installs it)");
        return positions;
    }
    QProcess process;
    // Prints one line per video packet, position before flags, such as "564,K__" for a keyframe.
    // The channels stay separate here, so that error text cannot mix with the positions.
    process.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                            QStringLiteral("v:0"), QStringLiteral("-show_packets"), QStringLiteral("-show_entries"),
                            QStringLiteral("packet=pos,flags"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                            ts});
    // waitForFinished() is also false when ffprobe could not start, so this one test covers a
    // failed start, a timeout and a failing exit.
    if (!process.waitForFinished(kTimeoutMs) || process.exitCode() != 0) {
        process.kill();
        *error = QStringLiteral("ffprobe failed: %1").arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return positions;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // The newline at the end of the output leaves an empty last line, which has fewer than two
        // fields and is skipped.
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() >= 2 && fields.at(1).contains('K'))
            positions.append(fields.at(0).toLongLong());
    }
    return positions;
}

QString FakeMedia::liveTsOf(Video video, QString *error, int muxMbit, const QString &dir)
{
    // Indexed by the enum's value, so the order must stay that of Video in the header.
    static const char *const names[] = {"mpeg2", "h264", "hevc"};
    // Codec and mux rate are part of the name, so each combination is cached apart: H.264 without
    // a mux rate is live-h264-0-v1.ts.
    const QString target = QDir(dir).filePath(
        QStringLiteral("live-%1-%2-%3.ts").arg(QLatin1String(names[int(video)])).arg(muxMbit).arg(kVersion));
    if (QFileInfo(target).size() > 0)
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QString why;
    if (ffmpeg.isEmpty())
        why = QStringLiteral("ffmpeg is not installed (scripts/setup installs it)");
    else if (!QDir().mkpath(dir))
        why = QStringLiteral("cannot create %1").arg(dir);
    // Each earlier failure leaves its reason in why and skips the encoding.
    if (why.isEmpty()) {
        QStringList codec;
        switch (video) {
        case Video::Mpeg2:
            codec = {QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-b:v"),
                     QStringLiteral("300k")};
            break;
        case Video::H264:
            codec = {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                     QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
            break;
        case Video::Hevc:
            codec = {QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                     QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-x265-params"), QStringLiteral("log-level=error")};
            break;
        }
        // A keyframe every second, and no scene-cut keyframes in between.
        codec += {QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-keyint_min"), QStringLiteral("25"),
                  QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-c:a"),
                  QStringLiteral("mp2"), QStringLiteral("-b:a"), QStringLiteral("64k")};
        // Without -muxrate the muxer adds no padding to reach a rate; 8 gives "-muxrate 8M".
        if (muxMbit > 0)
            codec += {QStringLiteral("-muxrate"), QStringLiteral("%1M").arg(muxMbit)};
        why = make(ffmpeg, target, codec, QStringLiteral("mpegts"));
    }
    // Also written on success, which clears an older reason. The early return for a cached file
    // leaves *error alone, so judge the result by the returned path.
    if (error)
        *error = why;
    return why.isEmpty() ? target : QString();
}

} // namespace zelvo::test
