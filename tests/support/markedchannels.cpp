/*
 * Makes short test streams with ffmpeg, each with a solid colour band over a moving pattern, and
 * recognises that band again in a captured picture. One colour table serves both directions: the
 * index picks the colour drawn into the stream, and the nearest colour found in the picture gives
 * the index back. Finished streams stay in the folder under a name built from their settings, so
 * later calls reuse them without running ffmpeg.
 */
#include "support/markedchannels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zelvo::test {

namespace {

// Far apart even after 4:2:0 chroma and a lossy encoder.
constexpr QRgb kMarks[MarkedChannels::kCount] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00,
                                                 0xff00ff, 0x00ffff, 0xffffff, 0xff8000};
// A pixel must be nearer than this to count for a mark. Orange lies only 128 from red and 127 from
// yellow, so a pixel can be within reach of two marks and the nearest has to win.
constexpr int kMatchDistance = 110;
constexpr int kTimeoutMs = 120000;

// Sum of the three channel differences, from 0 for equal colours to 765 between black and white;
// alpha is ignored.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

} // namespace

// Indexes past the last mark wrap round, so 8 gives the colour of 0; a negative index would read
// outside the table.
QColor MarkedChannels::mark(int index)
{
    return QColor::fromRgb(kMarks[index % kCount]);
}

// `error` must point to a string: it is written on each failure and left untouched on success.
QString MarkedChannels::ensure(const QString &dir, int index, const Format &format, QString *error)
{
    // The name is the cache key, for example mark0-1280x720-25fps-g25-2500k-h264-v1.ts. A change
    // to the ffmpeg arguments that leaves the name alone would keep serving the old files.
    const QString name = QStringLiteral("mark%1-%2x%3-%4fps-g%5-%6k-%7-v1.ts")
                             .arg(index)
                             .arg(format.size.width())
                             .arg(format.size.height())
                             .arg(format.fps)
                             .arg(format.keyframeEvery)
                             .arg(format.kbps)
                             .arg(format.h264 ? QStringLiteral("h264") : QStringLiteral("mpeg2"));
    const QString target = QDir(dir).filePath(name);
    // The size is 0 for a missing file as well as an empty one, so both are made anew.
    if (QFileInfo(target).size() > 0)
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        *error = QStringLiteral("ffmpeg is not installed");
        return {};
    }
    QDir().mkpath(dir);
    // Padded to six digits, since blue would otherwise come out as 0xff instead of 0x0000ff.
    const QString colour = QStringLiteral("0x%1").arg(kMarks[index % kCount], 6, 16, QLatin1Char('0'));
    const QString video = QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=6,"
                                         "drawbox=x=0:y=0:w=iw:h=ih/4:color=%4@1:t=fill")
                              .arg(format.size.width())
                              .arg(format.size.height())
                              .arg(format.fps)
                              .arg(colour);
    const QString rate = QStringLiteral("%1k").arg(format.kbps);
    const QString gop = QString::number(format.keyframeEvery);
    QStringList codec = format.h264
        ? QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                      QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      QStringLiteral("-x264-params"), QStringLiteral("nal-hrd=cbr")}
        : QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video")};
    // Equal -g and -keyint_min with scene detection off put keyframes at a fixed distance: 25
    // frames at 25 fps is one a second. The equal rates hold the bitrate constant, with a buffer
    // of one second.
    codec += {QStringLiteral("-g"), gop, QStringLiteral("-keyint_min"), gop, QStringLiteral("-sc_threshold"),
              QStringLiteral("0"), QStringLiteral("-b:v"), rate, QStringLiteral("-minrate"), rate,
              QStringLiteral("-maxrate"), rate, QStringLiteral("-bufsize"), rate};
    // The process ID keeps two programs making the same stream from writing into one file; staying
    // beside the target keeps the rename within one file system.
    const QString temporary = QStringLiteral("%1.%2.tmp").arg(target).arg(QCoreApplication::applicationPid());
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"), video, QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:sample_rate=48000:duration=6"),
                             QStringLiteral("-shortest")};
    arguments += codec;
    // The format is named outright because ffmpeg cannot tell it from a .tmp ending.
    arguments += {QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                  QStringLiteral("-f"), QStringLiteral("mpegts"), temporary};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, arguments);
    // The wait also fails when ffmpeg could not be started, so that case ends here too.
    if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(process.readAll().right(1000));
        QFile::remove(temporary);
        return {};
    }
    // rename(2) replaces in one step: a program running beside never sees half a file.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        *error = QStringLiteral("cannot rename ") + temporary;
        QFile::remove(temporary);
        return {};
    }
    return target;
}

int MarkedChannels::shown(const QImage &image, bool bottomUp)
{
    if (image.isNull() || image.height() < 8)
        return -1;
    // Inside the band: 5 % to 20 % of the height from the top, away from the edges.
    std::vector<int> votes(kCount, 0);
    int samples = 0;
    // For 1280x720 this reads rows 36 to 144 of a band 180 high, 28 rows of 128 pixels, 3584
    // samples in all.
    const int top = image.height() / 20;
    const int bottom = image.height() / 5;
    for (int row = top; row <= bottom; row += 4) {
        // Rows are counted from the top of the picture; in a bottom-up image of 720 rows, row 36
        // is stored at 683.
        const int y = bottomUp ? image.height() - 1 - row : row;
        for (int x = image.width() / 10; x < image.width() * 9 / 10; x += 8) {
            const QRgb pixel = image.pixel(x, y);
            ++samples;
            int best = -1;
            // Starting at the limit leaves a pixel far from every mark without a vote, yet it
            // still counts as a sample and lowers the winner's share. Black, at least 255 from
            // each mark, is such a pixel.
            int bestDistance = kMatchDistance;
            for (int i = 0; i < kCount; ++i) {
                const int d = distance(pixel, kMarks[i]);
                if (d < bestDistance) {
                    best = i;
                    bestDistance = d;
                }
            }
            if (best >= 0)
                ++votes[size_t(best)];
        }
    }
    // One mark across nearly all of the band; a picture mid-way or another
    // one is no mark.
    const auto top1 = std::max_element(votes.begin(), votes.end());
    // The winner needs nine tenths of the samples, 3226 of 3584. Without the check for samples, an
    // image too narrow to give one would pass as channel 0.
    return samples > 0 && *top1 * 10 >= samples * 9 ? int(top1 - votes.begin()) : -1;
}

// A null image counts as wholly dark.
double MarkedChannels::darkShare(const QImage &image)
{
    if (image.isNull())
        return 1;
    qint64 dark = 0;
    qint64 total = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb pixel = image.pixel(x, y);
            ++total;
            // All three channels must be low, so a pure blue pixel is not dark.
            if (qRed(pixel) < 32 && qGreen(pixel) < 32 && qBlue(pixel) < 32)
                ++dark;
        }
    }
    return total ? double(dark) / double(total) : 1;
}

} // namespace zelvo::test
