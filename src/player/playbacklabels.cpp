/*
 * Formats stream facts and the playback rate as short display texts. The functions are independent
 * of each other and keep no state beyond a constant codec table built on first use. Numbers are
 * written with a decimal point whatever the locale.
 */
#include "player/playbacklabels.h"

#include <QHash>

#include <cmath>

namespace zelvo {

QString bitrateLabel(double bitsPerSecond)
{
    if (bitsPerSecond >= 1000000)
        return QString::number(bitsPerSecond / 1000000, 'f', 1) + QStringLiteral(" Mb/s");
    // Rounding comes after the choice of unit, so 999,999 gives "1000 kb/s" and not "1.0 Mb/s".
    return QString::number(std::llround(bitsPerSecond / 1000)) + QStringLiteral(" kb/s");
}

QString resolutionLabel(int width, int height)
{
    return QString::number(width) + QChar(0x00D7) + QString::number(height);
}

QString codecLabel(const QString &name)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("h264"), QStringLiteral("H.264")},
        {QStringLiteral("hevc"), QStringLiteral("HEVC (H.265)")},
        {QStringLiteral("h265"), QStringLiteral("HEVC (H.265)")},
        {QStringLiteral("av1"), QStringLiteral("AV1")},
        {QStringLiteral("vp9"), QStringLiteral("VP9")},
        {QStringLiteral("vp8"), QStringLiteral("VP8")},
        {QStringLiteral("mpeg2video"), QStringLiteral("MPEG-2")},
        {QStringLiteral("mpeg4"), QStringLiteral("MPEG-4")},
        {QStringLiteral("aac"), QStringLiteral("AAC")},
        {QStringLiteral("ac3"), QStringLiteral("AC-3 (Dolby Digital)")},
        {QStringLiteral("eac3"), QStringLiteral("E-AC-3 (Dolby Digital Plus)")},
        {QStringLiteral("truehd"), QStringLiteral("Dolby TrueHD")},
        {QStringLiteral("dts"), QStringLiteral("DTS")},
        {QStringLiteral("mp3"), QStringLiteral("MP3")},
        {QStringLiteral("mp2"), QStringLiteral("MP2")},
        {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("vorbis"), QStringLiteral("Vorbis")},
        {QStringLiteral("flac"), QStringLiteral("FLAC")},
    };
    // The lower-cased name is only the lookup key; an unlisted codec comes back in its original
    // spelling.
    return labels.value(name.toLower(), name);
}

QString speedLabel(double rate)
{
    QString text = QString::number(rate, 'f', 2);
    // Requiring the point keeps whole numbers intact: "10.00" shrinks to "10." and then "10",
    // where the loop stops before it could cut the last zero.
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text + QChar(0x00D7);
}

} // namespace zelvo
