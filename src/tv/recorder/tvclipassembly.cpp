#include "tv/recorder/tvclipassembly.h"

#include "features/livetee/tsscan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

namespace zelvo {

namespace {

constexpr qint64 kKeyframeSearch = 4LL << 20;
constexpr qint64 kCopyPiece = 1LL << 20;

bool copyRange(QFile &from, qint64 offset, qint64 end, QFile &to)
{
    if (!from.seek(offset))
        return false;
    QByteArray piece;
    for (qint64 at = offset; at < end;) {
        piece = from.read(std::min(kCopyPiece, end - at));
        if (piece.isEmpty())
            return false;
        if (to.write(piece) != piece.size())
            return false;
        at += piece.size();
    }
    return true;
}

qint64 packetLength(const QString &path)
{
    return QFileInfo(path).size() / kTsPacket * kTsPacket;
}

struct Entry {
    qsizetype segment = 0;
    qint64 offset = 0;
    QByteArray head;
};

// Where the clip begins: the window's share of the first segment, then the
// first keyframe within 4 MiB. The relay cuts segments at packet
// boundaries, not at keyframes, so the search goes on into the following
// segments when the first one's rest holds none; a clip that began mid
// picture would decode with errors.
std::optional<Entry> entryOf(const QList<TvClipInput> &segments, qint64 windowStart, bool *failed)
{
    const TvClipInput &first = segments.first();
    Entry plain;
    if (first.started >= windowStart)
        return plain;
    const qint64 span = first.ended - first.started;
    const double share = span > 0 ? std::clamp(double(windowStart - first.started) / double(span), 0.0, 1.0) : 0.0;
    plain.offset = qint64(double(packetLength(first.path)) * share) / kTsPacket * kTsPacket;
    qint64 budget = kKeyframeSearch;
    for (qsizetype i = 0; i < segments.size() && budget > 0; ++i) {
        QFile in(segments.at(i).path);
        if (!in.open(QIODevice::ReadOnly)) {
            *failed = true;
            return std::nullopt;
        }
        const qint64 from = i == 0 ? plain.offset : 0;
        const qint64 length = in.size() / kTsPacket * kTsPacket;
        if (from >= length)
            continue;
        if (!in.seek(from)) {
            *failed = true;
            return std::nullopt;
        }
        const QByteArray window = in.read(std::min(length - from, budget));
        budget -= window.size();
        if (const std::optional<TsKeyframeStart> key = tsKeyframeStart(window))
            return Entry {i, from + key->offset, key->head};
    }
    return plain;
}

} // namespace

bool assembleClip(const QList<TvClipInput> &segments, qint64 windowStart, const QString &path)
{
    if (segments.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool failed = false;
    const std::optional<Entry> entry = entryOf(segments, windowStart, &failed);
    if (failed || !entry)
        return false;
    if (out.write(entry->head) != entry->head.size())
        return false;
    for (qsizetype i = entry->segment; i < segments.size(); ++i) {
        QFile in(segments.at(i).path);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const qint64 length = in.size() / kTsPacket * kTsPacket;
        const qint64 offset = i == entry->segment ? entry->offset : 0;
        if (offset < length && !copyRange(in, offset, length, out))
            return false;
    }
    // On disk before the clip counts as saved; done here, off the event loop.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return false;
    const qint64 size = out.size();
    out.close();
    return size > 0 && out.error() == QFileDevice::NoError;
}

} // namespace zelvo
