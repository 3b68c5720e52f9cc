/*
 * Turns stream facts and picture aspects into text in the active language. streamInfoRows walks
 * the facts in display order and appends a row for each one that is known and, for most numbers,
 * above zero, so the caller can show the list as it is. The aspect functions share one set of
 * explanations and follow the same round of fit, fill and stretch.
 */
#include "player/screens/streaminforows.h"

#include "player/playbacklabels.h"

#include <cmath>

namespace zelvo {

QString clockText(qint64 seconds)
{
    // 3725 seconds give h = 1, m = 2, s = 5 and so "1:02:05"; 125 seconds give "02:05". The hour
    // is not padded.
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s)) : QStringLiteral("%1:%2").arg(two(m), two(s));
}

QList<QPair<QString, QString>> streamInfoRows(const AppLocalizations &l, const StreamInfo &info,
                                              std::optional<double> duration)
{
    QList<QPair<QString, QString>> rows;
    // The labels are plain char literals with Turkish letters, so they are read as UTF-8 before
    // pick chooses between them.
    const auto add = [&](const char *en, const char *tr, const QString &value) {
        rows.append({l.pick(QString::fromUtf8(en), QString::fromUtf8(tr)), value});
    };
    if (!info.playerName.isEmpty())
        add("Player", "Oynatıcı", info.playerName);
    if (info.format)
        add("Format", "Biçim", *info.format);
    // The conversion cuts the fraction: 59.9 seconds are shown as "00:59".
    if (duration && *duration > 0)
        add("Duration", "Süre", clockText(qint64(*duration)));
    if (info.videoCodec)
        add("Video", "Görüntü", codecLabel(*info.videoCodec));
    if (info.width && info.height && *info.width > 0)
        add("Resolution", "Çözünürlük", resolutionLabel(*info.width, *info.height));
    if (info.fps) {
        // libmpv's estimate of a 25 fps stream is 24.99998 or so: a rate that
        // two decimals write as whole is shown as whole.
        const double fps = std::round(*info.fps * 100.0) / 100.0;
        add("Frame rate", "Kare hızı",
            (fps == std::floor(fps) ? QString::number(qint64(fps)) : QString::number(fps, 'f', 2)) + QStringLiteral(" fps"));
    }
    // A missing decoder name means software decoding only when the player is mpv. For another
    // player it means unknown, and the row is left out.
    if (info.playerName == u"mpv" || info.hardwareDecoder) {
        add("Decoding", "Kod çözme",
            info.hardwareDecoder
                ? l.pick(QStringLiteral("Hardware (%1)"), QStringLiteral("Donanım (%1)")).arg(*info.hardwareDecoder)
                : l.pick(QStringLiteral("Software"), QStringLiteral("Yazılım")));
    }
    if (info.videoBitrate && *info.videoBitrate > 0)
        add("Video bit rate", "Görüntü bit hızı", bitrateLabel(*info.videoBitrate));
    if (info.audioCodec)
        add("Audio", "Ses", codecLabel(*info.audioCodec));
    if (info.audioChannels && *info.audioChannels > 0)
        add("Audio channels", "Ses kanalları", QString::number(*info.audioChannels));
    // Hertz to kilohertz with one decimal: 44100 is shown as "44.1 kHz".
    if (info.sampleRate && *info.sampleRate > 0)
        add("Sample rate", "Örnekleme", QString::number(*info.sampleRate / 1000.0, 'f', 1) + QStringLiteral(" kHz"));
    if (info.audioBitrate && *info.audioBitrate > 0)
        add("Audio bit rate", "Ses bit hızı", bitrateLabel(*info.audioBitrate));
    if (info.bufferedAhead) {
        add("Buffered ahead", "Önden yüklenen",
            QString::number(*info.bufferedAhead, 'f', 1) + l.pick(QStringLiteral(" s"), QStringLiteral(" sn")));
    }
    // The factor 8 turns bytes into bits, so the speed reads on the same scale as the bit rates
    // above.
    if (info.downloadRate && *info.downloadRate > 0)
        add("Download speed", "İndirme hızı", bitrateLabel(*info.downloadRate * 8));
    return rows;
}

std::optional<QString> aspectNote(const AppLocalizations &l, VideoAspect aspect)
{
    switch (aspect) {
    case VideoAspect::fit:
        return l.pick(QStringLiteral("Fit: the whole picture, with bars at the edges"),
                      QStringLiteral("Sığdır: görüntünün tamamı, kenarlarda boşlukla"));
    case VideoAspect::fill:
        return l.pick(QStringLiteral("Fill: the screen is filled, the edges are cut off"),
                      QStringLiteral("Doldur: ekran dolar, kenarlar kesilir"));
    case VideoAspect::stretch:
        return l.pick(QStringLiteral("Stretch to screen: the whole picture fills the screen, nothing is cut off"),
                      QStringLiteral("Ekrana uzat: görüntünün tamamı ekranı kaplar, hiçbir yeri kesilmez"));
    default:
        return std::nullopt;
    }
}

QString aspectNow(const AppLocalizations &l, VideoAspect aspect)
{
    // value_or evaluates its argument on each call, so fit must keep its note in aspectNote:
    // without one, this would dereference an empty optional for every aspect.
    return aspectNote(l, aspect).value_or(*aspectNote(l, VideoAspect::fit));
}

QString aspectNextTooltip(const AppLocalizations &l, VideoAspect aspect)
{
    switch (aspect) {
    case VideoAspect::fit:
        return l.pick(QStringLiteral("Fill screen"), QStringLiteral("Ekranı doldur"));
    case VideoAspect::fill:
        return l.pick(QStringLiteral("Stretch to screen"), QStringLiteral("Ekrana uzat"));
    // Stretch closes the round back to fit, and a fixed ratio enters it there too.
    default:
        return l.pick(QStringLiteral("Fit"), QStringLiteral("Sığdır"));
    }
}

} // namespace zelvo
