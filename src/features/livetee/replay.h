#pragma once

#include "features/livetee/feed.h"

#include <QFile>

#include <memory>

namespace zelvo {

class TeeFile;

// Reads a relayed stream back from its tee files: from a position, waiting
// at the growing end, on to the next file when the recorder switches files.
class Replay : public Kept {
    Q_OBJECT
public:
    explicit Replay(int waitMs) : Kept(Kind::Replay, waitMs) {}
    ~Replay() override;

    std::shared_ptr<TeeFile> file;
    qint64 position = 0;
    QByteArray pending; // given before any file byte
    QByteArray head;    // PAT and PMT after a move; stays until another move
    bool moved = false;
    std::unique_ptr<QFile> openFile;
    bool disposed = false;
    bool ended = false;
    bool finished = false;

    QCoro::Task<std::optional<QByteArray>> read(std::shared_ptr<Feed> feed) override;
    void moveTo(std::shared_ptr<TeeFile> to, qint64 offset, const QByteArray &newHead);
    void markEnded();
    void dispose();
    // On to the next packet boundary, for a feed that attaches without a move.
    void toPacket();
    // The file is the current one or lies after it.
    bool needs(const QString &path) const;

private:
    void closeFile();
    qint64 lengthOnDisk();
};

} // namespace zelvo
