#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zelvo {

class Feed;
class LiveTee;
class Replay;
class Shift;

// The relay's waits; tests shorten them.
struct LiveTeeTiming {
    int switchMs = 600;     // a tee switch waits this long for the next chunk
    int waitMs = 300;       // a reader at the end of its bytes looks again after this
    int takeOverMs = 10000; // the live connection waits this long for the next request
    std::array<int, 4> reconnectMs{300, 1000, 2000, 4000};
};

// One tee file on disk and its time index: (epoch ms, byte offset) pairs,
// at most one per 500 ms of writing plus a final one when the file ends.
class TeeFile {
public:
    QString path;
    std::shared_ptr<TeeFile> next;
    QList<qint64> index; // flat: time, offset, time, offset, ...
    qint64 bytes = 0;
    bool closed = false;

    qsizetype pairs() const { return index.size() / 2; }
    qint64 timeAt(qsizetype pair) const { return index.at(2 * pair); }
    qint64 offsetOfPair(qsizetype pair) const { return index.at(2 * pair + 1); }

    // Appends (time, bytes) to a non-empty index.
    void end(qint64 time);
    // Bytes per second over the index; 0 with fewer than two pairs.
    double rate() const;
    // The moment an offset stands for; none without pairs.
    std::optional<qint64> msAt(qint64 offset) const;
    // The offset of a moment, never beyond the file's bytes.
    qint64 offsetAt(qint64 time) const;
};

// Completes once, on the event loop; every awaiter resumes then.
class Completer : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return _done; }
    void complete();
    QCoro::Task<> wait(std::shared_ptr<Completer> self);

signals:
    void done();

private:
    bool _done = false;
    bool _queued = false;
};

// One relayed stream: its source, its feeds and readers, and the tee files
// it writes. Writing starts at a confirmed packet boundary; a switch to the
// next file waits for the next chunk (at most the switch time) so that the
// cut falls on a packet boundary of live data.
class TeeEntry : public std::enable_shared_from_this<TeeEntry> {
public:
    TeeEntry(LiveTeeTiming timing, QUrl source);
    ~TeeEntry();

    LiveTeeTiming waits;
    QUrl source;
    int lastFeedId = 0;
    std::map<int, std::shared_ptr<Feed>> feeds;
    std::shared_ptr<Shift> ring;
    std::shared_ptr<Replay> replay;
    std::shared_ptr<Feed> held;
    std::unique_ptr<QTimer> takeOver;

    // The writing state.
    std::unique_ptr<QFile> sink;
    bool aligned = false;
    QList<std::shared_ptr<TeeFile>> files;
    std::shared_ptr<TeeFile> current;
    std::shared_ptr<TeeFile> last;
    qint64 written = 0;
    bool writeFailed = false;
    bool switchPending = false;
    std::optional<QString> switchTarget;
    std::shared_ptr<Completer> switchCompleter;
    QTimer switchTimer;
    // Bytes written and not yet on disk, and the bound on how long they wait.
    QByteArray unflushed;
    QTimer flushTimer;

    // Epoch milliseconds; tests set their own clock.
    std::function<qint64()> now;

    const LiveTeeTiming &timing() const { return waits; }

    std::shared_ptr<Feed> newest() const;
    // The entry writes a file, or has a reader or a held feed: eviction
    // passes over it.
    bool inUse() const;

    // Tee files (teefile.cpp).
    QCoro::Task<> switchTo(std::optional<QString> path);
    void write(const QByteArray &chunk);
    QCoro::Task<> closeSink();

    // Feeds (feed.cpp).
    void hold(const std::shared_ptr<Feed> &feed);
    void awaitTakeOver();

    // Replay (replay.cpp).
    struct Located {
        std::shared_ptr<TeeFile> file;
        QByteArray head; // empty: none
        qint64 ms = 0;
        qint64 offset = 0;
    };
    QCoro::Task<std::optional<Located>> locate(qint64 ms, bool preferLater);
    void endReplay();

private:
    void doSwitch(QByteArray chunk);
    void open(const QString &path, bool startAligned);
    void add(QByteArray chunk);
    void flush();
    void signalReplay();
};

} // namespace zelvo
