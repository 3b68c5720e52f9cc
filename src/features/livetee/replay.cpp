/*
 * Plays recorded tee files back to the player, from a chosen moment up to the bytes still being
 * written. replayFrom() has locate() turn a time into a file and an offset, scanning for a
 * keyframe on a worker thread, and then points the Replay there with moveTo(); the player's next
 * request reads from it. replayHere() instead switches the running response over at the current
 * write position. Meanwhile the upstream connection is kept as the entry's held feed, so that the
 * files go on growing. Replay state is touched on the event loop only; the worker gets plain paths
 * and offsets.
 */
#include "features/livetee/replay.h"

#include "features/livetee/livetee.h"
#include "features/livetee/shift.h"
#include "features/livetee/teefile.h"
#include "features/livetee/tsscan.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace zelvo {

namespace {

// Bounds for the bytes searched on each side of the estimated position: enough to meet a keyframe
// at a low rate, yet a limited read into memory at a high one.
constexpr qint64 kMinWindow = 512 * 1024;
constexpr qint64 kMaxWindow = 16 * 1024 * 1024;

// A stretch of one file, from inclusive to end exclusive. The shared pointer keeps the file object
// alive while the worker reads.
struct Range {
    std::shared_ptr<TeeFile> file;
    QString path;
    qint64 from;
    qint64 end;
};

struct Scan {
    qint64 length = 0; // bytes read
    qint64 t = 0;      // the chosen start in them
    QByteArray head;   // empty without keyframe information
};

// On a worker: read the ranges (a failing one ends the reading), find the
// keyframe before or after t, else the next packet boundary.
Scan scanRanges(QList<QPair<QString, QPair<qint64, qint64>>> ranges, qint64 target, bool preferLater)
{
    QByteArray buffer;
    for (const auto &[path, span] : ranges) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(span.first))
            break;
        // A missing or short piece must end the reading: the buffer has to stay an unbroken prefix
        // of the ranges, or locate() would map an offset back to the wrong file.
        const QByteArray piece = file.read(span.second - span.first);
        buffer += piece;
        if (piece.size() < span.second - span.first)
            break;
    }
    Scan scan;
    scan.length = buffer.size();
    if (buffer.isEmpty())
        return scan;
    // The estimate can lie beyond what was read, so it is pulled back to the last byte. The buffer
    // is not empty here, so t is at least 0.
    qint64 t = std::min(target, qint64(buffer.size()) - 1);
    const auto keys = tsKeyframes(buffer);
    qint64 before = -1;
    qint64 after = -1;
    if (keys) {
        scan.head = keys->head;
        // Keeps the last offset at or before t and the first at or after it. With keyframes at
        // 1000 and 5000 and t at 3000, before is 1000 and after 5000; preferLater picks 5000. A
        // keyframe exactly at t sets both.
        for (const qsizetype offset : keys->offsets) {
            if (offset <= t)
                before = offset;
            if (offset >= t && after < 0)
                after = offset;
        }
    }
    // A side without a keyframe gives way to the other; only when both are missing does the packet
    // boundary decide.
    qint64 chosen = preferLater ? after : before;
    if (chosen < 0)
        chosen = preferLater ? before : after;
    if (chosen < 0) {
        const qsizetype sync = tsSyncAt(QByteArrayView(buffer).sliced(t));
        chosen = sync < 0 ? t : t + sync;
    }
    scan.t = chosen;
    return scan;
}

} // namespace

// --- the reader ----------------------------------------------------------------

Replay::~Replay() = default;

qint64 Replay::lengthOnDisk()
{
    // The file stays open between reads, but its size is asked for each time, as the recorder may
    // still be appending. A failed open gives -1 and is tried again at the next call.
    if (!openFile) {
        openFile = std::make_unique<QFile>(file->path);
        if (!openFile->open(QIODevice::ReadOnly)) {
            openFile.reset();
            return -1;
        }
    }
    return openFile->size();
}

QCoro::Task<std::optional<QByteArray>> Replay::read(std::shared_ptr<Feed> reading)
{
    // Tested again after each wait, since moveTo() and dispose() can run meanwhile; both reset the
    // feed, and a reader that is no longer the current one gets no more bytes.
    while (!disposed && isFeed(reading.get())) {
        if (!pending.isEmpty()) {
            QByteArray bytes;
            bytes.swap(pending);
            co_return bytes;
        }
        if (!file)
            break;
        const qint64 length = lengthOnDisk();
        // A length of -1 fails the first test, so openFile is not touched when the open failed. At
        // position 100000 of 120000 bytes the read asks for 20000, below the 64 KiB limit.
        if (position < length && openFile->seek(position)) {
            const QByteArray bytes = openFile->read(std::min(length - position, kKeptReadPiece));
            if (!bytes.isEmpty()) {
                position += bytes.size();
                co_return bytes;
            }
        }
        const bool atEnd = length < 0 || position >= length;
        // A closed file that cannot be opened counts as read to its end, so the replay passes on
        // to the next file instead of waiting on it.
        if (file->closed && atEnd && file->next) {
            closeFile();
            file = file->next;
            position = 0;
            continue;
        }
        // The end of the file on disk is not enough: while the file is open and file->bytes lies
        // beyond the position, the reader waits for the rest. finished tells handle() that the
        // replay ran out by itself.
        if (ended && atEnd && !file->next && (file->closed || position >= file->bytes)) {
            finished = true;
            break;
        }
        co_await wait();
    }
    co_return std::nullopt;
}

void Replay::closeFile()
{
    // Has to run whenever file changes, or lengthOnDisk() would go on measuring the previous one.
    openFile.reset();
}

void Replay::toPacket()
{
    if (!file || lengthOnDisk() < 0 || !openFile->seek(position))
        return;
    // Moves forward only. From position 1000 in a stream of 188-byte packets starting at 0, the
    // next boundary is 128 bytes on, at 1128. A result of 0 or below leaves the position alone.
    const qsizetype sync = tsSyncAt(openFile->read(4 * kTsPacket));
    if (sync >= 1)
        position += sync;
}

void Replay::moveTo(std::shared_ptr<TeeFile> to, qint64 offset, const QByteArray &newHead)
{
    closeFile();
    file = std::move(to);
    position = offset;
    // An empty newHead keeps the head of an earlier move. The head is queued as pending, so read()
    // delivers it before the first bytes from the new position.
    if (!newHead.isEmpty())
        head = newHead;
    pending = head;
    moved = true;
    feed.reset(); // a pump reading this replay stops
    signal();
}

void Replay::markEnded()
{
    ended = true;
    // Wakes a waiting read so that it checks for the end; bytes still on disk are delivered first.
    signal();
}

void Replay::dispose()
{
    disposed = true;
    feed.reset();
    closeFile();
    // The flag is set before the wake-up, so a waiting read leaves its loop without opening the
    // file again.
    signal();
}

bool Replay::needs(const QString &path) const
{
    // Walks from the file being read through its successors. Files already passed are not needed
    // any more.
    for (std::shared_ptr<TeeFile> f = file; f; f = f->next) {
        if (f->path == path)
            return true;
    }
    return false;
}

// --- locating a moment ---------------------------------------------------------

QCoro::Task<std::optional<TeeEntry::Located>> TeeEntry::locate(qint64 ms, bool preferLater)
{
    QList<std::shared_ptr<TeeFile>> candidates;
    for (const auto &file : std::as_const(files)) {
        if (!file->index.isEmpty())
            candidates.append(file);
    }
    if (candidates.isEmpty())
        co_return std::nullopt;
    std::shared_ptr<TeeFile> target = candidates.first();
    // Picks the last file that starts at or before the moment. With starts at 1000, 5000 and 9000,
    // a moment of 6000 gives the second; 500 precedes them all and gives the first.
    for (qsizetype i = candidates.size() - 1; i >= 0; --i) {
        if (candidates.at(i)->index.first() <= ms) {
            target = candidates.at(i);
            break;
        }
    }
    const qint64 d = target->offsetAt(ms);
    // With a rate() of 1000000 the window is 8000000. For d at 3000000 the start is cut to 0 and
    // remaining is 11000000; the target within the buffer is then d - start, or 3000000.
    const qint64 window = std::clamp(qint64(std::llround(target->rate() * 8)), kMinWindow, kMaxWindow);
    const qint64 start = std::max(d - window, qint64(0));
    qint64 remaining = d + window - start;

    QList<Range> ranges;
    qint64 from = start;
    // What the target file cannot supply is taken from the start of the next ones. With from at
    // 2000000, remaining at 16000000 and a length of 10000000, 8000000 bytes are left for the next
    // file. An open file ends the walk.
    for (std::shared_ptr<TeeFile> f = target; f && remaining > 0; f = f->next, from = 0) {
        const QFileInfo info(f->path);
        const qint64 length = info.exists() ? info.size() : 0;
        const qint64 end = std::min(length, from + remaining);
        if (from < end)
            ranges.append({f, f->path, from, end});
        if (!f->closed)
            break;
        remaining -= std::max(end - from, qint64(0));
    }
    QList<QPair<QString, QPair<qint64, qint64>>> spans;
    for (const Range &range : std::as_const(ranges))
        spans.append({range.path, {range.from, range.end}});
    QFuture<Scan> scanning = QtConcurrent::run(scanRanges, spans, d - start, preferLater);
    const Scan scan = co_await scanning;
    // Also guards the code below: without any range the length is 0, and ranges.last() would have
    // no element.
    if (scan.length == 0)
        co_return std::nullopt;

    // Back from the buffer to a file and an offset in it.
    qint64 total = 0;
    const Range *hit = &ranges.last();
    for (const Range &range : std::as_const(ranges)) {
        if (scan.t < total + (range.end - range.from)) {
            hit = &range;
            break;
        }
        total += range.end - range.from;
    }
    // For the last range, total must be the sum of the ranges before it. If the first holds
    // 8000000 bytes and scan.t is 9000000, the hit lies 1000000 past the second range's from.
    if (hit == &ranges.last()) {
        total = 0;
        for (qsizetype i = 0; i + 1 < ranges.size(); ++i)
            total += ranges.at(i).end - ranges.at(i).from;
    }
    Located located;
    located.file = hit->file;
    located.head = scan.head;
    located.offset = hit->from + (scan.t - total);
    located.ms = hit->file->msAt(located.offset).value_or(ms);
    co_return located;
}

void TeeEntry::endReplay()
{
    // The replay goes in any case. With a ring running, the pending take-over and the held
    // connection stay, since the ring still depends on that connection.
    if (std::shared_ptr<Replay> taken = std::move(replay))
        taken->dispose();
    if (ring)
        return;
    if (takeOver)
        takeOver.release()->deleteLater();
    if (std::shared_ptr<Feed> feed = std::move(held))
        feed->end();
}

// --- the relay's replay operations ---------------------------------------------

QCoro::Task<std::optional<QDateTime>> LiveTee::replayFrom(QString url, QDateTime moment, bool preferLater)
{
    std::shared_ptr<TeeEntry> entry = entryFor(url);
    if (!entry || entry->ring)
        co_return std::nullopt;
    // Once the stream behind a replay has ended there is nothing to return to, so it is cleared
    // rather than moved.
    if (entry->replay && entry->replay->ended) {
        entry->endReplay();
        co_return std::nullopt;
    }
    const std::optional<TeeEntry::Located> result = co_await entry->locate(moment.toMSecsSinceEpoch(), preferLater);
    // The scan took time: the entry may have been evicted or a ring started since, so both are
    // checked again.
    if (!result || entryFor(url) != entry || entry->ring)
        co_return std::nullopt;
    std::shared_ptr<Feed> keep = entry->held ? entry->held : entry->newest();
    // A replay needs a live upstream to go on filling the files; a feed that only reads from disk
    // has no response and does not qualify.
    if (!keep || !keep->response || keep->cancelled)
        co_return std::nullopt;
    entry->hold(keep);
    if (!entry->replay)
        entry->replay = std::make_shared<Replay>(_timing.waitMs);
    std::shared_ptr<Replay> replay = entry->replay;
    replay->moveTo(result->file, result->offset, result->head);
    // The old responses get nothing more; the next request reads the replay.
    QList<std::shared_ptr<Feed>> feeds;
    for (const auto &[id, feed] : entry->feeds)
        feeds.append(feed);
    // The held feed may be missing from the map, yet it needs the reader as well.
    if (!feeds.contains(keep))
        feeds.append(keep);
    for (const std::shared_ptr<Feed> &feed : std::as_const(feeds)) {
        feed->reader = replay;
        feed->resumeUpstream();
    }
    co_return QDateTime::fromMSecsSinceEpoch(result->ms);
}

bool LiveTee::replayHere(const QString &url)
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    if (!entry || entry->ring)
        return false;
    if (entry->replay)
        return true;
    const std::shared_ptr<Feed> newest = entry->newest();
    if (!entry->current || entry->writeFailed || !newest || !newest->response || newest->cancelled)
        return false;
    entry->hold(newest);
    auto replay = std::make_shared<Replay>(_timing.waitMs);
    // Starting at the written count with an empty head neither repeats nor skips a byte: after
    // 5000 bytes written, reading begins at offset 5000. There is no wait in this method, so no
    // chunk can slip in between.
    replay->moveTo(entry->current, entry->written, QByteArray());
    entry->replay = replay;
    // The running response goes on with exactly the bytes written next.
    newest->feedFrom(replay, true);
    return true;
}

void LiveTee::replayToLive(const QString &url)
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    if (!entry || !entry->replay)
        return;
    // Unlike endReplay(), this leaves the held connection running, for the next request to take
    // over.
    std::shared_ptr<Replay> replay = std::move(entry->replay);
    replay->dispose();
    entry->awaitTakeOver();
}

bool LiveTee::replayNeeds(const QString &url, const QString &path) const
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    return entry && entry->replay && entry->replay->needs(path);
}

bool LiveTee::isReplaying(const QString &url) const
{
    const std::shared_ptr<TeeEntry> entry = entryFor(url);
    // Stays true after the last byte was read, until the replay is removed from the entry, for
    // example by the player's next request.
    return entry && entry->replay;
}

void LiveTee::endReplay(const QString &url)
{
    if (const std::shared_ptr<TeeEntry> entry = entryFor(url))
        entry->endReplay();
}

} // namespace zelvo
