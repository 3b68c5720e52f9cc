#pragma once

// Media files of the seeking, chapter and thumbnail tests, made by ffmpeg
// into the run's media cache (tests/support/with-services gives each run
// its own) and reused while they are there.

#include "support/fakemedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace zelvo::test {

// Runs ffmpeg with arguments that end in the output file, written to a
// temporary name and renamed into place. Empty on success, else why not.
inline QString makeWithFfmpeg(const QString &target, QStringList arguments, int timeoutMs = 120000)
{
    if (QFileInfo(target).size() > 0)
        return {};
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return QStringLiteral("ffmpeg is not installed (scripts/setup installs it)");
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString temporary = QStringLiteral("%1.%2.tmp").arg(target).arg(QCoreApplication::applicationPid());
    arguments = QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                            QStringLiteral("error"), QStringLiteral("-y")}
        + arguments + QStringList{QStringLiteral("-threads"), QStringLiteral("1"), temporary}; // as FakeMedia does
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(5000);
        QFile::remove(temporary);
        return QStringLiteral("ffmpeg failed: %1").arg(QString::fromLocal8Bit(process.readAll().right(1500)));
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        return QStringLiteral("cannot rename %1").arg(temporary);
    }
    return {};
}

inline QString mediaPath(const QString &name)
{
    return QDir(FakeMedia::defaultDir()).filePath(name);
}

// A test picture with a tone, 25 fps, a keyframe every 2 s, H.264 in MP4;
// tiny, or at a constant video bit rate (kb/s) when one is given.
inline QString seekVideo(int seconds, QString *error, int videoKbps = 0)
{
    const QString target = mediaPath(QStringLiteral("seek-%1s-%2k-v2.mp4").arg(seconds).arg(videoKbps));
    QStringList arguments = {
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=160x90:rate=25:duration=%1").arg(seconds),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), QStringLiteral("-shortest"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("50"),
        QStringLiteral("-keyint_min"), QStringLiteral("50"), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
    };
    if (videoKbps > 0) {
        const QString rate = QStringLiteral("%1k").arg(videoKbps);
        arguments += {QStringLiteral("-b:v"), rate, QStringLiteral("-minrate"), rate, QStringLiteral("-maxrate"), rate,
                      QStringLiteral("-bufsize"), rate, QStringLiteral("-x264-params"), QStringLiteral("nal-hrd=cbr")};
    }
    else
        arguments += {QStringLiteral("-crf"), QStringLiteral("40")};
    arguments += {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("32k"),
                  QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                  QStringLiteral("-f"), QStringLiteral("mp4")};
    *error = makeWithFfmpeg(target, arguments);
    return error->isEmpty() ? target : QString();
}

// A grey picture at 1 fps (cheap to make at any length) in Matroska with
// one chapter at 0 ("Main") and the given chapter at creditsAt.
inline QString chapterVideo(int seconds, int creditsAt, const QString &creditsTitle, QString *error)
{
    const QString name = QStringLiteral("chapters-%1s-%2s-%3-v1.mkv")
                             .arg(seconds)
                             .arg(creditsAt)
                             .arg(QString::fromLatin1(creditsTitle.toUtf8().toHex()));
    const QString target = mediaPath(name);
    const QString metadata = target + QStringLiteral(".txt");
    QFile file(metadata);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1").arg(metadata);
        return {};
    }
    file.write(QStringLiteral(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=%1\ntitle=Main\n"
                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                   .arg(qint64(creditsAt) * 1000)
                   .arg(qint64(seconds) * 1000)
                   .arg(creditsTitle)
                   .toUtf8());
    file.close();
    *error = makeWithFfmpeg(target, {
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=c=gray:size=32x32:rate=1:duration=%1").arg(seconds),
        QStringLiteral("-i"), metadata, QStringLiteral("-map"), QStringLiteral("0:v"),
        QStringLiteral("-map_metadata"), QStringLiteral("1"), QStringLiteral("-map_chapters"), QStringLiteral("1"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
        QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-f"), QStringLiteral("matroska"),
    });
    return error->isEmpty() ? target : QString();
}

// A red picture that turns green from markFrom to markTo seconds: a grab
// shows by its colour whether it was taken inside that window.
inline QString markedVideo(int seconds, int markFrom, int markTo, int fps, QString *error)
{
    const QString target = mediaPath(
        QStringLiteral("marked-%1s-%2-%3-%4fps-v1.mp4").arg(seconds).arg(markFrom).arg(markTo).arg(fps));
    *error = makeWithFfmpeg(target, {
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=c=red:size=64x48:rate=%1:duration=%2,"
                       "drawbox=x=0:y=0:w=iw:h=ih:c=lime:t=fill:enable='between(t,%3,%4)'")
            .arg(fps)
            .arg(seconds)
            .arg(markFrom)
            .arg(markTo),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
        QStringLiteral("-g"), QString::number(fps * 2), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-f"), QStringLiteral("mp4"),
    });
    return error->isEmpty() ? target : QString();
}

} // namespace zelvo::test
