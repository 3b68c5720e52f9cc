#pragma once

// Media with subtitle tracks, made at test time into the run's media cache:
// a Matroska file with two text tracks in legacy code pages, and one with
// an image (PGS) track. The installed ffmpeg has no PGS encoder, so the
// PGS stream is written here from the format's segments (a white box on a
// black picture) and ffmpeg copies it into the file.
#include "mediafiles.h"

#include <QSaveFile>
#include <QtEndian>

namespace zelvo::test {

namespace subtitlemedia {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

inline QByteArray be16(int value)
{
    QByteArray bytes(2, Qt::Uninitialized);
    qToBigEndian(quint16(value), bytes.data());
    return bytes;
}

inline QByteArray be32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray segment(quint32 pts90k, char type, const QByteArray &data)
{
    return QByteArray("PG") + be32(pts90k) + be32(0) + QByteArray(1, type) + be16(int(data.size())) + data;
}

// One display set showing a w×h box of palette colour 1 at (x, y) from
// `from` seconds, and an empty one at `to` that clears it.
inline QByteArray pgsBox(int videoW, int videoH, int x, int y, int w, int h, double from, double to)
{
    const auto pts = [](double s) { return quint32(s * 90000); };
    const QByteArray window = QByteArray(1, '\x01') + QByteArray(1, '\0') + be16(x) + be16(y) + be16(w) + be16(h);
    QByteArray composition = be16(videoW) + be16(videoH) + QByteArray(1, '\x10') + be16(0)
        + QByteArray(1, '\x80') + QByteArray(1, '\0') + QByteArray(1, '\0') + QByteArray(1, '\x01') + be16(0)
        + QByteArray(1, '\0') + QByteArray(1, '\0') + be16(x) + be16(y);
    // Palette entry 1: white (Y 235, Cr 128, Cb 128), opaque.
    const QByteArray palette = QByteArray("\0\0\x01\xEB\x80\x80\xFF", 7);
    QByteArray rle;
    for (int line = 0; line < h; ++line) {
        // A run of w pixels of colour 1, then the end of the line.
        rle += QByteArray(1, '\0') + QByteArray(1, char(0xC0 | (w >> 8))) + QByteArray(1, char(w & 0xFF))
            + QByteArray(1, '\x01') + QByteArray(2, '\0');
    }
    const QByteArray objectData = be16(w) + be16(h) + rle;
    const int length = int(objectData.size());
    const QByteArray object = be16(0) + QByteArray(1, '\0') + QByteArray(1, '\xC0')
        + QByteArray(1, char(length >> 16)) + QByteArray(1, char(length >> 8)) + QByteArray(1, char(length))
        + objectData;
    QByteArray clear = be16(videoW) + be16(videoH) + QByteArray(1, '\x10') + be16(1) + QByteArray(1, '\0')
        + QByteArray(1, '\0') + QByteArray(1, '\0') + QByteArray(1, '\0');
    return segment(pts(from), 0x16, composition) + segment(pts(from), 0x17, window)
        + segment(pts(from), 0x14, palette) + segment(pts(from), 0x15, object) + segment(pts(from), char(0x80), {})
        + segment(pts(to), 0x16, clear) + segment(pts(to), 0x17, window) + segment(pts(to), char(0x80), {});
}

} // namespace subtitlemedia

// The text of the first cue of each track of subtitleTracksVideo.
inline QString turkishCue() { return QStringLiteral("Şu ağaç güzel"); }
inline QString russianCue() { return QStringLiteral("Привет мир"); }

// 8 s of a black picture with a tone and two SubRip tracks whose bytes are
// Windows-1254 (Turkish, the first) and Windows-1251 (Russian), copied into
// Matroska as they are.
inline QString subtitleTracksVideo(QString *error)
{
    const QString target = mediaPath(QStringLiteral("subtitle-codepages-v1.mkv"));
    if (QFileInfo(target).size() > 0)
        return target;
    const auto srt = [](const QString &text) {
        return QStringLiteral("1\n00:00:00,000 --> 00:00:07,500\n%1\n").arg(text);
    };
    const QString tr = mediaPath(QStringLiteral("subtitle-cp1254.srt"));
    const QString ru = mediaPath(QStringLiteral("subtitle-cp1251.srt"));
    QDir().mkpath(QFileInfo(tr).absolutePath());
    // Written through the code pages' own letters (checked against iconv
    // by the encoding test).
    QByteArray trBytes = srt(turkishCue()).toUtf8();
    trBytes.replace("Ş", "\xDE").replace("ş", "\xFE").replace("ğ", "\xF0").replace("ü", "\xFC").replace("ç", "\xE7");
    QByteArray ruBytes;
    for (const QChar c : srt(russianCue()))
        ruBytes += c.unicode() >= 0x0410 && c.unicode() <= 0x044F ? char(c.unicode() - 0x0410 + 0xC0) : char(c.unicode());
    if (!subtitlemedia::writeFile(tr, trBytes) || !subtitlemedia::writeFile(ru, ruBytes)) {
        *error = QStringLiteral("cannot write the subtitle files");
        return {};
    }
    *error = makeWithFfmpeg(target, {
        "-f", "lavfi", "-i", "color=c=black:size=320x180:rate=25:duration=8",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=8",
        "-i", tr, "-i", ru,
        "-map", "0:v", "-map", "1:a", "-map", "2:s", "-map", "3:s",
        "-c:v", "libx264", "-preset", "ultrafast", "-crf", "40", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-b:a", "32k", "-c:s", "copy",
        "-metadata:s:s:0", "language=tur", "-metadata:s:s:1", "language=rus",
        "-f", "matroska"});
    return error->isEmpty() ? target : QString();
}

// 8 s of a black 320×180 picture with a PGS track showing a white 160×40
// box in the lower middle from 0.2 s to 7.8 s.
inline QString pgsVideo(QString *error)
{
    const QString target = mediaPath(QStringLiteral("subtitle-pgs-v1.mkv"));
    if (QFileInfo(target).size() > 0)
        return target;
    const QString sup = mediaPath(QStringLiteral("subtitle-box.sup"));
    QDir().mkpath(QFileInfo(sup).absolutePath());
    if (!subtitlemedia::writeFile(sup, subtitlemedia::pgsBox(320, 180, 80, 120, 160, 40, 0.2, 7.8))) {
        *error = QStringLiteral("cannot write the PGS stream");
        return {};
    }
    *error = makeWithFfmpeg(target, {
        "-f", "lavfi", "-i", "color=c=black:size=320x180:rate=25:duration=8",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=8",
        "-i", sup, "-map", "0:v", "-map", "1:a", "-map", "2:s",
        "-c:v", "libx264", "-preset", "ultrafast", "-crf", "40", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-b:a", "32k", "-c:s", "copy", "-f", "matroska"});
    return error->isEmpty() ? target : QString();
}

} // namespace zelvo::test
