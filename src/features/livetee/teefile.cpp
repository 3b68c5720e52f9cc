/*
 * Writes a relayed stream to a chain of files, each with an index that turns times into byte
 * offsets and back. Chunks pass from write through add into a memory buffer, and flush moves them
 * to the sink and signals the replay. While a file is open, switchTo only records the next path;
 * the next chunk or the timer then makes doSwitch cut the old file and open the new one, and a
 * Completer resumes the callers. sink and current are set and cleared together, and written counts
 * buffered bytes too, so it can run ahead of the disk.
 */
#include "features/livetee/teefile.h"

#include "features/livetee/feed.h"
#include "features/livetee/livetee.h"
#include "features/livetee/replay.h"
#include "features/livetee/shift.h"
#include "features/livetee/tsscan.h"

#include <QDateTime>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {
constexpr qint64 kIndexStepMs = 500;
// A live stream comes in pieces of a few packets; one write to the disk per
// piece was the largest part of what recording cost the relay. Bytes wait
// until this many are together, or at most the flush time.
constexpr qsizetype kFlushBytes = 64 * 1024;
constexpr int kFlushMs = 200;
} // namespace

// --- the time index ----------------------------------------------------------

void TeeFile::end(qint64 time)
{
    // An empty index means that no chunk was added; it stays empty, and msAt then gives no time.
    if (!index.isEmpty())
        index << time << bytes;
}

double TeeFile::rate() const
{
    const qsizetype n = pairs();
    if (n < 2 || timeAt(n - 1) <= timeAt(0))
        return 0;
    // Pairs (1000 ms, 0) and (3000 ms, 500000) give 500000 * 1000 / 2000 = 250000 bytes per
    // second.
    return double(offsetOfPair(n - 1) - offsetOfPair(0)) * 1000.0 / double(timeAt(n - 1) - timeAt(0));
}

std::optional<qint64> TeeFile::msAt(qint64 offset) const
{
    const qsizetype n = pairs();
    if (n == 0)
        return std::nullopt;
    // The last pair whose offset is at most the given one (else the first).
    qsizetype lo = 0;
    qsizetype hi = n - 1;
    while (lo < hi) {
        // Rounding up keeps mid above lo. With lo 0 and hi 1, rounding down would set lo to 0
        // again and loop forever.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (offsetOfPair(mid) <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    const qint64 t = timeAt(lo);
    const qint64 o = offsetOfPair(lo);
    if (o >= offset)
        return t;
    if (lo == n - 1) {
        const double r = rate();
        return r > 0 ? t + std::llround(double(offset - o) * 1000.0 / r) : t;
    }
    const qint64 nt = timeAt(lo + 1);
    const qint64 no = offsetOfPair(lo + 1);
    // The search leaves the next offset above the given one, so the divisor is positive: between
    // (1000 ms, 0) and (1500 ms, 1000), offset 500 gives 1250 ms.
    return t + std::llround(double(nt - t) * double(offset - o) / double(no - o));
}

qint64 TeeFile::offsetAt(qint64 time) const
{
    const qsizetype n = pairs();
    if (n == 0 || time <= timeAt(0))
        return 0;
    qsizetype lo = 0;
    qsizetype hi = n - 1;
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (timeAt(mid) <= time)
            lo = mid;
        else
            hi = mid - 1;
    }
    const qint64 t = timeAt(lo);
    const qint64 o = offsetOfPair(lo);
    // The average rate may overshoot what was written, so bytes caps the result.
    if (lo == n - 1)
        return std::min(bytes, o + std::llround(double(time - t) * rate() / 1000.0));
    const qint64 nt = timeAt(lo + 1);
    const qint64 no = offsetOfPair(lo + 1);
    // The wall clock can step back between pairs; this keeps the divisor below positive.
    if (nt <= t)
        return no;
    return o + std::llround(double(no - o) * double(time - t) / double(nt - t));
}

// --- completion ----------------------------------------------------------------

void Completer::complete()
{
    if (_done || _queued)
        return;
    // Turns away repeated calls until the queued one has set _done, so the signal is emitted once.
    _queued = true;
    // Awaiters resume from the event loop, not inside the write that
    // finished the switch.
    QMetaObject::invokeMethod(this, [this] {
        _done = true;
        emit done();
    }, Qt::QueuedConnection);
}

// The coroutine holds self, so the object outlives the wait even after the entry lets go of it. A
// wait that starts after complete but before the signal still receives it.
QCoro::Task<> Completer::wait(std::shared_ptr<Completer> self)
{
    if (self->_done)
        co_return;
    auto done = qCoro(self.get(), &Completer::done);
    co_await done;
}

// --- the entry's writing side -----------------------------------------------

TeeEntry::TeeEntry(LiveTeeTiming timing, QUrl from)
    : waits(timing)
    , source(std::move(from))
    , now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    switchTimer.setSingleShot(true);
    QObject::connect(&switchTimer, &QTimer::timeout, &switchTimer, [this] { doSwitch(QByteArray()); });
    flushTimer.setSingleShot(true);
    QObject::connect(&flushTimer, &QTimer::timeout, &flushTimer, [this] { flush(); });
}

TeeEntry::~TeeEntry()
{
    flush();
}

QCoro::Task<> TeeEntry::switchTo(std::optional<QString> path)
{
    // With no open file there is nothing to cut: the new one opens at once and looks for a packet
    // start itself.
    if (!sink) {
        if (path)
            open(*path, false);
        co_return;
    }
    switchPending = true;
    switchTarget = path;
    // Calls made before the cut share one completer and one deadline, and the latest path wins.
    if (!switchCompleter)
        switchCompleter = std::make_shared<Completer>();
    if (!switchTimer.isActive())
        switchTimer.start(timing().switchMs);
    std::shared_ptr<Completer> completer = switchCompleter;
    co_await completer->wait(completer);
}

void TeeEntry::write(const QByteArray &chunk)
{
    if (switchPending)
        doSwitch(chunk);
    else
        add(chunk);
}

void TeeEntry::doSwitch(QByteArray chunk)
{
    switchTimer.stop();
    switchPending = false;
    bool nextAligned = false;
    if (aligned) {
        // Bytes needed to finish the old file's last packet: with 188-byte packets, 1000 written
        // leaves 60 over, so 128 are missing. A chunk shorter than that, such as the timer's empty
        // one, goes whole to the next file, which then searches for a packet start.
        const qint64 missing = (kTsPacket - written % kTsPacket) % kTsPacket;
        if (chunk.size() >= missing) {
            if (missing > 0 && !writeFailed && sink)
                unflushed.append(chunk.constData(), missing);
            written += missing;
            chunk = chunk.sliced(missing);
            nextAligned = true;
        }
    }
    flush(); // all of the old file is on disk before it is closed
    std::unique_ptr<QFile> oldSink = std::move(sink);
    const std::optional<QString> target = std::move(switchTarget);
    switchTarget.reset();
    std::shared_ptr<Completer> completer = std::move(switchCompleter);

    std::shared_ptr<TeeFile> oldFile = std::move(current);
    if (oldFile) {
        // end stores bytes as the final offset, so the finished packet must be counted first.
        oldFile->bytes = written;
        oldFile->end(now());
    }
    if (target) {
        open(*target, nextAligned);
        add(chunk);
    } else {
        unflushed = QByteArray(); // nothing is written until the next file
    }
    if (oldSink)
        oldSink->close();
    // Set after open has linked next, so a replay that sees a closed file can already find the one
    // after it.
    if (oldFile)
        oldFile->closed = true;
    signalReplay();
    if (completer)
        completer->complete();
}

void TeeEntry::open(const QString &path, bool startAligned)
{
    aligned = startAligned;
    written = 0;
    writeFailed = false;
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: a replay reads the file while it grows.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        // sink stays empty, so add discards chunks and the next switchTo tries its path at once.
        writeFailed = true;
        return;
    }
    sink = std::move(file);
    auto record = std::make_shared<TeeFile>();
    record->path = path;
    current = record;
    if (last)
        last->next = record;
    last = record;
    files.append(record);
}

void TeeEntry::add(QByteArray chunk)
{
    if (!sink || chunk.isEmpty())
        return;
    if (!aligned) {
        const qsizetype at = tsSyncAt(chunk);
        if (at < 0)
            return;
        aligned = true;
        chunk = chunk.sliced(at);
    }
    if (writeFailed)
        return;
    const qint64 t = now();
    QList<qint64> &index = current->index;
    // The pair marks the chunk's first byte, so it is stored before written grows. After a pair at
    // 1000 ms the next comes at 1500 ms or later.
    if (index.isEmpty() || t >= index.at(index.size() - 2) + kIndexStepMs)
        index << t << written;
    if (unflushed.isEmpty())
        unflushed.reserve(kFlushBytes + chunk.size()); // nothing to do while the kept block is large enough
    unflushed += chunk;
    written += chunk.size();
    current->bytes = written;
    // A replay reads the file as it grows: it gets every piece at once.
    if (replay || unflushed.size() >= kFlushBytes)
        flush();
    else if (!flushTimer.isActive())
        flushTimer.start(kFlushMs);
}

void TeeEntry::flush()
{
    flushTimer.stop();
    if (unflushed.isEmpty())
        return;
    // A short write counts as failed, and nothing more is written until open resets the flag.
    const bool wrote = sink && !writeFailed && sink->write(unflushed) == unflushed.size();
    if (sink && !wrote)
        writeFailed = true;
    unflushed.resize(0); // its block serves the next bytes: no allocation per write
    if (wrote)
        signalReplay();
}

// A pending switch is given up: its callers resume, but no new file opens. bytes needs no update,
// since add keeps it equal to written.
QCoro::Task<> TeeEntry::closeSink()
{
    flush();
    unflushed = QByteArray();
    std::unique_ptr<QFile> oldSink = std::move(sink);
    switchTimer.stop();
    switchPending = false;
    switchTarget.reset();
    std::shared_ptr<Completer> completer = std::move(switchCompleter);
    std::shared_ptr<TeeFile> file = std::move(current);
    if (file)
        file->end(now());
    if (oldSink)
        oldSink->close();
    if (file)
        file->closed = true;
    signalReplay();
    if (completer)
        completer->complete();
    co_return;
}

void TeeEntry::signalReplay()
{
    if (replay)
        replay->signal();
}

} // namespace zelvo
