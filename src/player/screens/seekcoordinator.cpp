/*
 * Runs seeks one at a time through two slots, _queued and _inFlight. seek() fills the first and
 * calls pump(), which moves the request to the second, arms the watchdog and starts perform().
 * Completion or the watchdog leads to settle(), which frees the slot and pumps again.
 */
#include "player/screens/seekcoordinator.h"

#include <QPointer>

namespace zelvo {

namespace {

constexpr int kFastSpacingMs = 400;
constexpr int kWatchdogMs = 5000;

} // namespace

SeekCoordinator::SeekCoordinator(SeekFunction seek, PlayerClock clock, QObject *parent)
    : QObject(parent), _seek(std::move(seek)), _clock(std::move(clock))
{
}

SeekCoordinator::~SeekCoordinator()
{
    dispose();
}

QCoro::Task<> SeekCoordinator::seek(double targetSeconds, SeekMode mode)
{
    if (_disposed)
        co_return;
    auto seek = std::make_shared<Seek>();
    seek->target = targetSeconds;
    seek->mode = mode;
    // The replaced request is finished with false, so its caller stops waiting.
    if (_queued)
        std::exchange(_queued, seek)->done.finish(false);
    else
        _queued = seek;
    const OneShot<bool> done = seek->done;
    pump();
    co_await done.wait();
}

void SeekCoordinator::cancel()
{
    _throttle.reset();
    _watchdog.reset();
    if (_queued)
        std::exchange(_queued, nullptr)->done.finish(false);
    if (_inFlight)
        std::exchange(_inFlight, nullptr)->done.finish(false);
}

void SeekCoordinator::dispose()
{
    cancel();
    _disposed = true;
}

std::optional<double> SeekCoordinator::pendingTarget() const
{
    if (_queued)
        return _queued->target;
    if (_inFlight)
        return _inFlight->target;
    return std::nullopt;
}

void SeekCoordinator::pump()
{
    if (_disposed || _inFlight || !_queued)
        return;
    const qint64 now = _clock.now();
    // Exact seeks skip the spacing. An imprecise one 150 ms after the last waits the remaining 250
    // ms; a running timer is kept, since it will take whatever is queued by then.
    if (_queued->mode != SeekMode::exact && _lastFastAt && now - *_lastFastAt < kFastSpacingMs) {
        if (!_throttle) {
            _throttle = _clock.start(int(kFastSpacingMs - (now - *_lastFastAt)), [this] {
                _throttle.reset();
                pump();
            });
        }
        return;
    }
    _throttle.reset();
    const std::shared_ptr<Seek> seek = std::exchange(_queued, nullptr);
    _inFlight = seek;
    if (seek->mode != SeekMode::exact)
        _lastFastAt = now;
    // Armed before the seek starts: a seek that completes at once settles,
    // and pumps the next one, inside the call.
    _watchdog = _clock.start(kWatchdogMs, [this, seek] { settle(seek); });
    perform(seek);
}

QCoro::Task<> SeekCoordinator::perform(std::shared_ptr<Seek> seek)
{
    // The coordinator may be destroyed while the seek is awaited.
    QPointer<SeekCoordinator> self(this);
    // A seek function that fails counts as performed.
    try {
        co_await _seek(seek->target, seek->mode);
    } catch (...) {
    }
    if (self)
        self->settle(seek);
}

void SeekCoordinator::settle(std::shared_ptr<Seek> seek)
{
    // Completion and watchdog can both arrive, or come after cancel(); only the first one that
    // still matches the slot counts.
    if (_inFlight != seek)
        return;
    _watchdog.reset();
    _inFlight.reset();
    seek->done.finish(true);
    pump();
}

} // namespace zelvo
