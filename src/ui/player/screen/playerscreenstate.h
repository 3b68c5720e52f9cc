#pragma once

#include "features/downloads/downloadhold.h"
#include "player/slots/dualplayer.h"
#include "player/mpv/mpvspeed.h"
#include "player/picturefit.h"
#include "player/reconnectgovernor.h"
#include "player/screens/seekaccumulator.h"
#include "player/screens/skipfeedbackshow.h"
#include "player/screens/seekcoordinator.h"
#include "player/thumbs/seekthumbnailer.h"
#include "player/upnextschedule.h"
#include "player/screens/vodtarget.h"
#include "ui/player/screen/clocktimer.h"
#include "ui/player/live/livestall.h"
#include "ui/player/sidelist/playersidelist.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class MpvPlayer;
class AudioDelay;
class AvPipHandoff;
class FreezeFrameItem;
class GuideSheetModel;
class OnlineSubsFinder;
class PipWiring;
class RouteStack;
class SubtitleSession;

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
    // The title enters the recent list once it shows a picture or moves.
    bool _recentDue = false;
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
    ClockTimer _hideTimer;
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
    LiveStall _stall;

    // Stopping and resuming a stream. The background handling sets the
    // flags that decide whether a live stream may reconnect while hidden.
    QTimer _idleTimer;
    bool _reopenOnShow = false;
    bool _keptAlive = false;
    bool _askingPin = false;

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

    // On-demand opens that fail or never draw, and a stopped title being
    // reopened.
    QTimer _vodOpenTimer;
    bool _openFailed = false;
    bool _resuming = false;

    // Quality switches of a live channel.
    std::optional<QString> _switchingQuality;
    bool _qualitySheetOpen = false;

    // Controls, keys and pointer (playercontrols.cpp, playerscreenkeys.cpp).
    bool _overBar = false;
    // A control of the controls layer has the keyboard focus.
    bool _controlFocus = false;
    std::optional<QPointF> _hoverAt;
    double _volumeBeforeMute = 100;
    // A resume or retry that _playPause started and that has not opened yet.
    bool _playStarting = false;
    int _listOpens = 0;

    // Seeking (playerseekbar.cpp).
    std::unique_ptr<SeekCoordinator> _seeks;
    std::unique_ptr<SeekThumbnailer> _thumbs;
    std::optional<double> _scrub; // ms
    bool _previewOn = false;
    std::optional<double> _previewAt; // ms
    QByteArray _previewFrame;
    int _previewTick = 0;
    SkipFeedbackShow _feedback;

    // The sheets, the guide, the internet subtitles and picture-in-picture;
    // the objects are the screen's children, made at set-up.
    SubtitleSession *_subs = nullptr;
    AudioDelay *_audioDelay = nullptr;
    GuideSheetModel *_guide = nullptr;
    OnlineSubsFinder *_finder = nullptr;
    PipWiring *_pip = nullptr;
    bool _autoPipOff = false;

    // The adult PIN asked again: what resumes after the right PIN.
    struct PinAsk {
        bool restartLive = false;
        bool vodPlayed = false;
        bool nextUp = false;
        bool nextUpEarly = false;
        std::function<void()> then;
    };
    std::optional<PinAsk> _pinAsk;
    // The background held for the screen's own picture-in-picture, and the
    // wait for its window to open (extended once).
    bool _mpvHeld = false;
    bool _mpvPipRearm = false;
    QTimer _pipGraceTimer;
    bool _pipGraceExtended = false;
    // The hand-off of the stream to the platform's own player (a child).
    AvPipHandoff *_avPip = nullptr;
    // Back with the video switched on again: waiting for the picture.
    bool _videoReturn = false;
    QTimer _videoReturnTimer;
    // The application (or the screen's window) is hidden.
    bool _appHidden = false;
    // The navigator the screen's route lies on, when the page gives one.
    RouteStack *_navigator = nullptr;
    // The still of the old picture during a sequential switch (a child item).
    FreezeFrameItem *_still = nullptr;
};

} // namespace zelvo
