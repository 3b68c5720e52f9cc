#pragma once

#include "player/oneshot.h"
#include "player/playerclock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace zelvo {

// The previews of home-network folder listings: a memory cache of 120, a
// disk cache in "media_thumbs" (one file per key, named by the key's
// SHA-1), and one worker that makes missing previews one at a time, the
// newest request first, each within 25 s. Callers of the same key share
// one answer. A key that produced nothing is answered with nothing for 5
// minutes, then tried again.
class MediaThumbs : public QObject {
    Q_OBJECT
public:
    using Bytes = std::optional<QByteArray>;
    using Producer = std::function<QCoro::Task<Bytes>()>;
    // Grabs one frame of a video URL; the duration (seconds) when known.
    using Grabber = std::function<QCoro::Task<Bytes>(QString url, std::optional<double> durationSeconds)>;

    static constexpr int kMemoryEntries = 120;
    static constexpr int kJobBudgetMs = 25000;
    static constexpr qint64 kFailedRetryMs = 5 * 60 * 1000;
    static constexpr qint64 kDiskLimitBytes = 200LL * 1024 * 1024;

    static MediaThumbs &instance();
    // Tests: drops the instance, so that the next use makes a fresh one.
    static void resetInstanceForTest();

    // The default grabber; replaceable.
    static Grabber grabFrame;
    // The application support folder, empty while it is not known (then
    // the disk cache is skipped). Defaults to the application state's.
    static std::function<QString()> supportDir;

    explicit MediaThumbs(PlayerClock clock = PlayerClock::system(), QObject *parent = nullptr);

    // The bytes in the memory cache, made the most recently used; none on a miss.
    Bytes cached(const QString &key);
    // A frame of the video at url (JPEG).
    QCoro::Task<Bytes> frame(QString key, QString url, std::optional<double> durationSeconds);
    // A picture from loader, shrunk (PNG).
    QCoro::Task<Bytes> bytes(QString key, Producer loader);
    // Drops the key's waiting jobs and answers their callers with nothing;
    // a job already running goes on. The key is not marked failed.
    void forget(const QString &key);

    // The first frame of a picture decoded 480 pixels wide, as PNG; none
    // when it does not decode.
    static Bytes shrink(const QByteArray &raw);
    // Where a frame of a video is grabbed: 15 % in, at most 5 minutes; 20 s
    // when the length is unknown.
    static qint64 frameTargetMs(std::optional<double> durationSeconds);
    // The disk file of a key inside the cache folder.
    static QString fileName(const QString &key);
    // The libmpv grab behind grabFrame.
    static QCoro::Task<Bytes> grabWithMpv(QString url, std::optional<double> durationSeconds);

    qsizetype queued() const { return qsizetype(_queue.size()); }

private:
    struct Job {
        QString key;
        Producer producer;
    };

    QCoro::Task<Bytes> get(QString key, Producer producer);
    QCoro::Task<> run();
    void remember(const QString &key, const QByteArray &bytes);
    void answer(const QString &key, const Bytes &bytes);
    QString cacheDir() const;

    PlayerClock _clock;
    // Least recently used first.
    std::list<std::pair<QString, QByteArray>> _memory;
    QHash<QString, std::list<std::pair<QString, QByteArray>>::iterator> _memoryIndex;
    QHash<QString, OneShot<Bytes>> _pending;
    std::deque<Job> _queue;
    QHash<QString, qint64> _failed; // key → when it produced nothing
    bool _running = false;
};

} // namespace zelvo
