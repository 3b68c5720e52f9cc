/*
 * Looks a preview up in memory, then on disk, and otherwise has it made by a queue that runs one
 * job at a time. frame and bytes differ only in the producer they hand to get, which registers a
 * shared completion under the key so that later callers of that key join it. run takes the jobs,
 * stores what they yield or notes the failure, and answer then wakes the callers. File access goes
 * through fileWorker() and decoding through the thread pool, so a coroutine that needs the object
 * after such a wait first checks that it still exists.
 */
#include "player/thumbs/mediathumbs.h"

#include "core/fileworker.h"
#include "core/log.h"
#include "core/privatefile.h"
#include "state/appstate.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace zelvo {

namespace {

constexpr int kShrinkWidth = 480;

std::unique_ptr<MediaThumbs> &thumbsInstanceSlot()
{
    static std::unique_ptr<MediaThumbs> slot;
    return slot;
}

MediaThumbs::Bytes readCacheFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // An empty file, or a read that failed, counts as a miss, so the preview is made anew.
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Oldest first, until the folder is within its bound again.
void pruneCache(const QString &dir, qint64 limit)
{
    // QDir::Time alone puts the newest first, hence Reversed. The age is that of the last write: a
    // cache hit does not make a file younger.
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files,
                                                        QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo &file : files)
        total += file.size();
    for (const QFileInfo &file : files) {
        if (total <= limit)
            break;
        // Only a file really removed lowers the total; one that cannot be deleted is passed over
        // for the next newer one. At 203 MiB with a limit of 200 and old files of 2 MiB, two are
        // deleted.
        if (QFile::remove(file.absoluteFilePath()))
            total -= file.size();
    }
}

void writeCacheFile(const QString &dir, const QString &name, const QByteArray &bytes, qint64 limit)
{
    // Runs on the file worker with nobody looking at the future, so a failure has to be logged
    // here or it would go unnoticed.
    try {
        makePrivateDir(dir);
        writePrivateFile(dir, name, bytes);
        pruneCache(dir, limit);
    } catch (const std::exception &error) {
        zlog("thumbs", QStringLiteral("cannot keep %1: %2").arg(name, QString::fromUtf8(error.what())));
    }
}

// Runs a producer to its end and hands its result over; a failure is no result.
QCoro::Task<> produce(MediaThumbs::Producer producer, OneShot<MediaThumbs::Bytes> result)
{
    // Each path ends in finish, since run waits on the result and would otherwise sit out the
    // whole job budget.
    try {
        MediaThumbs::Bytes bytes = co_await producer();
        result.finish(std::move(bytes));
    } catch (const std::exception &error) {
        zlog("thumbs", QStringLiteral("preview failed: %1").arg(QString::fromUtf8(error.what())));
        result.finish(std::nullopt);
    } catch (...) {
        result.finish(std::nullopt);
    }
}

QCoro::Task<MediaThumbs::Bytes> shrinkLoaded(MediaThumbs::Producer loader)
{
    const MediaThumbs::Bytes raw = co_await loader();
    if (!raw)
        co_return std::nullopt;
    // Decoding a large picture would hold up the interface.
    QFuture<MediaThumbs::Bytes> shrinking = QtConcurrent::run(&MediaThumbs::shrink, *raw);
    co_return co_await shrinking;
}

} // namespace

MediaThumbs::Grabber MediaThumbs::grabFrame = &MediaThumbs::grabWithMpv;

std::function<QString()> MediaThumbs::supportDir = [] { return AppState::instance().root(); };

MediaThumbs &MediaThumbs::instance()
{
    std::unique_ptr<MediaThumbs> &slot = thumbsInstanceSlot();
    if (!slot)
        slot = std::make_unique<MediaThumbs>();
    return *slot;
}

void MediaThumbs::resetInstanceForTest()
{
    thumbsInstanceSlot().reset();
}

MediaThumbs::MediaThumbs(PlayerClock clock, QObject *parent) : QObject(parent), _clock(std::move(clock)) {}

MediaThumbs::Bytes MediaThumbs::cached(const QString &key)
{
    // splice moves the node to the most recently used end without invalidating its iterator, so
    // the index entry stays right.
    const auto it = _memoryIndex.constFind(key);
    if (it == _memoryIndex.constEnd())
        return std::nullopt;
    _memory.splice(_memory.end(), _memory, *it);
    return (*it)->second;
}

QCoro::Task<MediaThumbs::Bytes> MediaThumbs::frame(QString key, QString url, std::optional<double> durationSeconds)
{
    // grabFrame is read when the job runs, not when it is queued, so a replaced grabber also
    // serves jobs already waiting.
    const Producer producer = [url, durationSeconds] { return grabFrame(url, durationSeconds); };
    co_return co_await get(std::move(key), producer);
}

QCoro::Task<MediaThumbs::Bytes> MediaThumbs::bytes(QString key, Producer loader)
{
    const Producer producer = [loader] { return shrinkLoaded(loader); };
    co_return co_await get(std::move(key), producer);
}

void MediaThumbs::forget(const QString &key)
{
    // Callers are answered only when a job was taken out. A key still being read from disk, or
    // whose job is running, keeps its completion and gets its answer later.
    const auto before = _queue.size();
    std::erase_if(_queue, [&key](const Job &job) { return job.key == key; });
    if (_queue.size() != before)
        answer(key, std::nullopt);
}

QCoro::Task<MediaThumbs::Bytes> MediaThumbs::get(QString key, Producer producer)
{
    if (Bytes hit = cached(key))
        co_return hit;
    if (const auto failed = _failed.constFind(key); failed != _failed.constEnd()) {
        // A failure noted at 10,000 ms is answered with nothing up to 309,999 ms; from 310,000 ms
        // on the note is erased and the key is tried again.
        if (_clock.now() - *failed < kFailedRetryMs)
            co_return std::nullopt;
        _failed.erase(failed);
    }
    if (const auto pending = _pending.constFind(key); pending != _pending.constEnd()) {
        // Copied, because answer removes the entry from _pending while this caller still waits on
        // it. The producer passed in by a joining caller is not used.
        const OneShot<Bytes> shared = *pending;
        const std::optional<Bytes> result = co_await shared.wait();
        co_return result.value_or(std::nullopt);
    }
    const OneShot<Bytes> completion;
    // Registered before the first wait, so that a second request during the disk read joins this
    // one instead of queueing the same work.
    _pending.insert(key, completion);
    QPointer<MediaThumbs> self(this);
    if (const QString dir = cacheDir(); !dir.isEmpty()) {
        QFuture<Bytes> reading = QtConcurrent::run(fileWorker(), &readCacheFile, dir + u'/' + fileName(key));
        const Bytes onDisk = co_await reading;
        // The object may be gone after the read; what was read is a local and can still be
        // returned.
        if (!self)
            co_return onDisk;
        if (onDisk) {
            remember(key, *onDisk);
            answer(key, onDisk);
            co_return onDisk;
        }
    }
    // The newest request runs first: the rows just scrolled into view.
    _queue.push_front({key, std::move(producer)});
    // Not awaited: it returns at once when a loop is already running, and that loop then picks up
    // the job just queued.
    run();
    const std::optional<Bytes> result = co_await completion.wait();
    co_return result.value_or(std::nullopt);
}

QCoro::Task<> MediaThumbs::run()
{
    if (_running)
        co_return;
    _running = true;
    QPointer<MediaThumbs> self(this);
    while (!_queue.empty()) {
        // Taken out before the wait, since get and forget change the queue while the job runs.
        // forget no longer finds it there.
        const Job job = _queue.front();
        _queue.pop_front();
        OneShot<Bytes> produced;
        // A producer that overruns is given up; its late result is dropped.
        const PlayerClock::TimerPtr budget = _clock.start(kJobBudgetMs, [produced]() mutable {
            produced.finish(std::nullopt);
        });
        // Not awaited either: the producer or the budget timer, whichever finishes first, ends the
        // wait below.
        produce(job.producer, produced);
        const std::optional<Bytes> result = co_await produced.wait();
        if (!self)
            co_return;
        Bytes bytes = result.value_or(std::nullopt);
        // An empty picture is treated as a failure, so it is not cached and the key is held back
        // for a while.
        if (bytes && bytes->isEmpty())
            bytes.reset();
        if (bytes) {
            remember(job.key, *bytes);
            if (const QString dir = cacheDir(); !dir.isEmpty()) {
                // Not waited for; the worker writes in order.
                const QFuture<void> writing =
                    QtConcurrent::run(fileWorker(), &writeCacheFile, dir, fileName(job.key), *bytes, kDiskLimitBytes);
                Q_UNUSED(writing);
            }
        } else {
            _failed.insert(job.key, _clock.now());
        }
        // Answered last, when the cache or the failure note is in place, so a caller that asks
        // again on waking does not start a second job.
        answer(job.key, bytes);
    }
    // Nothing suspends between finding the queue empty and this line, so no job can be queued
    // unseen in between.
    _running = false;
}

void MediaThumbs::remember(const QString &key, const QByteArray &bytes)
{
    // An old entry goes first. Two nodes for one key would let the eviction of the older one
    // remove the index entry of the newer.
    if (const auto it = _memoryIndex.constFind(key); it != _memoryIndex.constEnd()) {
        _memory.erase(*it);
        _memoryIndex.erase(it);
    }
    _memory.emplace_back(key, bytes);
    _memoryIndex.insert(key, std::prev(_memory.end()));
    while (_memory.size() > size_t(kMemoryEntries)) {
        // The index entry is removed before the node, because its key is read from that node.
        _memoryIndex.remove(_memory.front().first);
        _memory.pop_front();
    }
}

void MediaThumbs::answer(const QString &key, const Bytes &bytes)
{
    const auto it = _pending.constFind(key);
    if (it == _pending.constEnd())
        return;
    OneShot<Bytes> completion = *it;
    // Erased before the finish, so that a caller asking again begins a new request rather than
    // joining an answered one.
    _pending.erase(it);
    completion.finish(bytes);
}

QString MediaThumbs::cacheDir() const
{
    const QString root = supportDir ? supportDir() : QString();
    return root.isEmpty() ? QString() : root + QStringLiteral("/media_thumbs");
}

QString MediaThumbs::fileName(const QString &key)
{
    // Hashing gives any key a valid name of fixed length. The ending has to match the filter in
    // pruneCache, or the files would not count towards the limit.
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QStringLiteral(".jpg");
}

MediaThumbs::Bytes MediaThumbs::shrink(const QByteArray &raw)
{
    QBuffer buffer;
    buffer.setData(raw);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    // Decoded at the target size where the format allows it.
    const QSize size = reader.size();
    // 1920x1080 becomes 480x270, and a narrower picture is enlarged. A very flat one, such as
    // 4800x2, would round to height 0, hence the minimum of 1.
    if (size.isValid() && size.width() > 0 && size.height() > 0)
        reader.setScaledSize(QSize(kShrinkWidth, qMax(1, qRound(size.height() * double(kShrinkWidth) / size.width()))));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches pictures whose size the reader could not tell beforehand.
    if (image.width() != kShrinkWidth)
        image = image.scaledToWidth(kShrinkWidth, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG"))
        return std::nullopt;
    return png;
}

qint64 MediaThumbs::frameTargetMs(std::optional<double> durationSeconds)
{
    const double duration = durationSeconds.value_or(0);
    // Written as a negation so that NaN, too, falls back to 20 s.
    if (!(duration > 0) || !std::isfinite(duration))
        return 20000;
    const double target = std::round(std::round(duration * 1000) * 0.15);
    // 100 s gives 15,000 ms; from 2,000 s on the cap of 300,000 ms holds. Clamping before the cast
    // keeps a huge length from overflowing qint64.
    return qint64(std::clamp(target, 0.0, 300000.0));
}

} // namespace zelvo
