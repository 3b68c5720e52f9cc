#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo::test {

// Tiny media files for the streams of the loopback provider, made by ffmpeg
// once into a cache folder and reused while they are there: 2 s of a test
// picture (160x120) with a sine tone, as MPEG-TS (MPEG-2 video, MP2 audio)
// for live streams and as MP4 (H.264 when ffmpeg has libx264, else MPEG-4
// part 2, with AAC) for movies and episodes.
class FakeMedia {
public:
    QString liveTs;
    QString vod;
    QString error; // why the files could not be made

    bool isValid() const { return error.isEmpty(); }

    // The files in dir, made first when missing. A missing ffmpeg, a failing
    // or hanging ffmpeg (60 s bound per file) gives an error.
    static FakeMedia ensure(const QString &dir = defaultDir());

    enum class Video { Mpeg2, H264, Hevc };
    // A live channel's transport stream with this video (a keyframe every
    // second, 2 s, with MP2 audio) in dir, made first when missing; empty
    // with the reason in *error when it cannot be made. A mux rate (Mbit/s)
    // pads it with null packets to that constant rate.
    static QString liveTsOf(Video video, QString *error, int muxMbit = 0, const QString &dir = defaultDir());
    // ffprobe's byte positions of the video keyframes of a transport
    // stream, in order; empty with the reason in *error when it fails.
    static QList<qint64> keyframePositions(const QString &ts, QString *error);
    // <generic cache>/zelvo-fake-media: a fresh folder per test run under
    // tests/support/with-services.
    static QString defaultDir();
    // Runs ffmpeg with arguments (all but the output file) into target,
    // through a temporary name renamed in one step, so that test programs
    // making the same file at once never read half of it; nothing when
    // target is there. The reason when it fails, else empty.
    static QString encodeOnce(const QString &target, const QStringList &arguments,
                              const QString &ffmpeg = QStringLiteral("ffmpeg"));
};

} // namespace zelvo::test
