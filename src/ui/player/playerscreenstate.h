#pragma once

#include "player/dualplayer.h"
#include "player/mpvspeed.h"
#include "player/picturefit.h"
#include "player/reconnectgovernor.h"
#include "player/seekaccumulator.h"
#include "player/upnextschedule.h"
#include "ui/player/downloadhold.h"
#include "ui/player/playersidelist.h"
#include "ui/player/vodtarget.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <optional>

namespace zelvo {

class MpvPlayer;

// The player screen's state record: every field starts empty, false or
// at the default given here. The screen's files (and the later concerns'
// ones) add their own fields below their section.
struct PlayerScreenState {
    // Inputs.
    ChannelPtr _inChannel;
    QList<ChannelPtr> _inList;
    std::optional<VodTarget> _inVod;
    std::optional<PlayerHandoff> _handoff;
    bool _live = false;

    // The state record.
    std::unique_ptr<DualPlayer> dp;
    std::optional<QString> _profileId;
    bool _single = false;
    std::unique_ptr<DownloadHold> _hold;
    ChannelPtr _channel;
    int _variant = 0;
    ChannelPtr _pendingChannel;
    QList<ChannelPtr> _channels;
    int _channelGen = 0;
    std::optional<VodTarget> _vod;
    QString _vodUrl;
    bool _isLocal = false;
    bool _started = false;
    bool _advanced = false;
    std::optional<double> _firstPos;
    bool _stopped = false;
    std::optional<double> _stoppedAt;
    bool _noAccount = false;
    bool _accountGone = false;
    bool _leaving = false;
    bool _replaced = false;
    bool _madeFullscreen = false;
    bool _controls = false;
    bool _sleepStopped = false;
    QPointer<MpvPlayer> _attached;
    QList<QMetaObject::Connection> _playerSubs;
    QList<QMetaObject::Connection> _outsideSubs;
    QTimer _pauseTimer;
    QTimer _hideTimer;
    QTimer _progressTimer;
    bool _langSaved = false;
    bool _tracksApplied = false;
    UpNextSchedule _upNext;
    ReconnectGovernor _governor;
    VideoAspect _aspect = VideoAspect::fit;
    bool _locked = false;
    bool _disposed = false;
    bool _setUp = false;
    bool _inBackground = false;
    QPointer<QObject> _route;

    // What the feeds saw last of the attached player.
    struct Seen {
        bool playing = false;
        bool completed = false;
        std::optional<double> position;
        std::optional<double> duration;
        QVariantList tracks;
    } _seen;
    MpvSpeed _speed;
    std::unique_ptr<PlayerSideList> _sideList;
    std::optional<PlayerReplacement> _replacement;

    // Live channels: the guide's now and next, a zap waiting for the PIN.
    std::optional<QString> _epgNow;
    std::optional<QString> _epgNext;
    struct ZapAsk {
        ChannelPtr target;
        int step = 1;
        ChannelPtr current;
    };
    std::optional<ZapAsk> _zapAsk;

    // Live reconnection and the watchdog.
    int _reconnectAttempt = 0;
    bool _reconnecting = false;
    bool _gaveUp = false;
    int _reconnectGen = 0;
    QTimer _watchdog;
    std::optional<double> _watchPos;
    qint64 _lastProgressAt = 0;

    // Up-next.
    std::optional<QString> _chaptersFor;
    std::optional<VodTarget> _nextUp;
    bool _nextUpEarly = false;
    int _nextUpLeft = 10; // PlayerScreen::kNextUpSeconds
    QTimer _nextUpTimer;
    std::optional<VodTarget> _deferredNext;
    bool _endedEarly = false;
    std::optional<double> _retryFrom;
    int _seeksRunning = 0;
    std::optional<double> _seekTarget;
    SeekAccumulator _skips;
    std::optional<qint64> _lastSavedMs;
};

} // namespace zelvo
