/*
 * Buffers a live stream on disk so that playback can lag behind it, and lets the relay start, stop
 * and query that buffer per URL. Chunks enter at the last segment through add, while read takes
 * bytes from the first and deletes it once used up. Adding, closing, ending and disposing signal
 * the waiting reader, which then checks the shared state again. startShift puts a ring into the
 * stream's entry, where the other operations find it until stopShift takes it out.
 */
#include "features/livetee/shift.h"

#include "features/livetee/livetee.h"
#include "features/livetee/teefile.h"

#include <QDir>

namespace zelvo {

Shift::Shift(const QString &dir, qint64 limit, int waitMs)
    : Kept(Kind::Ring, waitMs)
    , folder(dir)
    , limitBytes(std::max(limit, qint64(0)))
{
}

Shift::~Shift() = default;

// Only the first segment can be partly read, so one position is enough: segments of 4194304 and
// 1000 bytes with readPosition 94304 leave 4101000.
qint64 Shift::unread() const
{
    qint64 total = 0;
    for (const auto &segment : segments)
        total += segment->bytes;
    return total - readPosition;
}

void Shift::add(const QByteArray &chunk)
{
    if (disposed || failed || chunk.isEmpty())
        return;
    // The size is checked before the write and a chunk is not split, so a segment can pass 4 MiB
    // by almost a whole chunk.
    if (segments.isEmpty() || segments.last()->closed || segments.last()->bytes >= kSegmentSize) {
        if (!segments.isEmpty() && !segments.last()->closed)
            close(segments.last());
        auto segment = std::make_shared<ShiftSeg>();
        segment->path = QDir(folder).filePath(QStringLiteral("%1.ts").arg(nextNumber++));
        segments.append(segment);
        auto file = std::make_unique<QFile>(segment->path);
        // Unbuffered: the player reads the segment while it grows.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            // Marking the unopened segment done lets read drop it instead of waiting for bytes
            // that will not come.
            failed = true;
            segment->closed = true;
            segment->done = true;
            return;
        }
        writeStream = std::move(file);
    }
    if (!writeStream || writeStream->write(chunk) != chunk.size()) {
        failed = true;
        return;
    }
    segments.last()->bytes += chunk.size();
    received += chunk.size();
    trim();
    signal();
}

void Shift::trim()
{
    // The segment being written always stays.
    while (unread() > limitBytes && segments.size() >= 2) {
        // The read part goes too: with a limit of 10 MiB, three 4 MiB segments and 1 MiB read, 11
        // MiB unread becomes 8, and the reader goes on at the next segment's start.
        drop(segments.first());
        dropped = true;
    }
}

void Shift::drop(std::shared_ptr<ShiftSeg> segment)
{
    // Handle and position belong to the first segment. The handle must close before the remove, or
    // Windows refuses it.
    if (!segments.isEmpty() && segments.first() == segment) {
        readFile.reset();
        readPosition = 0;
    }
    segments.removeOne(segment);
    QFile::remove(segment->path);
}

QCoro::Task<std::optional<QByteArray>> Shift::read(std::shared_ptr<Feed> reading)
{
    while (!disposed && isFeed(reading.get())) {
        if (!segments.isEmpty()) {
            const std::shared_ptr<ShiftSeg> segment = segments.first();
            if (!readFile) {
                readFile = std::make_unique<QFile>(segment->path);
                if (!readFile->open(QIODevice::ReadOnly))
                    readFile.reset();
            }
            const qint64 length = readFile ? readFile->size() : -1;
            if (readPosition < length && readFile->seek(readPosition)) {
                const QByteArray bytes = readFile->read(std::min(length - readPosition, kKeptReadPiece));
                if (!bytes.isEmpty()) {
                    readPosition += bytes.size();
                    co_return bytes;
                }
            }
            // Only a done segment has a final length; before that, reaching the end means that
            // more may be appended. A length of -1 is a file that could not be opened.
            if (segment->done && (length < 0 || readPosition >= length)) {
                drop(segment);
                continue;
            }
        } else if (ended) {
            // Checked only with no segments left, so what is still buffered is delivered before
            // the stream ends.
            break;
        }
        co_await wait();
    }
    co_return std::nullopt;
}

void Shift::close(const std::shared_ptr<ShiftSeg> &segment)
{
    segment->closed = true;
    std::unique_ptr<QFile> stream = std::move(writeStream);
    if (stream)
        stream->close();
    segment->done = true;
    signal();
}

void Shift::limit(qint64 bytes)
{
    limitBytes = std::max(bytes, qint64(0));
    trim();
}

void Shift::markEnded()
{
    ended = true;
    // An open last segment would not become done, and read would keep waiting on it.
    if (!segments.isEmpty() && !segments.last()->closed)
        close(segments.last());
    signal();
}

QCoro::Task<> Shift::dispose()
{
    if (disposed)
        co_return;
    // Set before the signal, so that a woken read leaves its loop and add takes no more chunks.
    disposed = true;
    signal();
    readFile.reset();
    if (std::unique_ptr<QFile> stream = std::move(writeStream))
        stream->close();
    for (const auto &segment : std::as_const(segments))
        QFile::remove(segment->path);
    segments.clear();
}

// --- the relay's time-shift operations -------------------------------------------

QCoro::Task<bool> LiveTee::startShift(QString url, QString folder, qint64 limit)
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    if (!entry)
        co_return false;
    // A second start keeps the running ring and ignores the new folder and limit.
    if (entry->ring)
        co_return true;
    const std::shared_ptr<Feed> newest = entry->newest();
    if (entry->replay || entry->held || !newest || !newest->response)
        co_return false;
    QDir().mkpath(folder);
    auto ring = std::make_shared<Shift>(folder, limit, _timing.waitMs);
    entry->ring = ring;
    entry->hold(newest);
    newest->feedFrom(ring);
    co_return true;
}

QCoro::Task<> LiveTee::stopShift(QString url)
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    if (!entry || !entry->ring)
        co_return;
    // Both leave the entry first, so it has no ring while the feeds end; the local pointer keeps
    // the ring alive through its disposal.
    std::shared_ptr<Shift> ring = std::move(entry->ring);
    std::shared_ptr<Feed> held = std::move(entry->held);
    // A copy keeps the loop valid if ending a feed changes the map.
    QList<std::shared_ptr<Feed>> feeds;
    for (const auto &[id, feed] : entry->feeds)
        feeds.append(feed);
    for (const std::shared_ptr<Feed> &feed : std::as_const(feeds))
        feed->end();
    if (held)
        held->end();
    co_await ring->dispose();
}

qint64 LiveTee::shiftReceived(const QString &url) const
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    return entry && entry->ring ? entry->ring->received : 0;
}

void LiveTee::setShiftLimit(const QString &url, qint64 bytes)
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    if (entry && entry->ring)
        entry->ring->limit(bytes);
}

qint64 LiveTee::shiftKept(const QString &url) const
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    return entry && entry->ring ? entry->ring->unread() : 0;
}

bool LiveTee::shiftFailed(const QString &url) const
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    return entry && entry->ring && entry->ring->failed;
}

// Reading the flag clears it: several drops between two calls are reported once.
bool LiveTee::shiftDropped(const QString &url)
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    if (!entry || !entry->ring || !entry->ring->dropped)
        return false;
    entry->ring->dropped = false;
    return true;
}

bool LiveTee::isShifting(const QString &url) const
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    return entry && entry->ring;
}

} // namespace zelvo
