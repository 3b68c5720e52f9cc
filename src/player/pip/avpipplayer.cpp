/*
 * Passes the hand-off's requests on to a DualPlayer that may be destroyed at any time. Each call
 * checks the guarded pointer first and otherwise gives a harmless finished answer.
 */
#include "player/pip/avpipplayer.h"

#include "player/slots/dualplayer.h"

namespace zelvo {

namespace {

QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

DualPlayerPip::DualPlayerPip(DualPlayer *player) : _player(player) {}

// Each call hands back the player's own task, so nothing here is touched
// once the call has returned.
QCoro::Task<bool> DualPlayerPip::reopenInPlace(QString url, std::optional<double> start)
{
    return _player ? _player->reopenInPlace(std::move(url), start) : answer(false);
}

QCoro::Task<> DualPlayerPip::open(QString url, std::optional<double> start)
{
    // With the player gone this finishes without throwing; waitPlaying then answers false, so the
    // reopen attempt still fails.
    return _player ? _player->open(std::move(url), start) : nothing();
}

bool DualPlayerPip::hasActiveSlot() const
{
    return _player && _player->active();
}

QCoro::Task<bool> DualPlayerPip::waitPlaying(std::chrono::milliseconds limit)
{
    return _player ? _player->waitPlaying(limit) : answer(false);
}

void DualPlayerPip::clearFreezeFrame()
{
    if (_player)
        _player->clearFreezeFrame();
}

void DualPlayerPip::pause()
{
    // The slot and its player may each be missing, and then nothing is paused. The reply is not
    // awaited.
    if (_player && _player->active() && _player->active()->player())
        _player->active()->player()->setProperty(QStringLiteral("pause"), true);
}

} // namespace zelvo
