#pragma once

#include "features/livetee/feed.h"

#include <QFile>
#include <QList>

#include <memory>

namespace zelvo {

// One segment file of the time-shift ring.
struct ShiftSeg {
    QString path;
    qint64 bytes = 0;
    bool closed = false; // no more bytes
    bool done = false;   // its write stream is closed: its length on disk is final
};

// A disk-backed first-in-first-out buffer between the live connection and
// the player: live chunks go into "<folder>/<n>.ts" segments of 4 MiB, the
// player reads from the oldest unread byte, read segments are deleted, and
// beyond the limit the oldest whole segments are dropped.
class Shift : public Kept {
    Q_OBJECT
public:
    static constexpr qint64 kSegmentSize = 4 * 1024 * 1024;

    Shift(const QString &folder, qint64 limit, int waitMs);
    ~Shift() override;

    QString folder;
    qint64 limitBytes = 0;
    QList<std::shared_ptr<ShiftSeg>> segments;
    std::unique_ptr<QFile> writeStream;
    qint64 nextNumber = 0;
    qint64 readPosition = 0;
    std::unique_ptr<QFile> readFile;
    bool ended = false;
    bool disposed = false;
    bool dropped = false;
    bool failed = false;
    qint64 received = 0;

    void add(const QByteArray &chunk);
    QCoro::Task<std::optional<QByteArray>> read(std::shared_ptr<Feed> feed) override;
    qint64 unread() const;
    void limit(qint64 bytes);
    void markEnded();
    QCoro::Task<> dispose();

private:
    void trim();
    // By value: callers pass an element of `segments`, which the drop removes.
    void drop(std::shared_ptr<ShiftSeg> segment);
    void close(const std::shared_ptr<ShiftSeg> &segment);
};

} // namespace zelvo
