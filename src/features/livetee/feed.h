#pragma once

#include "homenet/net/upstreamresponse.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class Feed;
class HttpResponder;
class TeeEntry;

// The most a reader gives at once.
constexpr qint64 kKeptReadPiece = 64 * 1024;

// One wait of a reader: ends at the first of a wake-up and its time-out.
class KeptWait : public QObject {
    Q_OBJECT
public:
    void fire()
    {
        if (_fired)
            return;
        _fired = true;
        emit fired();
    }

signals:
    void fired();

private:
    bool _fired = false;
};

// The common base of the two readers over disk (replay and ring): one feed
// reads at a time; signal() wakes a read that waits for bytes.
class Kept : public QObject {
    Q_OBJECT
public:
    enum class Kind { Replay, Ring };
    explicit Kept(Kind kind, int waitMs) : _kind(kind), _waitMs(waitMs) {}

    Kind kind() const { return _kind; }
    std::weak_ptr<Feed> feed;

    // Queued, so that a writer never runs a reader inside its own write.
    void signal();
    // Until signal() or the wait time passed; the time-out is no error.
    QCoro::Task<> wait();
    // The next chunk (at most 64 KiB) for that feed, or none when there is
    // nothing more for it.
    virtual QCoro::Task<std::optional<QByteArray>> read(std::shared_ptr<Feed> feed) = 0;

    bool isFeed(const Feed *f) const;

signals:
    void woken();

private:
    Kind _kind;
    int _waitMs;
    bool _queued = false;
};

// The body of one player response: chunks go out at once, without output
// buffering; paused while the player lets bytes pile up.
class PlayerOut : public QObject {
    Q_OBJECT
public:
    explicit PlayerOut(HttpResponder *responder);

    void add(const QByteArray &chunk);
    void close();
    bool isClosed() const { return _closed; }
    bool isPaused() const { return _paused; }

    std::function<void()> onPause;
    std::function<void()> onResume;
    std::function<void()> onCancel;

private:
    void written();

    QPointer<HttpResponder> _responder;
    QTimer _recheck; // while paused, in case the last write's report was missed
    bool _closed = false;
    bool _paused = false;
};

// Carries one upstream connection, or one reader over disk, to one player
// response at a time; with an upstream it also hands every chunk to the tee
// files and, as the held feed, to the ring.
class Feed : public QObject, public std::enable_shared_from_this<Feed> {
    Q_OBJECT
public:
    using Reopen = std::function<QCoro::Task<UpstreamPtr>()>;

    Feed(std::shared_ptr<TeeEntry> entry, int id, UpstreamPtr response, Reopen reopen);
    ~Feed() override;

    std::shared_ptr<TeeEntry> entry;
    int id;
    UpstreamPtr response;
    Reopen reopen;
    std::unique_ptr<PlayerOut> out;
    std::shared_ptr<Kept> reader;
    bool subscribed = false;
    bool gone = false;
    bool alignOut = false;
    bool tee = false;
    int reconnects = 0;
    qint64 connectedAt = 0;
    bool alignIn = false;
    bool cancelled = false;

    void listen(bool teeFiles);
    void serve(HttpResponder *responder);
    void adopt(int newId, HttpResponder *responder);
    void feedFrom(const std::shared_ptr<Kept> &from, bool goOn = false);
    void end();
    // Lets a paused upstream go on.
    void resumeUpstream();

    bool isHeld() const;
    bool isNewest() const;

private:
    void subscribe();
    void onChunk(QByteArray chunk);
    void onBodyEnded();
    void hand(QByteArray chunk);
    void lost();
    static QCoro::Task<> reconnect(std::shared_ptr<Feed> self, int delayMs);
    void upstreamEnded();
    void wire(PlayerOut *o);
    void leave();
    void cancelUpstream();
    static QCoro::Task<> pump(std::shared_ptr<Feed> self, std::shared_ptr<Kept> from);
};

} // namespace zelvo
