#include "player/mpv/mpvoptions.h"

#include "core/log.h"
#include "player/mpv/mpvnode.h"

#include <QHostAddress>
#include <QMutex>
#include <QSet>
#include <QUrl>

namespace zelvo::mpvoptions {

namespace {

// The schemes of the streams a provider links to. "tcp" and "tls" stay in
// the demuxer's whitelist (HTTP runs over them) but are no stream links: a
// raw socket link can ask libav to listen ("tcp://0.0.0.0:port?listen=1").
const QStringList kWebSchemes = {QStringLiteral("http"), QStringLiteral("https")};
// Multicast channels. A link of theirs binds the group's port; one with a
// unicast host would bind the port on every interface and take any sender.
const QStringList kMulticastSchemes = {QStringLiteral("udp"), QStringLiteral("rtp")};

bool isMulticastHost(const QString &host)
{
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return (address.toIPv4Address() >> 28) == 0xe; // 224.0.0.0/4
    return address.protocol() == QAbstractSocket::IPv6Protocol && address.toIPv6Address()[0] == 0xff;
}

void logRejected(const QString &name, int error)
{
    static QMutex lock;
    static QSet<QString> seen;
    QMutexLocker locker(&lock);
    if (seen.contains(name))
        return;
    seen.insert(name);
    // The option set also names options of newer libmpv versions: one this
    // version lacks is a note, a value it refuses is a fault.
    zlog("player", QStringLiteral("libmpv rejects option %1: %2").arg(name, QString::fromUtf8(mpv_error_string(error))),
         error == MPV_ERROR_OPTION_NOT_FOUND ? LogLevel::info : LogLevel::warning);
}

} // namespace

QStringList protocolWhitelist(bool localFile)
{
    QStringList list = {QStringLiteral("udp"), QStringLiteral("rtp"), QStringLiteral("tcp"), QStringLiteral("tls"),
                        QStringLiteral("data")};
    if (localFile)
        list << QStringLiteral("file");
    list << QStringLiteral("http") << QStringLiteral("https") << QStringLiteral("crypto");
    return list;
}

bool acceptsUrl(const QString &url, bool localFile)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (localFile)
        return scheme == u"file" || (scheme.isEmpty() && url.startsWith(u'/'));
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    return kWebSchemes.contains(scheme) || (kMulticastSchemes.contains(scheme) && isMulticastHost(parsed.host()));
}

QList<Setting> baseOptions(qint64 cacheBytes, bool muted, bool localFile)
{
    // Key-value lists go to libmpv as a map, so no value needs quoting.
    QVariantMap lavf = {
        {QStringLiteral("seg_max_retry"), QStringLiteral("5")},
        {QStringLiteral("strict"), QStringLiteral("experimental")},
        {QStringLiteral("protocol_whitelist"), protocolWhitelist(localFile).join(u',')},
    };
    // Lets HLS reference any file name; only for files the program opens itself.
    if (localFile)
        lavf.insert(QStringLiteral("allowed_extensions"), QStringLiteral("ALL"));
    const QString cache = QString::number(cacheBytes);
    const QString no = QStringLiteral("no");
    const QString yes = QStringLiteral("yes");
    QList<Setting> options = {
        {QStringLiteral("config"), no},
        {QStringLiteral("terminal"), no},
        {QStringLiteral("ytdl"), no},
        {QStringLiteral("input-default-bindings"), no},
        {QStringLiteral("input-vo-keyboard"), no},
        {QStringLiteral("vid"), no},
        {QStringLiteral("idle"), yes},
        {QStringLiteral("pause"), yes},
        {QStringLiteral("keep-open"), yes},
        {QStringLiteral("audio-display"), no},
        // The usual outputs, in libmpv's own order, without its SDL and
        // OpenAL wrappers: SDL's audio start is not safe from several
        // players' threads at once, and a machine with no sound server falls
        // through to it (multiview crashed there). Where none of these opens,
        // the video plays without sound.
        {QStringLiteral("ao"), QStringLiteral("pipewire,pulse,alsa,jack")},
        {QStringLiteral("network-timeout"), QStringLiteral("5")},
        {QStringLiteral("scale"), QStringLiteral("bilinear")},
        {QStringLiteral("dscale"), QStringLiteral("bilinear")},
        {QStringLiteral("dither"), no},
        {QStringLiteral("cache"), yes},
        {QStringLiteral("cache-on-disk"), yes},
        {QStringLiteral("hr-seek"), yes},
        {QStringLiteral("hr-seek-framedrop"), no},
        {QStringLiteral("correct-downscaling"), no},
        {QStringLiteral("linear-downscaling"), no},
        {QStringLiteral("sigmoid-upscaling"), no},
        {QStringLiteral("hdr-compute-peak"), no},
        {QStringLiteral("subs-fallback"), yes},
        {QStringLiteral("subs-with-matching-audio"), yes},
        {QStringLiteral("osc"), no},
        {QStringLiteral("osd-level"), QStringLiteral("0")},
        {QStringLiteral("demuxer-max-bytes"), cache},
        {QStringLiteral("demuxer-max-back-bytes"), cache},
        {QStringLiteral("demuxer-lavf-o"), lavf},
        {QStringLiteral("sub-ass"), no},
        {QStringLiteral("sub-visibility"), no},
        {QStringLiteral("secondary-sub-visibility"), no},
        {QStringLiteral("audio-pitch-correction"), no},
        {QStringLiteral("mute"), no},
    };
    if (muted)
        options.append({QStringLiteral("volume"), QStringLiteral("0")});
    return options;
}

void applyBaseOptions(mpv_handle *handle, qint64 cacheBytes, bool muted, bool localFile)
{
    for (const Setting &option : baseOptions(cacheBytes, muted, localFile)) {
        MpvNode node(option.second);
        const int error = mpv_set_option(handle, option.first.toUtf8().constData(), MPV_FORMAT_NODE, node.node());
        if (error < 0)
            logRejected(option.first, error);
    }
}

QList<Setting> streamTuning(bool live, bool hwdec)
{
    QList<Setting> list = {
        {QStringLiteral("network-timeout"), QStringLiteral("15")},
        {QStringLiteral("user-agent"), QStringLiteral("Zelvo IPTV Streamer/1.0")},
        {QStringLiteral("demuxer-lavf-probesize"), live ? QStringLiteral("500000") : QStringLiteral("2000000")},
        {QStringLiteral("demuxer-lavf-analyzeduration"), live ? QStringLiteral("0.6") : QStringLiteral("2")},
        {QStringLiteral("cache"), QStringLiteral("yes")},
        {QStringLiteral("cache-pause-initial"), QStringLiteral("no")},
        {QStringLiteral("demuxer-readahead-secs"), live ? QStringLiteral("8") : QStringLiteral("30")},
        {QStringLiteral("hr-seek"), QStringLiteral("yes")},
    };
    if (!live)
        list.append({QStringLiteral("hr-seek-framedrop"), QStringLiteral("yes")});
    if (hwdec)
        list.append({QStringLiteral("hwdec"), QStringLiteral("auto-safe")});
    list.append({QStringLiteral("stream-lavf-o"),
                 QVariantMap{{QStringLiteral("reconnect"), QStringLiteral("1")},
                             {QStringLiteral("reconnect_streamed"), QStringLiteral("1")},
                             {QStringLiteral("reconnect_delay_max"), QStringLiteral("4")}}});
    list.append({QStringLiteral("sub-auto"), QStringLiteral("fuzzy")});
    if (live) {
        list.append({QStringLiteral("cache-secs"), QStringLiteral("6")});
        list.append({QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("4194304")});
    }
    return list;
}

bool drawsSubtitlesItself(const QVariantList &trackList)
{
    static const QStringList imageCodecs = {QStringLiteral("hdmv_pgs_subtitle"), QStringLiteral("dvd_subtitle"),
                                            QStringLiteral("dvb_subtitle"), QStringLiteral("xsub")};
    for (const QVariant &entry : trackList) {
        const QVariantMap track = entry.toMap();
        if (track.value(QStringLiteral("type")).toString() == u"sub" && track.value(QStringLiteral("selected")).toBool()
            && track.value(QStringLiteral("main-selection"), 0).toInt() == 0)
            return imageCodecs.contains(track.value(QStringLiteral("codec")).toString());
    }
    return false;
}

QList<Setting> multiviewLiveTuning()
{
    return {
        {QStringLiteral("demuxer-max-bytes"), QStringLiteral("4MiB")},
        {QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("0")},
        {QStringLiteral("cache-secs"), QStringLiteral("3")},
        {QStringLiteral("demuxer-readahead-secs"), QStringLiteral("3")},
        {QStringLiteral("vd-lavc-threads"), QStringLiteral("2")},
    };
}

QList<Setting> refreshFromMemoryOptions()
{
    return {
        {QStringLiteral("stream-buffer-size"), QStringLiteral("64MiB")},
        {QStringLiteral("demuxer-max-bytes"), QStringLiteral("32MiB")},
        {QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("32MiB")},
    };
}

} // namespace zelvo::mpvoptions
