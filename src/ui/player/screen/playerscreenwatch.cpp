// Keeping a live stream alive: the stall watchdog and the reconnect loop
// (with the governor that limits rounds while nobody watches), stopping a
// stream that does not come back or plays unattended, and resuming a
// stopped one.
#include "ui/player/screen/playerscreen.h"

#include "core/log.h"
#include "player/playererror.h"
#include "ui/player/screen/pipwiring.h"

#include <QCoroTimer>

#include <chrono>

namespace zelvo {

namespace {

ReconnectGovernor::Clock::time_point governorTime(qint64 ms)
{
    return ReconnectGovernor::Clock::time_point(std::chrono::milliseconds(ms));
}

} // namespace

bool PlayerScreen::_mayReconnect() const
{
    // Hidden, a stream only reconnects while it is kept playing (audio only);
    // while the platform's player has the stream, it is not the screen's.
    return !_gone() && !_stopped && !(_inBackground && !_keptAlive) && !_askingPin
        && (!_avPip || _avPip->phase() == AvPipPhase::idle);
}

void PlayerScreen::_startWatchdog()
{
    if (!_live)
        return;
    _watchdog.stop();
    MpvPlayer *player = _activePlayer();
    _stall.restart(player ? player->position().value_or(0) : 0, clock());
    _watchdog.start();
}

void PlayerScreen::_watchdogTick()
{
    if (!_live || _gone())
        return;
    MpvPlayer *player = _activePlayer();
    const qint64 now = clock();
    // Nothing to judge: the reference time moves along, so that a stall is
    // only counted from the moment the stream could have progressed.
    if (!player || _reconnecting || _gaveUp || !(_started || _advanced) || !_mayReconnect() || _pendingChannel
        || dp->switching() || !(player->playing() || player->buffering())) {
        _stall.hold(now);
        return;
    }
    const std::optional<qint64> stalled = _stall.check(player->position().value_or(0), player->buffering(), now);
    if (!stalled)
        return;
    zlog("reconnect", QStringLiteral("watchdog: stalled %1s").arg(*stalled / 1000));
    dp->noteStall();
    _reconnectLive(false);
}

QCoro::Task<> PlayerScreen::_reconnectLive(bool userRequested)
{
    if (!_live || !_channel || _reconnecting || _gone())
        co_return;
    if (userRequested) {
        _stopped = false;
        _governor.reset();
    }
    if (!_mayReconnect() || (_gaveUp && !userRequested))
        co_return;
    const std::optional<QString> url = _liveUrl(_variant);
    if (!url)
        co_return;
    QPointer<PlayerScreen> self(this);
    const int gen = _channelGen;
    const ChannelPtr channel = _channel;
    const std::optional<std::chrono::milliseconds> wait =
        _governor.beforeRound(governorTime(clock()), _inBackground && !userRequested);
    if (!wait) {
        zlog("reconnect", QStringLiteral("background: too many rounds, stopping"));
        _stopUnattended();
        co_return;
    }
    // A restart or a recovery elsewhere (which raise _reconnectGen) ends
    // this round; so does leaving the screen.
    const int round = ++_reconnectGen;
    const auto superseded = [&] { return !self || _gone() || round != _reconnectGen; };
    const auto same = [&] { return _channel == channel && _channelGen == gen; };
    _reconnecting = true;
    _gaveUp = false;
    _reconnectAttempt = 0;
    _notify();
    if (wait->count() > 0) {
        co_await QCoro::sleepFor(*wait);
        if (superseded())
            co_return;
        if (!same() || !_mayReconnect()) {
            _reconnecting = false;
            _notify();
            co_return;
        }
    }
    while (same() && _reconnectAttempt < kReconnectAttempts && _mayReconnect()) {
        const int attempt = ++_reconnectAttempt;
        _notify();
        co_await QCoro::sleepFor(std::chrono::milliseconds(attempt * kReconnectStepMs));
        if (superseded())
            co_return;
        if (!same() || !_mayReconnect())
            break;
        emit reconnectAttempted(attempt);
        const bool ok = co_await _attemptReconnect(*url);
        if (superseded())
            co_return;
        zlog("reconnect", QStringLiteral("attempt %1/%2 → %3")
                              .arg(attempt)
                              .arg(kReconnectAttempts)
                              .arg(ok ? QStringLiteral("ok") : QStringLiteral("failed")));
        if (ok) {
            _recovered();
            co_return;
        }
    }
    const bool stillSame = same();
    const bool stopNow = stillSame && _reconnectAttempt >= kReconnectAttempts && _mayReconnect();
    _reconnecting = false;
    _gaveUp = stillSame;
    _notify();
    if (stopNow && _inBackground)
        _stopUnattended();
}

// One attempt: in the background the stream reopens in the same player and
// must play; otherwise a forced switch opens it beside the frozen picture.
QCoro::Task<bool> PlayerScreen::_attemptReconnect(QString url)
{
    QPointer<PlayerScreen> self(this);
    try {
        if (!_inBackground) {
            const bool switched = co_await dp->switchTo(url, std::nullopt, true, false);
            co_return switched;
        }
        const bool reopened = co_await dp->reopenInPlace(url);
        if (!reopened || !self)
            co_return false;
        const bool playing = co_await dp->waitPlaying();
        if (playing && self)
            _advanced = true;
        co_return playing;
    } catch (const PlayerError &) {
        co_return false;
    }
}

// After a switch that did not take: reconnect when the stream on screen
// has ended meanwhile.
void PlayerScreen::_afterSwitch()
{
    if (!_live || !dp || dp->switching())
        return;
    if (MpvPlayer *player = _activePlayer(); player && !player->completed())
        return;
    _reconnectLive(false);
}

void PlayerScreen::_recovered()
{
    ++_reconnectGen;
    _reconnecting = false;
    _gaveUp = false;
    _reconnectAttempt = 0;
    if (_live)
        _startWatchdog();
    // Forced: a live screen's session hears only forced updates.
    if (_pip)
        _pip->pushSession(true);
    _notify();
}

void PlayerScreen::_stopUnattended()
{
    _gaveUp = true;
    _reconnecting = false;
    if (!_stopped) {
        _stopped = true;
        if (MpvPlayer *player = _activePlayer())
            player->stop();
    }
    _reopenOnShow = true;
    if (_keptAlive)
        _scheduleIdleRelease();
    _showControls();
}

void PlayerScreen::_scheduleIdleRelease()
{
    _idleTimer.stop();
    _idleTimer.setSingleShot(true);
    connect(&_idleTimer, &QTimer::timeout, this, &PlayerScreen::_idleFired, Qt::UniqueConnection);
    _idleTimer.start(kIdleReleaseMs);
}

void PlayerScreen::_idleFired()
{
    if (!_gone() && _inBackground)
        _release();
}

void PlayerScreen::_release()
{
    _idleTimer.stop();
    _saveProgress();
    MpvPlayer *player = _activePlayer();
    if (player && !_stopped) {
        if (!_live && (_started || _advanced))
            _stoppedAt = (_endedEarly && _retryFrom) ? _retryFrom : player->position();
        player->stop();
    }
    _stopped = true;
    _showControls();
}

std::optional<double> PlayerScreen::_resumePoint() const
{
    if (_endedEarly && _retryFrom)
        return _retryFrom;
    if (_stoppedAt)
        return _stoppedAt;
    if (_vod && _vod->start.count() > 0)
        return _vod->start.count() / 1000.0;
    return std::nullopt;
}

QCoro::Task<> PlayerScreen::_resumeStopped()
{
    if (_gone() || _resuming)
        co_return;
    const std::optional<QString> url =
        _live ? _liveUrl(_variant) : (_vodUrl.isEmpty() ? std::nullopt : std::optional<QString>(_vodUrl));
    if (!url)
        co_return;
    const std::optional<double> start = _live ? std::nullopt : _resumePoint();
    const bool local = !_live && _isLocal;
    _stopped = false;
    _stoppedAt.reset();
    _endedEarly = false;
    _retryFrom.reset();
    _reopenOnShow = false;
    _governor.reset();
    _resuming = true;
    _notify();
    dp->clearFreezeFrame();

    QPointer<PlayerScreen> self(this);
    bool ok = false;
    try {
        const bool reopened = co_await dp->reopenInPlace(*url, start);
        if (!reopened && self && !_gone()) {
            _started = false;
            co_await dp->open(*url, start, local);
        }
        if (self && !_gone() && _inBackground) {
            const bool playing = co_await dp->waitPlaying();
            ok = playing;
        } else {
            ok = true;
        }
    } catch (const PlayerError &) {
        // The player keeps the error text for the screen to show.
        ok = false;
    }
    if (!self)
        co_return;
    _resuming = false;
    if (_gone()) {
        _notify();
        co_return;
    }
    if (ok && _inBackground)
        _advanced = true;
    if (_live)
        _recovered();
    else
        _notify();
}

} // namespace zelvo
