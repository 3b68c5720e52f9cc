#pragma once

#include "data/catalog/catalog.h"
#include "ui/player/screen/playerscreen.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class MpvPlayer;

// What the player page needs of its screen item: the page's arguments
// (catalogue keys, as the browse screens pass them) turned into the
// screen's inputs, and the few values the page shows, kept up to date as
// the screen's player changes slots.
class PlayerPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvo::PlayerScreen *screen READ screen WRITE setScreen NOTIFY screenChanged)
    // The active slot's player (the subtitle overlay and the spinner follow it).
    Q_PROPERTY(QObject *player READ player NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
public:
    explicit PlayerPage(QObject *parent = nullptr);

    PlayerScreen *screen() const { return _screen; }
    void setScreen(PlayerScreen *screen);

    // The channel of a key or an item map in the open catalogue, or none.
    static ChannelPtr channelOf(const QVariant &keyOrItem);

    // Gives the screen its inputs and sets it up once it sits in a window;
    // false (and nothing set up) when the channel is not in the catalogue.
    // channels are the channels to zap through; the channel alone without.
    Q_INVOKABLE bool start(const QVariant &channel, const QVariant &channels, QObject *route);

    // The same for a movie or an episode. item: the movie's or the series'
    // key (or item map); episode: for a series, the episode's id or an
    // episode map; episodes: the series' episodes in play order, as maps
    // ({id, season, number, title, extension, image, durationSecs}; the
    // provider's "episode_num" and "container_extension" are read too);
    // startMs: where to start, 0 from the beginning; queue: for a movie,
    // the keys (or item maps) of the movies of the list it was picked from.
    // False when the item is not in the catalogue or is a series without
    // the episode.
    Q_INVOKABLE bool startVod(const QVariant &item, const QVariant &episode, const QVariant &episodes,
                              double startMs, const QVariant &queue, QObject *route);
    // C++ callers that hold a target already.
    bool startTarget(VodTarget target, QObject *route);
    // A target prepared elsewhere (a VodTarget in a QVariant, as the
    // downloads page hands it over); false for anything else.
    Q_INVOKABLE bool startPrepared(const QVariant &target, QObject *route);
    // What the previous screen (a PlayerScreen item) asked to be replaced
    // by, with its hand-over; false when it asked for nothing.
    Q_INVOKABLE bool startReplacing(QObject *previous, QObject *route);
    // An episode of a map as startVod takes it; none without an id.
    static std::optional<Episode> episodeOf(const QVariant &map);

    // A leaving screen whose page cannot be taken off its navigator (a
    // page lies above it) ends its playback and leaves the registry now.
    Q_INVOKABLE void release();

    QObject *player() const;
    QString title() const;
    QString error() const;
    bool playing() const;
    bool buffering() const;

Q_SIGNALS:
    void screenChanged();
    void changed();

private:
    void _setUpWhenShown();
    void _follow();

    QPointer<PlayerScreen> _screen;
    QPointer<MpvPlayer> _followed;
    QMetaObject::Connection _playerSub;
    QMetaObject::Connection _dualSub;
    ChannelPtr _asked;
};

} // namespace zelvo
