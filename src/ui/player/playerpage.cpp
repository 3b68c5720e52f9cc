/*
 * Starts the player screen on a channel and mirrors the active player's state for the page.
 * start() needs a screen from setScreen(); it resolves the keys to channels, hands them over and
 * sets the screen up once it has a window. _follow() then runs on changes of the screen or its
 * player and keeps one subscription on the active MpvPlayer. The getters read through to the
 * screen and that player, and give empty or false without them.
 */
#include "ui/player/playerpage.h"

#include "player/dualplayer.h"
#include "player/mpvplayer.h"
#include "state/appstate.h"
#include "ui/player/playerscreen.h"
#include "ui/shell/navigation.h"

#include <QQuickWindow>

namespace zelvo {

PlayerPage::PlayerPage(QObject *parent) : QObject(parent) {}

void PlayerPage::setScreen(PlayerScreen *screen)
{
    if (_screen == screen)
        return;
    // Cut first, or the old screen's changes would go on calling _follow.
    if (_screen)
        disconnect(_screen, nullptr, this, nullptr);
    _screen = screen;
    if (_screen)
        connect(_screen, &PlayerScreen::changed, this, &PlayerPage::_follow);
    emit screenChanged();
    _follow();
}

ChannelPtr PlayerPage::channelOf(const QVariant &keyOrItem)
{
    const QString key = Navigation::keyOf(keyOrItem);
    if (key.isEmpty())
        return nullptr;
    // The cast gives null for an item that is not a channel, which start() then refuses or leaves
    // out of the list.
    return std::dynamic_pointer_cast<const Channel>(AppState::instance().catalog()->item(key));
}

bool PlayerPage::start(const QVariant &channel, const QVariant &channels, QObject *route)
{
    if (!_screen)
        return false;
    _asked = channelOf(channel);
    if (!_asked)
        return false;
    QList<ChannelPtr> list;
    for (const QVariant &each : channels.toList()) {
        if (ChannelPtr found = channelOf(each))
            list.append(found);
    }
    // When no entry resolved, the asked channel alone makes up the list, so it is never empty.
    if (list.isEmpty())
        list.append(_asked);
    _screen->setRoute(route);
    _screen->setInputs(_asked, list, std::nullopt);
    _setUpWhenShown();
    return true;
}

void PlayerPage::_setUpWhenShown()
{
    // The slots' video items need the window the screen draws into.
    if (_screen->window()) {
        _screen->setUp();
        _follow();
        return;
    }
    QPointer<PlayerPage> self(this);
    connect(_screen, &QQuickItem::windowChanged, this, [self](QQuickWindow *window) {
        // windowChanged also fires with null when the item leaves its window, and can fire again
        // later; an existing player means the set-up has run.
        if (self && window && self->_screen && !self->_screen->player())
            self->_setUpWhenShown();
    });
}

// Follows the screen's player object and its active slot, which a channel
// switch replaces.
void PlayerPage::_follow()
{
    DualPlayer *dual = _screen ? _screen->player() : nullptr;
    // _follow runs on every change, and without this test each run would add one more connection.
    if (dual && !_dualSub)
        _dualSub = connect(dual, &DualPlayer::changed, this, &PlayerPage::_follow);
    MpvPlayer *now = dual && dual->active() ? dual->active()->player() : nullptr;
    if (now != _followed) {
        // The old player is cut off before the new one is followed, so a replaced slot no longer
        // reports to the page.
        disconnect(_playerSub);
        _followed = now;
        if (now)
            _playerSub = connect(now, &MpvPlayer::stateChanged, this, &PlayerPage::changed);
    }
    emit changed();
}

void PlayerPage::release()
{
    if (_screen)
        _screen->dispose();
    // Comes after dispose, so the page lets go of a player the screen no longer offers.
    _follow();
}

QObject *PlayerPage::player() const
{
    return _followed.data();
}

QString PlayerPage::title() const
{
    if (_screen && _screen->channel())
        return _screen->channel()->name;
    if (_screen && _screen->vod() && _screen->vod()->item)
        return _screen->vod()->item->name;
    // Covers the time before the screen has a channel or a title of its own.
    return _asked ? _asked->name : QString();
}

QString PlayerPage::error() const
{
    DualPlayer *dual = _screen ? _screen->player() : nullptr;
    return dual ? dual->error() : QString();
}

bool PlayerPage::playing() const
{
    return _followed && _followed->playing();
}

bool PlayerPage::buffering() const
{
    return _followed && _followed->buffering();
}

} // namespace zelvo
