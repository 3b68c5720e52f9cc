/*
 * Changes streams with as little of a gap as the account allows, using an active slot that is seen
 * and heard and, during a switch, a muted pending one. switchTo opens the new stream in parallel
 * and swaps once _waitReady has seen it draw and advance, or goes through _switchSequential, which
 * closes the old stream first and leaves a still picture in its place. Opening, switching,
 * reopening, cancelling and disposing raise _generation; a coroutine compares its own number after
 * each suspension and gives way when it is no longer the newest. Coroutines can also outlive the
 * object, so they test a QPointer before they touch members.
 */
#include "player/slots/dualplayer.h"

#include "core/monotonic.h"
#include "core/redact.h"
#include "player/playererror.h"

#include <QCoroTimer>
#include <QDebug>
#include <QRegularExpression>

namespace zelvo {

using namespace std::chrono_literals;

namespace {

constexpr qint64 kReadyWaitMs = 20000;
constexpr auto kAdvancePoll = 80ms;
constexpr auto kFramePoll = 40ms;
constexpr double kAdvanceSeconds = 0.25;
constexpr auto kSwapDelay = 250ms;
constexpr int kFreezeFrameMs = 600;
constexpr qint64 kStallWindowMs = 30000;

QString shortName(const QString &url)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text.
    return url.mid(url.lastIndexOf(u'/') + 1);
}

// The engine's own trace: no tag, nothing in release builds.
void trace(const QString &text)
{
#ifndef QT_NO_DEBUG
    qDebug().noquote() << redactUrls(text);
#else
    Q_UNUSED(text);
#endif
}

const QRegularExpression &refusal()
{
    // The word boundaries keep the codes from matching inside longer numbers: "503" counts as a
    // refusal, "15031" does not.
    static const QRegularExpression pattern(QStringLiteral(R"(failed to open|http error|forbidden|\b(403|429|5\d\d)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

std::function<bool()> DualPlayer::videoOutputSwaps = &DualPlayer::_never;
std::function<qint64()> DualPlayer::clock = &monotonicMs;

DualPlayer::DualPlayer(bool live, bool singleConnection, QObject *parent)
    : QObject(parent)
    , _live(live)
    , _singleConnection(singleConnection)
{
}

DualPlayer::~DualPlayer()
{
    dispose();
}

void DualPlayer::setSurface(QQuickItem *surface)
{
    _surface = surface;
}

void DualPlayer::_notify()
{
    if (!_disposed)
        emit changed();
}

bool DualPlayer::_refreshFromMemory() const
{
    // Needs all of these at once: on-demand playback, an account with a single connection, and a
    // video output that swaps. The answer goes to PlayerSlot::create for each new slot.
    return !_live && _singleConnection && videoOutputSwaps && videoOutputSwaps();
}

void DualPlayer::_freeLater(std::shared_ptr<PlayerSlot> slot)
{
    if (slot)
        PlayerSlot::dispose(std::move(slot)); // runs on by itself
}

void DualPlayer::_stack()
{
    // The active picture covers the pending one, which still has to draw
    // to report its first frame.
    if (_pending && _pending->controller())
        _pending->controller()->setZ(0);
    if (_active && _active->controller())
        _active->controller()->setZ(1);
}

void DualPlayer::_watchErrors(const std::shared_ptr<PlayerSlot> &slot)
{
    if (!slot || !slot->player())
        return;
    // A bare address used only for comparison. Capturing the shared pointer would keep the slot
    // alive as long as the connection. Messages count only while their slot is the active one, so
    // a late error of a replaced stream does not overwrite _error.
    PlayerSlot *watched = slot.get();
    connect(slot->player(), &MpvPlayer::errorMessage, this, [this, watched](const QString &text) {
        trace(QStringLiteral("mpv error: ") + text);
        if (!_disposed && _active.get() == watched) {
            _error = text;
            _notify();
        }
    });
}

QCoro::Task<> DualPlayer::open(QString url, std::optional<double> start, bool localFile)
{
    QPointer<DualPlayer> self(this);
    const int gen = ++_generation;
    _error.clear();
    if (_disposed)
        co_return;
    // Remembered because setVideoEnabled can run while the slot is being created. It reaches only
    // the active slot, so the difference is made up once this slot has become active.
    const bool video = _videoEnabled;
    // The order matters: self is tested first, so no member is read when the object is gone.
    const auto superseded = [&] { return !self || gen != _generation || _disposed; };
    std::shared_ptr<PlayerSlot> slot;
    std::exception_ptr failure;
    try {
        slot = co_await PlayerSlot::create(url, _live, _refreshFromMemory(), video, _surface, localFile);
        // The screen may have closed this player while the slot opened.
        if (self)
            _applyStreamOptions(slot);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure is thrown only to a caller whose request still counts; otherwise the slot is freed
    // and the call ends quietly.
    if (failure && !superseded())
        std::rethrow_exception(failure);
    if (failure || superseded()) {
        co_await PlayerSlot::dispose(slot);
        co_return;
    }
    std::shared_ptr<PlayerSlot> old = std::exchange(_active, slot);
    _stack();
    _notify();
    if (_videoEnabled != video)
        PlayerSlot::setVideo(slot->player(), _videoEnabled);
    // The old slot is disposed before the new URL is loaded below, so a plain open does not hold
    // two streams at once. Anything may happen during this wait, hence the checks after it.
    co_await PlayerSlot::dispose(old);
    if (!self || _disposed || slot->disposed())
        co_return;
    _watchErrors(slot);
    const QString name = shortName(url);
    trace(QStringLiteral("open ") + name);
    slot->player()->setProperty(QStringLiteral("volume"), _volume);
    connect(slot->controller(), &MpvVideoItem::firstFrame, this, [name] { trace(QStringLiteral("first frame ") + name); });
    try {
        co_await slot->open(PlayerSlot::media(url, start));
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer operation that freed the slot meanwhile is no failure of this one.
    if (failure && self && !_disposed && !slot->disposed())
        std::rethrow_exception(failure);
}

// Answers true once the new stream plays, and false when it never got ready or something newer
// took over; an error in creating or opening the slot is thrown while this switch is still the
// current one. During a parallel switch the active slot is left untouched until the new one is
// ready, so a failed attempt leaves the old picture and sound running.
QCoro::Task<bool> DualPlayer::switchTo(QString url, std::optional<double> start, bool force, bool allowSequentialFallback)
{
    QPointer<DualPlayer> self(this);
    // The URL is already active and no other switch is pending, so there is nothing to do unless
    // the caller forces it.
    if (!force && _active && _active->url == url && !_pending)
        co_return true;
    const int gen = ++_generation;
    _switching = true;
    _notify();
    if (_disposed)
        co_return false;
    // An account without a second connection never opens one.
    if (_sequentialOnly || _singleConnection) {
        const bool switched = co_await _switchSequential(url, gen, start);
        co_return switched;
    }
    // A newer switch replaces one that is still opening. The older coroutine notices through its
    // generation number.
    _freeLater(std::exchange(_pending, nullptr));

    std::shared_ptr<PlayerSlot> slot;
    std::exception_ptr failure;
    try {
        slot = co_await PlayerSlot::create(url, _live, _refreshFromMemory(), _videoEnabled, _surface);
        // The screen may have closed this player while the slot opened.
        if (self)
            _applyStreamOptions(slot);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto superseded = [&] { return !self || gen != _generation || _disposed; };
    if (failure && superseded())
        co_return false;
    // Only the current switch takes back _switching. A superseded one has left above without
    // touching it, because the flag may by then belong to a newer operation.
    if (failure) {
        _switching = false;
        _notify();
        std::rethrow_exception(failure);
    }
    if (superseded()) {
        co_await PlayerSlot::dispose(slot);
        co_return false;
    }
    _pending = slot;
    _stack();
    // Muted until the swap, so that the old stream's sound is the only one heard while both run.
    slot->player()->setProperty(QStringLiteral("volume"), 0);
    _notify();
    const QString name = shortName(url);
    const QString oldVisible = _active ? QStringLiteral("true") : QStringLiteral("false");
    trace(QStringLiteral("switch start (parallel) %1; old stays visible: %2").arg(name, oldVisible));
    try {
        co_await slot->open(PlayerSlot::media(url, start));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Taken before any state changes. A slot that is already disposed was freed by another
        // operation, so its failed open is reported as false and not thrown.
        const bool overtaken = superseded() || slot->disposed();
        // _pending may hold a newer switch's slot by now; only this switch's own is cleared.
        if (self && _pending == slot)
            _pending.reset();
        if (!superseded()) {
            _switching = false;
            _notify();
        }
        _freeLater(slot);
        if (overtaken)
            co_return false;
        std::rethrow_exception(failure);
    }

    const bool ready = co_await _waitReady(slot, gen, true);
    if (!self) {
        co_await PlayerSlot::dispose(slot);
        co_return false;
    }
    trace(QStringLiteral("pending ready=%1 %2").arg(ready ? QStringLiteral("true") : QStringLiteral("false"), name));
    // The swap itself runs without a suspension from here to the sleep, so no other operation can
    // see it half done. The sound is raised, the slot becomes active, and only then do its errors
    // count and its picture move to the front.
    if (ready && gen == _generation && !_disposed) {
        slot->player()->setProperty(QStringLiteral("volume"), _volume);
        std::shared_ptr<PlayerSlot> old = std::exchange(_active, slot);
        _pending.reset();
        _switching = false;
        _error.clear();
        _watchErrors(slot);
        _stack();
        _notify();
        // Lets noteStall judge whether a stall follows closely on a parallel swap.
        _lastSwap = clock();
        trace(QStringLiteral("swap done → %1 (old disposed after 250ms)").arg(name));
        // The old stream keeps playing, with its sound, a moment longer.
        co_await QCoro::sleepFor(kSwapDelay);
        // The object may have gone during the sleep. The old slot is held by this coroutine and is
        // freed all the same, and no member is used after this point.
        co_await PlayerSlot::dispose(old);
        co_return true;
    }

    if (_pending == slot)
        _pending.reset();
    co_await PlayerSlot::dispose(slot);
    if (!self)
        co_return false;
    if (gen == _generation) {
        _switching = false;
        _notify();
    }
    // The second stream did not get going beside the first, so the switch is tried again with the
    // old one closed first. It takes a new generation, as a fresh operation would.
    if (!ready && allowSequentialFallback && gen == _generation && !_disposed) {
        const int next = ++_generation;
        _switching = true;
        _notify();
        const bool switched = co_await _switchSequential(url, next, start);
        // Parallel switching is given up for this player only when the sequential way worked,
        // which shows that the stream itself can play. If both fail, the next switch tries in
        // parallel again.
        if (switched)
            _sequentialOnly = true;
        co_return switched;
    }
    co_return false;
}

// The way for accounts that must not open a second connection. It takes a still of the old
// picture, disposes the old slot, and only then creates and opens the new one, which becomes
// active at once since nothing else is playing. If the new stream fails there is no old one to
// return to.
QCoro::Task<bool> DualPlayer::_switchSequential(QString url, int gen, std::optional<double> start)
{
    QPointer<DualPlayer> self(this);
    trace(QStringLiteral("switch start (sequential, freeze-frame) ") + shortName(url));
    if (_active && _active->player() && _videoEnabled) {
        // Has to happen while the old player still exists. When no still comes back, a freeze
        // frame from an earlier switch is kept.
        const std::optional<QByteArray> still = co_await _active->player()->screenshotJpeg(kFreezeFrameMs);
        if (!self)
            co_return false;
        if (still)
            _freezeFrame = still;
    }
    if (gen != _generation)
        co_return false;
    std::shared_ptr<PlayerSlot> old = std::exchange(_active, nullptr);
    _notify();
    // Waited for, not left to run on by itself, so that the old slot's disposal is through before
    // the next one is created.
    co_await PlayerSlot::dispose(old);
    if (!self || gen != _generation || _disposed)
        co_return false;

    std::shared_ptr<PlayerSlot> slot;
    std::exception_ptr failure;
    try {
        slot = co_await PlayerSlot::create(url, _live, _refreshFromMemory(), _videoEnabled, _surface);
        // The screen may have closed this player while the slot opened.
        if (self)
            _applyStreamOptions(slot);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto superseded = [&] { return !self || gen != _generation || _disposed; };
    if (failure && superseded())
        co_return false;
    if (failure) {
        _switching = false;
        _freezeFrame.reset();
        _notify();
        std::rethrow_exception(failure);
    }
    if (superseded()) {
        co_await PlayerSlot::dispose(slot);
        co_return false;
    }
    _active = slot;
    // Connected before the open, so errors during loading already reach _error. In a parallel
    // switch this happens only at the swap, as the old stream is the one on show until then.
    _watchErrors(slot);
    _stack();
    slot->player()->setProperty(QStringLiteral("volume"), _volume);
    try {
        co_await slot->open(PlayerSlot::media(url, start));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (superseded() || slot->disposed())
            co_return false;
        _switching = false;
        _freezeFrame.reset();
        _notify();
        std::rethrow_exception(failure);
    }
    // Without failFast a refusal or an early end does not cut the wait short, so a stream that
    // never starts takes the full 20 s to be given up.
    const bool ready = co_await _waitReady(slot, gen, false);
    if (!self || gen != _generation || _disposed)
        co_return false;
    // The still goes away in either case. When the stream was not ready in time its slot stays
    // active, and the caller learns of it by the false.
    _freezeFrame.reset();
    _switching = false;
    _notify();
    co_return ready;
}

// Ready means that a first frame was drawn and that playback then moved on. One deadline covers
// both steps: if the frame comes after 5 s, 15 s remain for the position to advance.
QCoro::Task<bool> DualPlayer::_waitReady(std::shared_ptr<PlayerSlot> slot, int gen, bool failFast)
{
    QPointer<DualPlayer> self(this);
    const qint64 deadline = clock() + kReadyWaitMs;
    // With video off there is no first frame to wait for, so advancing alone decides.
    if (!_videoEnabled) {
        const bool advanced = co_await _waitAdvancing(slot, gen, deadline);
        co_return advanced;
    }
    // The failure signal: the stream ended before a picture, or the server
    // refused it. The subscription ends with this frame.
    auto failed = std::make_shared<bool>(false);
    QObject subscription;
    if (failFast && slot->player()) {
        MpvPlayer *player = slot->player();
        connect(player, &MpvPlayer::errorMessage, &subscription, [failed](const QString &text) {
            if (refusal().match(text).hasMatch())
                *failed = true;
        });
        connect(player, &MpvPlayer::stateChanged, &subscription, [failed, player] {
            if (player->completed())
                *failed = true;
        });
    }
    // The first frame wakes the wait at once (the advance check counts from
    // it); the poll only notices failures, time-outs and newer operations.
    QTimer wake;
    wake.setSingleShot(true);
    if (slot->controller())
        connect(slot->controller(), &MpvVideoItem::firstFrame, &wake, [&wake] { wake.start(0); });
    bool framed = false;
    while (clock() < deadline) {
        if (!self || gen != _generation || _disposed || slot->disposed() || *failed)
            break;
        if (slot->hasFirstFrame()) {
            framed = true;
            break;
        }
        // Restarted on each round, so the loop looks at its conditions at least about every 40 ms,
        // and sooner when firstFrame sets the timer to 0.
        wake.start(kFramePoll);
        co_await wake;
    }
    if (!framed || !self)
        co_return false;
    const bool advanced = co_await _waitAdvancing(slot, gen, deadline);
    co_return advanced;
}

// True once the position is more than 0.25 s beyond the first known one while the player is
// playing and not buffering. With a base of 10.0, a position of 10.2 keeps waiting and 10.3 is
// enough. The base stays fixed for the whole wait, so slow progress adds up over the 80 ms polls.
QCoro::Task<bool> DualPlayer::_waitAdvancing(std::shared_ptr<PlayerSlot> slot, int gen, qint64 deadline,
                                             bool requireActive)
{
    QPointer<DualPlayer> self(this);
    // A position libmpv does not know yet is no base: the first one known is.
    std::optional<double> base = slot->player() ? slot->player()->position() : std::nullopt;
    while (clock() < deadline) {
        if (!self || gen != _generation || _disposed || slot->disposed() || !slot->player())
            co_return false;
        // For waitPlaying, which asks about the stream on show: the wait is over when another slot
        // has taken that place.
        if (requireActive && _active != slot)
            co_return false;
        const MpvPlayer *player = slot->player();
        const std::optional<double> position = player->position();
        if (!base)
            base = position;
        else if (player->playing() && !player->buffering() && position && *position > *base + kAdvanceSeconds)
            co_return true;
        co_await QCoro::sleepFor(kAdvancePoll);
    }
    co_return false;
}

// Loads a URL into the slot that is already active, so the player and its video item stay. Errors
// from opening are answered with false and not thrown.
QCoro::Task<bool> DualPlayer::reopenInPlace(QString url, std::optional<double> start)
{
    QPointer<DualPlayer> self(this);
    if (!_active || _disposed)
        co_return false;
    cancelPending();
    // cancelPending raises the number only when a switch was under way, so it is raised here as
    // well to end earlier waits on this slot.
    const int gen = ++_generation;
    _error.clear();
    std::shared_ptr<PlayerSlot> slot = _active;
    // Kept in step with what is loaded, since switchTo compares this URL to see whether it has
    // anything to do.
    slot->url = url;
    _notify();
    trace(QStringLiteral("reopen in place ") + shortName(url));
    bool opened = true;
    try {
        co_await slot->open(PlayerSlot::media(url, start));
    } catch (...) {
        opened = false;
    }
    if (!self)
        co_return false;
    co_return opened && gen == _generation && !_disposed;
}

QCoro::Task<bool> DualPlayer::waitPlaying(std::chrono::milliseconds timeout)
{
    if (!_active || _disposed)
        co_return false;
    // Uses the current generation without raising it: waiting disturbs no other operation, but any
    // operation started later ends the wait with false.
    const bool playing = co_await _waitAdvancing(_active, _generation, clock() + timeout.count(), true);
    co_return playing;
}

void DualPlayer::cancelPending()
{
    // Leaves the generation alone when no switch is under way, so a running open or waitPlaying is
    // not cut off by a needless cancel.
    if (!_pending && !_switching)
        return;
    // Raised before the slot is released, so the suspended switch finds itself superseded and does
    // not swap or report an error.
    ++_generation;
    std::shared_ptr<PlayerSlot> taken = std::exchange(_pending, nullptr);
    _switching = false;
    _freezeFrame.reset();
    _notify();
    _freeLater(std::move(taken));
}

bool DualPlayer::noteStall()
{
    // With a swap at 100000 ms, a stall at 125000 turns later switches sequential, while one at
    // 131000 is too late and is not blamed on the swap. _lastSwap is cleared after a hit, so one
    // swap counts once.
    if (!_lastSwap || clock() - *_lastSwap > kStallWindowMs)
        return false;
    _lastSwap.reset();
    _sequentialOnly = true;
    return true;
}

void DualPlayer::setVolume(qreal volume)
{
    // Held to 0 to 100 and passed on to the active player only. A pending slot stays muted and
    // receives the stored value at the swap.
    _volume = qBound(0.0, volume, 100.0);
    _notify();
    if (_active && _active->player())
        _active->player()->setProperty(QStringLiteral("volume"), _volume);
}

void DualPlayer::setVideoEnabled(bool enabled)
{
    if (enabled == _videoEnabled)
        return;
    _videoEnabled = enabled;
    // A pending slot was created for video and its ready wait counts on a first frame, so it is
    // dropped when video goes off.
    if (!enabled)
        cancelPending();
    _notify();
    if (_active)
        PlayerSlot::setVideo(_active->player(), enabled);
}

void DualPlayer::clearFreezeFrame()
{
    if (!_freezeFrame)
        return;
    _freezeFrame.reset();
    _notify();
}

QCoro::Task<bool> DualPlayer::activeFirstFrame()
{
    // The local reference keeps the slot alive during the wait, and the loop uses nothing of this
    // object, so it can end properly even after the object is gone. It has no time limit: it ends
    // with a frame, with the slot's disposal or with the loss of its controller.
    std::shared_ptr<PlayerSlot> slot = _active;
    if (!slot)
        co_return false;
    // Woken by the first frame itself, as the ready wait is.
    QTimer wake;
    wake.setSingleShot(true);
    if (slot->controller())
        connect(slot->controller(), &MpvVideoItem::firstFrame, &wake, [&wake] { wake.start(0); });
    while (!slot->disposed() && slot->controller() && !slot->hasFirstFrame()) {
        wake.start(kFramePoll);
        co_await wake;
    }
    co_return slot->hasFirstFrame();
}

void DualPlayer::dispose()
{
    if (_disposed)
        return;
    // Set first, together with the generation, so that suspended operations stop at their next
    // check and _notify stays silent while the slots are released. A second call returns above,
    // which lets the destructor call this after an explicit dispose.
    _disposed = true;
    ++_generation;
    _freeLater(std::exchange(_active, nullptr));
    _freeLater(std::exchange(_pending, nullptr));
    flushDeferred();
}

void DualPlayer::_applyStreamOptions(const std::shared_ptr<PlayerSlot> &slot) const
{
    if (!slot || !slot->player())
        return;
    // Before the stream is loaded: libmpv handles the requests in order.
    for (const auto &option : _streamOptions)
        slot->player()->setProperty(option.first, option.second);
}

} // namespace zelvo
