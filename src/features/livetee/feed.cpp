/*
 * Carries a live stream from an upstream connection to a player and, beside it, into what the
 * entry keeps. Chunks go straight to the player until a reader is set; from then on pump takes the
 * data from that reader, and the direct path is closed. PlayerOut reports a full or drained socket
 * back to the feed, which pauses or wakes the side that supplies the data. A feed can outlive its
 * player while the entry holds it, and a lost connection may be reopened after a delay. Callbacks
 * can drop the entry's references to a feed, so many methods first take a shared pointer to
 * themselves.
 */
#include "features/livetee/feed.h"

#include "core/http/httpresponder.h"
#include "features/livetee/livetee.h"
#include "features/livetee/replay.h"
#include "features/livetee/shift.h"
#include "features/livetee/teefile.h"
#include "features/livetee/tsscan.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace zelvo {

namespace {
// The player stopped reading once this much waits for its socket; it reads
// again below the low mark.
constexpr qint64 kHighWater = 1024 * 1024;
// The gap to the high mark keeps the feed from switching between pause and resume on each small
// write.
constexpr qint64 kLowWater = 256 * 1024;
constexpr qint64 kMinLastingMs = 1000;  // a shorter connection is not reopened
constexpr qint64 kResetAfterMs = 30000; // a longer one starts the count again
} // namespace

// --- readers -------------------------------------------------------------------

void Kept::signal()
{
    // Folds a burst of calls into one wake-up, delivered from the event loop rather than inside
    // the caller.
    if (_queued)
        return;
    _queued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the emit, so a signal() made by a woken reader queues another wake-up
        // instead of being lost.
        _queued = false;
        emit woken();
    }, Qt::QueuedConnection);
}

// Returns on a wake-up or after _waitMs, whichever comes first, so the caller must test its
// condition again.
QCoro::Task<> Kept::wait()
{
    // A timer and a signal of our own: QCoro's signal awaiter with a
    // time-out touched its freed timer when the signal came after it.
    const std::shared_ptr<KeptWait> waiter(new KeptWait, [](KeptWait *w) { w->deleteLater(); });
    KeptWait *w = waiter.get();
    // The waiter is the context object of both the timer and the connection, so neither can call
    // it once it is gone.
    QTimer::singleShot(_waitMs, w, [w] { w->fire(); });
    connect(this, &Kept::woken, w, [w] { w->fire(); });
    auto fired = qCoro(w, &KeptWait::fired);
    co_await fired;
}

bool Kept::isFeed(const Feed *f) const
{
    // An expired weak pointer locks to null; testing f first keeps a null f from matching it.
    return f && feed.lock().get() == f;
}

// --- the player's side ---------------------------------------------------------

PlayerOut::PlayerOut(HttpResponder *responder)
    : _responder(responder)
{
    // onCancel can't be set yet at this point, so serve and adopt look at isClosed() themselves
    // after wiring.
    if (!responder) {
        _closed = true;
        return;
    }
    connect(responder, &HttpResponder::bytesWritten, this, &PlayerOut::written);
    // Runs only while paused, so resuming doesn't depend on a bytesWritten signal alone; a
    // responder that has gone also counts as drained.
    _recheck.setInterval(250);
    connect(&_recheck, &QTimer::timeout, this, &PlayerOut::written);
    connect(responder, &HttpResponder::clientGone, this, [this] {
        if (_closed)
            return;
        _closed = true;
        if (onCancel)
            onCancel();
    });
}

void PlayerOut::add(const QByteArray &chunk)
{
    if (_closed || !_responder)
        return;
    _responder->write(chunk);
    // The chunk is already written when the mark is tested: a pause asks the source to stop and
    // doesn't refuse data. The responder is tested again in case it went away during the write.
    if (!_paused && _responder && _responder->bytesToWrite() > kHighWater) {
        _paused = true;
        _recheck.start();
        if (onPause)
            onPause();
    }
}

void PlayerOut::written()
{
    if (_paused && (!_responder || _responder->bytesToWrite() < kLowWater)) {
        _paused = false;
        _recheck.stop();
        if (onResume)
            onResume();
    }
}

void PlayerOut::close()
{
    if (_closed)
        return;
    // Set before finish(), so a clientGone raised by it returns early and onCancel runs once.
    _closed = true;
    if (_responder && !_responder->isFinished())
        _responder->finish();
    // The player's response is over, as when the player leaves.
    if (onCancel)
        onCancel();
}

// --- the feed ----------------------------------------------------------------

Feed::Feed(std::shared_ptr<TeeEntry> owner, int feedId, UpstreamPtr upstream, Reopen again)
    : entry(std::move(owner))
    , id(feedId)
    , response(std::move(upstream))
    , reopen(std::move(again))
{
}

Feed::~Feed() = default;

bool Feed::isHeld() const
{
    return entry->held.get() == this;
}

// lastFeedId may name a feed that has already left the map; then no feed is the newest.
bool Feed::isNewest() const
{
    const auto it = entry->feeds.find(entry->lastFeedId);
    return it != entry->feeds.end() && it->second.get() == this;
}

void Feed::listen(bool teeFiles)
{
    // Besides writing the files, this flag decides whether a lost connection may be reopened.
    tee = teeFiles;
    connectedAt = entry->now();
    subscribe();
}

void Feed::subscribe()
{
    if (!response)
        return;
    connect(response.get(), &UpstreamResponse::chunk, this, &Feed::onChunk);
    connect(response.get(), &UpstreamResponse::ended, this, &Feed::onBodyEnded);
    // The signals are connected and the flag is set before listen(), so a chunk or an end raised
    // inside it is handled and lost() can clear the flag again.
    subscribed = true;
    response->listen();
}

void Feed::onChunk(QByteArray chunk)
{
    const std::shared_ptr<Feed> self = shared_from_this();
    // Set after a reconnect, since the new connection may start in the middle of a packet. Bytes
    // before the sync position are dropped: one found at 40 in 1000 bytes leaves 960. A chunk
    // without one is dropped whole and the next is searched.
    if (alignIn) {
        const qsizetype at = tsSyncAt(chunk);
        if (at < 0)
            return;
        alignIn = false;
        chunk = chunk.sliced(at);
    }
    // A feed that is neither the newest nor the held one doesn't write to the entry.
    if (tee && (isNewest() || isHeld()))
        entry->write(chunk);
    // The ring's data reaches the player through pump; handing it over here as well would send it
    // twice.
    if (entry->ring && isHeld())
        entry->ring->add(chunk);
    else if (!reader && out && !out->isClosed())
        hand(std::move(chunk));
}

void Feed::hand(QByteArray chunk)
{
    // Separate from alignIn: the upstream may have run on without a break while a newly adopted
    // player still has to begin at a sync position.
    if (alignOut) {
        const qsizetype at = tsSyncAt(chunk);
        if (at < 0)
            return;
        alignOut = false;
        chunk = chunk.sliced(at);
    }
    out->add(chunk);
}

void Feed::onBodyEnded()
{
    lost();
}

void Feed::lost()
{
    const std::shared_ptr<Feed> self = shared_from_this();
    subscribed = false;
    // The old response must not report a second end while a new connection is being prepared.
    if (response)
        response->disconnect(this);
    // Nobody is left to supply once the player has gone and the entry doesn't hold the feed.
    if (cancelled || (gone && !isHeld()))
        return;
    const qint64 lasted = entry->now() - connectedAt;
    if (!reopen || !tee || lasted < kMinLastingMs) {
        upstreamEnded();
        return;
    }
    if (lasted > kResetAfterMs)
        reconnects = 0;
    // Allows four reopenings in a row, so reconnectMs needs at least four entries. With
    // connections of 5 seconds each, the first four losses use delays 0 to 3 and the fifth ends
    // the feed; one that lasted over 30 seconds starts again at delay 0.
    if (reconnects >= 4) {
        upstreamEnded();
        return;
    }
    const int delay = entry->timing().reconnectMs.at(reconnects);
    ++reconnects;
    reconnect(self, delay);
}

// The shared pointer in the coroutine's frame keeps the feed alive across the waits. The player
// may leave or the feed be cancelled during each of them, so the state is tested again after both.
QCoro::Task<> Feed::reconnect(std::shared_ptr<Feed> self, int delayMs)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (self->cancelled || (self->gone && !self->isHeld()))
        co_return;
    // A copy in the frame, so the callable outlives its own coroutine whatever happens to the
    // member.
    Reopen again = self->reopen;
    UpstreamPtr next = co_await again();
    if (!next) {
        if (!self->cancelled)
            self->upstreamEnded();
        co_return;
    }
    if (self->cancelled || (self->gone && !self->isHeld()))
        co_return; // next closes its connection as it goes
    self->response = std::move(next);
    self->connectedAt = self->entry->now();
    self->alignIn = true;
    self->subscribe();
    // The pause was asked of the old response, and PlayerOut won't ask again while it is paused.
    if (!self->reader && self->out && self->out->isPaused())
        self->response->pause();
}

void Feed::upstreamEnded()
{
    const std::shared_ptr<Feed> self = shared_from_this();
    // The kept data may still be waiting to be read, so the stores are only marked as ended; pump
    // closes the player when it finds them finished.
    if (isHeld()) {
        if (entry->ring)
            entry->ring->markEnded();
        if (entry->replay)
            entry->replay->markEnded();
        if (!entry->ring && !entry->replay)
            entry->held.reset();
        return;
    }
    if (!reader && out && !out->isClosed())
        out->close();
}

// Each callback compares `out` with its own PlayerOut, because a replaced one can still call after
// adopt has put another in its place.
void Feed::wire(PlayerOut *o)
{
    o->onPause = [this, o] {
        if (out.get() == o && !reader && response && subscribed)
            response->pause();
    };
    o->onResume = [this, o] {
        if (out.get() != o)
            return;
        resumeUpstream();
        // While the player is paused, pump sleeps in wait(); this wakes it before its time-out.
        if (reader)
            reader->signal();
    };
    o->onCancel = [this, o] {
        if (out.get() == o)
            leave();
    };
}

void Feed::serve(HttpResponder *responder)
{
    out = std::make_unique<PlayerOut>(responder);
    wire(out.get());
    if (out->isClosed())
        leave();
}

// Gives a running feed a new player under a new id.
void Feed::adopt(int newId, HttpResponder *responder)
{
    const std::shared_ptr<Feed> self = shared_from_this();
    id = newId;
    std::unique_ptr<PlayerOut> old = std::move(out);
    out = std::make_unique<PlayerOut>(responder);
    wire(out.get());
    if (old) {
        // The new PlayerOut is already in place, so the onCancel of the old one fails its
        // comparison and doesn't make the feed leave.
        old->close();
        old.release()->deleteLater(); // it may be inside its own signal
    }
    gone = false;
    reader.reset();
    alignOut = true;
    // leave() may have taken the feed out of the map, so it is entered again under its new id.
    entry->feeds[id] = self;
    if (out->isClosed())
        leave();
}

void Feed::leave()
{
    if (gone)
        return;
    const std::shared_ptr<Feed> self = shared_from_this();
    gone = true;
    const auto it = entry->feeds.find(id);
    // The id may belong to another feed by now, so only an entry that points here is erased.
    if (it != entry->feeds.end() && it->second.get() == this)
        entry->feeds.erase(it);
    // A held feed keeps its upstream running without a player.
    if (!isHeld())
        cancelUpstream();
}

// Unlike leave(), stops the upstream even when the feed is held.
void Feed::end()
{
    const std::shared_ptr<Feed> self = shared_from_this();
    reader.reset();
    // close() calls leave() through onCancel; the steps after it repeat that work for a feed whose
    // player was missing or already closed.
    if (out && !out->isClosed())
        out->close();
    gone = true;
    const auto it = entry->feeds.find(id);
    if (it != entry->feeds.end() && it->second.get() == this)
        entry->feeds.erase(it);
    cancelUpstream();
}

void Feed::cancelUpstream()
{
    // Nothing here clears this flag again, so a reconnect still sleeping gives up when it wakes.
    cancelled = true;
    subscribed = false;
    if (response) {
        // Closed at once and never handed back for another request.
        response->disconnect(this);
        response->abort();
    }
}

void Feed::resumeUpstream()
{
    if (response && subscribed)
        response->resume();
}

void Feed::feedFrom(const std::shared_ptr<Kept> &from, bool goOn)
{
    const std::shared_ptr<Feed> self = shared_from_this();
    reader = from;
    from->feed = self;
    if (from->kind() == Kept::Kind::Replay) {
        auto *replay = static_cast<Replay *>(from.get());
        const bool moved = replay->moved;
        // The mark counts for one call. When it was set, the replay's pending data is left as it
        // stands unless goOn clears it.
        replay->moved = false;
        if (goOn) {
            replay->pending.clear();
        } else if (!moved) {
            replay->toPacket();
            replay->pending = replay->head;
        }
    }
    // With a reader the upstream never waits for the player.
    resumeUpstream();
    // An earlier pump stops by itself, because `reader` no longer equals the store it was started
    // with.
    pump(self, from);
}

QCoro::Task<> Feed::pump(std::shared_ptr<Feed> self, std::shared_ptr<Kept> from)
{
    while (self->reader == from && from->isFeed(self.get()) && !self->gone) {
        if (self->out && !self->out->isPaused()) {
            std::optional<QByteArray> chunk = co_await from->read(self);
            // The reader, the player or the feed may have changed during the read, so a chunk that
            // arrives too late is discarded.
            if (!chunk || self->reader != from || self->gone || !self->out || self->out->isClosed())
                break;
            self->out->add(*chunk);
        } else {
            co_await from->wait();
        }
    }
    // A pump that has been replaced must not close the player, which now belongs to its successor.
    if (self->reader != from || !self->out)
        co_return;
    bool over = false;
    if (from->kind() == Kept::Kind::Replay) {
        const auto *replay = static_cast<const Replay *>(from.get());
        over = replay->finished && !replay->disposed;
    } else {
        const auto *ring = static_cast<const Shift *>(from.get());
        // A ring that has ended still plays out its remaining segments; a disposed one closes the
        // player at once.
        over = ring->disposed || (ring->ended && ring->segments.isEmpty());
    }
    if (over)
        self->out->close();
}

// --- holding -----------------------------------------------------------------

void TeeEntry::hold(const std::shared_ptr<Feed> &feed)
{
    // Holding a feed also stops a take-over timer still running for the one before. It is freed
    // with deleteLater because this may run inside its own timeout.
    held = feed;
    if (takeOver)
        takeOver.release()->deleteLater();
}

// Gives the held feed takeOverMs to get a replay or a ring; without either by then, it is let go
// and ended. A second call starts the time anew.
void TeeEntry::awaitTakeOver()
{
    if (takeOver)
        takeOver.release()->deleteLater();
    if (!held)
        return;
    takeOver = std::make_unique<QTimer>();
    takeOver->setSingleShot(true);
    // Weak pointers, so a waiting timer keeps neither the entry nor the feed alive.
    const std::weak_ptr<TeeEntry> weakEntry = weak_from_this();
    const std::weak_ptr<Feed> weakFeed = held;
    QTimer *timer = takeOver.get();
    QObject::connect(timer, &QTimer::timeout, timer, [weakEntry, weakFeed, timer] {
        const std::shared_ptr<TeeEntry> e = weakEntry.lock();
        const std::shared_ptr<Feed> f = weakFeed.lock();
        // The last test ignores a timer that has been replaced but not yet deleted.
        if (!e || !f || e->takeOver.get() != timer)
            return;
        e->takeOver.release()->deleteLater();
        if (e->held == f && !e->replay && !e->ring) {
            // `f` keeps the feed alive for end() after the entry has dropped its reference.
            e->held.reset();
            f->end();
        }
    });
    takeOver->start(timing().takeOverMs);
}

} // namespace zelvo
