// The side list over the player and what its picks do: zap, start another
// title, or hand over to a player screen of the other kind.
#include "ui/player/screen/playerscreen.h"

#include "player/slots/openplaybacks.h"

namespace zelvo {

// Opens the side list and carries out its picks. A pick closes the list, then either plays in this
// screen or, if it is of the other kind, live against film or episode, leaves through
// _replaceWith. That path stores a Replacement and emits replaceRequested after _handOver has
// quieted the screen.
PlayerSideList *PlayerScreen::openSideList()
{
    if (_gone())
        return nullptr;
    if (_sideList)
        _sideList->close();
    const ItemPtr current = _vod ? _vod->item : ItemPtr(_pendingChannel ? _pendingChannel : _channel);
    _sideList = std::make_unique<PlayerSideList>(current, _vod ? _vod->episode : std::nullopt,
                                                 _vod ? _vod->episodes : QList<Episode>{},
                                                 [this](PlayerPick pick) { _onPick(std::move(pick)); });
    _hideTimer.stop();
    _notify();
    return _sideList.get();
}

void PlayerScreen::closeSideList()
{
    if (!_sideList)
        return;
    _sideList->close();
    // The list may be in the middle of calling us.
    _sideList.release()->deleteLater();
    forceActiveFocus();
    _scheduleHide();
    _notify();
}

void PlayerScreen::_onPick(PlayerPick pick)
{
    // Closing drops _sideList, so a second pick from the same list is ignored.
    if (!_sideList || _gone() || !pick.item)
        return;
    closeSideList();
    const auto channel = std::dynamic_pointer_cast<const Channel>(pick.item);
    if (channel && !_live) {
        _replaceWith({channel, pick.channels.isEmpty() ? QList<ChannelPtr>{channel} : pick.channels, std::nullopt, {}});
        return;
    }
    if (channel) {
        if (!pick.channels.isEmpty())
            _channels = pick.channels;
        // The pending channel comes before the current one, so picking the channel already being
        // opened does not start it again.
        const ChannelPtr now = _pendingChannel ? _pendingChannel : _channel;
        if (!now || now->key != channel->key)
            _startChannel(channel, false);
        return;
    }
    VodTarget target{pick.item, pick.episode, pick.episodes, pick.start, pick.queue};
    if (_live) {
        _replaceWith({nullptr, {}, target, {}});
        return;
    }
    const bool sameItem = _vod && _vod->item && _vod->item->key == target.item->key;
    // Two missing episodes compare equal, so picking the film that is playing changes nothing,
    // while another episode of the same series starts.
    const bool sameEpisode = (_vod && _vod->episode ? std::optional<QString>(_vod->episode->id) : std::nullopt)
        == (target.episode ? std::optional<QString>(target.episode->id) : std::nullopt);
    if (sameItem && sameEpisode)
        return;
    // Saved before _startVod puts the new title in place of the old one.
    _saveProgress();
    _startVod(std::move(target));
}

void PlayerScreen::_replaceWith(Replacement replacement)
{
    replacement.handoff = _handOver();
    _replacement = std::move(replacement);
    emit replaceRequested();
}

PlayerHandoff PlayerScreen::_handOver()
{
    // Progress is stored first and the timers are stopped before the pause, so none of them acts
    // on a screen that has handed over.
    _saveProgress();
    _pauseTimer.stop();
    _hideTimer.stop();
    _watchdog.stop();
    _nextUpTimer.stop();
    _progressTimer.stop();
    OpenPlaybacks::remove(this);
    pauseForGate();
    _replaced = true;
    return PlayerHandoff{_madeFullscreen, _hold && _hold->handOver()};
}

} // namespace zelvo
