/*
 * Reads technical stream details and the chapter list from a libmpv player. For the details, a
 * fixed table of properties is requested in one go, each reply is reduced to optional text, and
 * the fields are parsed from that text, so a property that cannot be read leaves its field unset.
 * Chapters are first read as one node and converted through JSON; if that gives no list, they are
 * read entry by entry. The player is held by a guarded pointer and tested again after suspensions
 * before it is used.
 */
#include "player/streaminfo.h"

#include <QJsonDocument>

#include <cmath>

namespace zelvo {

namespace {

// In the order of Index.
const char *const kProperties[] = {
    "file-format",      "video-codec",
    "video-params/w",   "video-params/h",
    "estimated-vf-fps", "container-fps",
    "hwdec-current",    "video-bitrate",
    "audio-codec-name", "audio-params/channel-count",
    "audio-params/samplerate", "audio-bitrate",
    "demuxer-cache-duration", "cache-speed",
};
// The plain enum lets its names index the value list directly. Each name must stand at the
// position of its property in the table above; count stays last, as it gives the number of
// entries.
enum Index {
    format, videoCodec, width, height, estimatedFps, containerFps, hwdec,
    videoBitrate, audioCodec, channels, sampleRate, audioBitrate, cacheDuration, cacheSpeed, count
};
// Catches an entry added on one side alone, but not two entries that swapped places.
static_assert(std::size(kProperties) == Index::count);

// A reply as trimmed text; none for a failed read or an empty text.
std::optional<QString> text(const MpvReply &reply)
{
    if (!reply.ok() || !reply.value.isValid())
        return std::nullopt;
    QString value;
    switch (reply.value.typeId()) {
    case QMetaType::Double:
        // Seventeen significant digits let the double survive the trip through text and back
        // unchanged.
        value = QString::number(reply.value.toDouble(), 'g', 17);
        break;
    case QMetaType::Bool:
        value = reply.value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
        break;
    default:
        value = reply.value.toString();
        break;
    }
    value = value.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<double> number(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const double parsed = value->toDouble(&ok);
    // The text parser accepts words such as "inf" and "nan", so non-finite results are turned away
    // here.
    if (!ok || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

std::optional<int> integer(const std::optional<QString> &value)
{
    const std::optional<double> parsed = number(value);
    // The bound lies below the largest 32-bit int, 2147483647, so the rounded value fits. For
    // example, 47999.6 becomes 48000, while 3e9 gives no value.
    if (!parsed || std::abs(*parsed) > 2e9)
        return std::nullopt;
    return int(std::lround(*parsed));
}

} // namespace

QCoro::Task<StreamInfo> readMpvStreamInfo(QPointer<MpvPlayer> player)
{
    StreamInfo info;
    if (!player)
        co_return info;
    // All asked at once; libmpv answers them in turn.
    QList<MpvPlayer::Request> requests;
    // No suspension happens between these calls, so the one check of the player above covers them
    // all.
    for (const char *name : kProperties)
        requests.append(player->getProperty(QString::fromLatin1(name)));
    QList<std::optional<QString>> values;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const MpvReply reply = co_await requests[i];
        values.append(text(reply));
    }
    info.format = values[format];
    // Keeps the part before the first " (": "h264 (High)" becomes "h264", and a name without a
    // bracket stays whole.
    if (values[videoCodec])
        info.videoCodec = values[videoCodec]->section(QStringLiteral(" ("), 0, 0);
    info.width = integer(values[width]);
    info.height = integer(values[height]);
    // The player's own size stands in when the property gave none. The pointer is tested again
    // because the player may have gone during the awaits.
    if (player && !info.width && player->videoWidth() > 0)
        info.width = player->videoWidth();
    if (player && !info.height && player->videoHeight() > 0)
        info.height = player->videoHeight();
    std::optional<double> fps = number(values[estimatedFps]);
    // A missing, zero or negative estimate falls back to the container's rate; if that is not
    // positive either, fps stays unset.
    if (!fps || *fps <= 0)
        fps = number(values[containerFps]);
    if (fps && *fps > 0)
        info.fps = fps;
    // The word "no" means that software decoding is in use, so the field stays unset then.
    if (values[hwdec] && *values[hwdec] != u"no")
        info.hardwareDecoder = values[hwdec];
    info.videoBitrate = number(values[videoBitrate]);
    info.audioCodec = values[audioCodec];
    info.audioChannels = integer(values[channels]);
    info.sampleRate = integer(values[sampleRate]);
    info.audioBitrate = number(values[audioBitrate]);
    info.bufferedAhead = number(values[cacheDuration]);
    info.downloadRate = number(values[cacheSpeed]);
    co_return info;
}

QCoro::Task<QList<MediaChapter>> readMpvChapters(QPointer<MpvPlayer> player)
{
    if (!player)
        co_return {};
    const MpvReply list = co_await player->getProperty(QStringLiteral("chapter-list"));
    if (!player)
        co_return {};
    if (list.ok() && list.value.isValid()) {
        // libmpv hands the list over as a node: its text is the JSON of it.
        const QByteArray json = QJsonDocument::fromVariant(list.value).toJson(QJsonDocument::Compact);
        // An empty parsed list is still an answer and is returned; the slower route below is taken
        // just when parsing gives nothing.
        if (std::optional<QList<MediaChapter>> parsed = parseMpvChapterList(QString::fromUtf8(json)))
            co_return *parsed;
    }
    const MpvReply countReply = co_await player->getProperty(QStringLiteral("chapter-list/count"));
    if (!player || !countReply.ok())
        co_return {};
    // An unreadable count becomes 0, which skips the loop and gives an empty list.
    const int count = integer(text(countReply)).value_or(0);
    QList<MediaChapter> chapters;
    for (int i = 0; i < count; ++i) {
        const QString prefix = QStringLiteral("chapter-list/%1/").arg(i);
        const MpvReply timeReply = co_await player->getProperty(prefix + QStringLiteral("time"));
        // A failed time read drops the whole list, so callers do not get a list cut off in the
        // middle.
        if (!player || !timeReply.ok())
            co_return {};
        const std::optional<double> seconds = number(text(timeReply));
        const std::optional<MediaTime> start = seconds ? chapterStart(*seconds) : std::nullopt;
        // A time that was read but gives no usable start skips this chapter alone, so the result
        // can hold fewer entries than count.
        if (!start)
            continue;
        const MpvReply titleReply = co_await player->getProperty(prefix + QStringLiteral("title"));
        // An unset title reads as an empty text; any other failure fails the list.
        if (!player || (!titleReply.ok() && titleReply.error != MPV_ERROR_PROPERTY_UNAVAILABLE))
            co_return {};
        chapters.append({titleReply.ok() ? titleReply.value.toString() : QString(), *start});
    }
    co_return chapters;
}

} // namespace zelvo
