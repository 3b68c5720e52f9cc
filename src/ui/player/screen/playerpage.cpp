/*
 * Turns the page's loosely typed arguments into catalogue objects, hands them to the screen and
 * mirrors the screen's active player for QML. The start methods set the route and the inputs
 * before _setUpWhenShown, which holds setUp back until the screen has a window. _follow walks from
 * the screen to its DualPlayer and on to the active slot's player, moves the state subscription
 * there and emits changed. Screen and player are held by QPointer, so the getters fall back to
 * empty values once either is gone.
 */
#include "ui/player/screen/playerpage.h"

#include "player/slots/dualplayer.h"
#include "player/mpv/mpvplayer.h"
#include "player/playqueue.h"
#include "state/appstate.h"
#include "ui/player/screen/playerscreen.h"
#include "ui/shell/navigation.h"

#include <QQuickWindow>

#include <algorithm>

namespace zelvo {

PlayerPage::PlayerPage(QObject *parent) : QObject(parent) {}

void PlayerPage::setScreen(PlayerScreen *screen)
{
    if (_screen == screen)
        return;
    // Signals of the former screen must no longer reach _follow, which would then read the new
    // one.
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
    // The cast also gives null for a key that belongs to a movie or a series.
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
        // Keys that are not channels of the catalogue are skipped. If none is left, the list
        // becomes the asked channel alone.
        if (ChannelPtr found = channelOf(each))
            list.append(found);
    }
    if (list.isEmpty())
        list.append(_asked);
    _screen->setRoute(route);
    _screen->setInputs(_asked, list, std::nullopt);
    _setUpWhenShown();
    return true;
}

std::optional<Episode> PlayerPage::episodeOf(const QVariant &value)
{
    // A plain id converts to an empty map, and its text is then taken as the id.
    const QVariantMap map = value.toMap();
    const QString id = map.isEmpty() ? value.toString() : map.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return std::nullopt;
    // The second name is read when the first is absent: {id: "7", episode_num: 3} gives number 3.
    // A first name that is present wins, even with an empty value.
    const auto either = [&map](const char *name, const char *other) {
        const QVariant first = map.value(QLatin1String(name));
        return first.isValid() ? first : map.value(QLatin1String(other));
    };
    Episode episode;
    episode.id = id;
    episode.season = map.value(QStringLiteral("season")).toInt();
    episode.number = either("number", "episode_num").toInt();
    episode.title = map.value(QStringLiteral("title")).toString();
    const QString extension = either("extension", "container_extension").toString();
    if (!extension.isEmpty())
        episode.extension = extension;
    if (const QString image = map.value(QStringLiteral("image")).toString(); !image.isEmpty())
        episode.image = image;
    episode.durationSecs = map.value(QStringLiteral("durationSecs")).toInt();
    return episode;
}

bool PlayerPage::startVod(const QVariant &item, const QVariant &episode, const QVariant &episodes, double startMs,
                          const QVariant &queue, QObject *route)
{
    const QString key = Navigation::keyOf(item);
    const ItemPtr found = key.isEmpty() ? nullptr : AppState::instance().catalog()->item(key);
    if (!found)
        return false;
    VodTarget target;
    target.item = found;
    // A negative start becomes 0 and fractions of a millisecond are cut off: 1500.9 gives 1500.
    target.start = std::chrono::milliseconds(qint64(std::max(0.0, startMs)));
    for (const QVariant &each : episodes.toList()) {
        if (std::optional<Episode> read = episodeOf(each))
            target.episodes.append(*read);
    }
    // The item's type decides which arguments count: a movie ignores the episode, while anything
    // else needs one and is refused without it.
    if (const auto *movie = dynamic_cast<const Movie *>(found.get())) {
        ItemList list;
        for (const QVariant &each : queue.toList()) {
            const QString queued = Navigation::keyOf(each);
            if (ItemPtr movieItem = queued.isEmpty() ? nullptr : AppState::instance().catalog()->item(queued))
                list.append(movieItem);
        }
        // If no queued key is found, the target keeps its default queue.
        if (!list.isEmpty())
            target.queue = movieQueue(list, *movie);
    } else {
        target.episode = episodeOf(episode);
        if (!target.episode)
            return false;
        // An id alone: the rest comes from the list.
        for (const Episode &listed : std::as_const(target.episodes)) {
            // For the id "42", the listed episode with that id brings season, title and image. An
            // episode passed as a map keeps its own values, and an id missing from the list goes
            // on with nothing but the id.
            if (listed.id == target.episode->id && episode.toMap().isEmpty())
                target.episode = listed;
        }
    }
    return startTarget(std::move(target), route);
}

bool PlayerPage::startTarget(VodTarget target, QObject *route)
{
    if (!_screen || !target.item)
        return false;
    _screen->setRoute(route);
    _screen->setInputs(nullptr, {}, std::move(target));
    _setUpWhenShown();
    return true;
}

bool PlayerPage::startPrepared(const QVariant &target, QObject *route)
{
    if (!target.canConvert<VodTarget>())
        return false;
    return startTarget(target.value<VodTarget>(), route);
}

bool PlayerPage::startReplacing(QObject *previous, QObject *route)
{
    // The cast gives null for a null object and for one of another type, so both end in false.
    auto *before = qobject_cast<PlayerScreen *>(previous);
    if (!_screen || !before || !before->replacement())
        return false;
    // Works on a copy, so moving the title out below leaves the previous screen's request intact.
    PlayerScreen::Replacement next = *before->replacement();
    _screen->setRoute(route);
    // A channel takes precedence if the request holds both.
    if (next.channel) {
        _asked = next.channel;
        _screen->setInputs(next.channel, next.list, std::nullopt, next.handoff);
    } else if (next.vod && next.vod->item) {
        _screen->setInputs(nullptr, {}, std::move(next.vod), next.handoff);
    } else {
        return false;
    }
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
    // The connection outlives the first window, so the test for a player keeps a later move to
    // another window from setting up again. A null window means the item was taken out of one.
    connect(_screen, &QQuickItem::windowChanged, this, [self](QQuickWindow *window) {
        if (self && window && self->_screen && !self->_screen->player())
            self->_setUpWhenShown();
    });
}

// Follows the screen's player object and its active slot, which a channel
// switch replaces.
void PlayerPage::_follow()
{
    DualPlayer *dual = _screen ? _screen->player() : nullptr;
    // _follow runs on each change of the DualPlayer. Without this test each run would add a
    // connection, and the calls would multiply.
    if (dual && !_dualSub)
        _dualSub = connect(dual, &DualPlayer::changed, this, &PlayerPage::_follow);
    MpvPlayer *now = dual && dual->active() ? dual->active()->player() : nullptr;
    // The subscription moves when the player differs, but changed is emitted either way, because
    // title and error can change with the same player.
    if (now != _followed) {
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
    // Reads the player again after the disposal, so that QML does not keep showing the old state.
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
    // Names the asked channel until the screen holds a channel or title of its own.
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
