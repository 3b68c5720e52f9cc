#pragma once

#include "analytics/playbacktracker.h"
#include "features/subtitles/subtitletypes.h"
#include "player/pip/avpiphandoff.h"
#include "player/creditstiming.h"
#include "player/slots/dualplayer.h"
#include "player/pip/mpvpiphost.h"
#include "player/mpv/mpvspeed.h"
#include "player/slots/openplayback.h"
#include "player/picturefit.h"
#include "player/playqueue.h"
#include "player/screens/seekaccumulator.h"
#include "player/screens/skipfeedbackshow.h"
#include "player/screens/seekcoordinator.h"
#include "player/thumbs/seekthumbnailer.h"
#include "player/upnextschedule.h"
#include "ui/homemedia/player/networkplayerkeys.h"
#include "ui/homemedia/player/subtitlefolder.h"
#include "ui/player/controls/playertaplayer.h"
#include "ui/player/sheets/subtitlesession.h"

#include <QCoroTask>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class AudioDelay;
class ScreenLifecycle;
class MpvPip;
class PipWiring;
class MpvPlayer;

// What the opening screen gives the network player, fixed for its life:
// what to open, its title, the queue positioned at it, the resume key used
// without a queue, the folder it lies in, where to start, and whether the
// adult PIN guards a file of the queue (none: the file given by url).
class NetworkPlayerArgs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screens that open the network player")
public:
    using PinTest = std::function<bool(const QueuedFile *file)>;
    explicit NetworkPlayerArgs(QObject *parent = nullptr) : QObject(parent) {}

    QString url;
    QString title;
    std::optional<PlayQueue<QueuedFile>> queue;
    std::optional<QString> resumeKey;
    std::optional<SubtitleFolder> folder;
    std::chrono::milliseconds start{0};
    PinTest asksPin;

Q_SIGNALS:
    // The player that played these is gone.
    void closed();
};

// The full-window player of home-network files and downloaded files: one
// file at a time over its own two-slot player, on through the queue, with
// a resume point saved every 5 s. The state is shared by its files:
// set-up and the first open (networkplayer.cpp), the player's events and
// the end of a file (networkplayerfeeds.cpp), the lifecycle, the PIN asked
// again and the tear-down (networkplayerlife.cpp), controls, keys and
// pointer (networkplayerinput.cpp).
class NetworkPlayerScreen : public QQuickItem,
                            public OpenPlayback,
                            public AvPipHost,
                            public MpvPipHost,
                            public TapTarget,
                            private NetworkKeyActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(NetworkPlayerScreenItem)
    Q_PROPERTY(zelvo::NetworkPlayerArgs *args READ args WRITE setArgs NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool controls READ controls NOTIFY changed)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY positionChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY positionChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasList READ hasList NOTIFY changed)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)
    Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
    Q_PROPERTY(bool listOpen READ listOpen NOTIFY changed)
    Q_PROPERTY(bool askingPin READ askingPin NOTIFY changed)
    Q_PROPERTY(bool upNextShown READ upNextShown NOTIFY changed)
    Q_PROPERTY(bool upNextEarly READ upNextEarly NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QVariantMap upNextCard READ upNextCard NOTIFY changed)
    Q_PROPERTY(int subtitleBottomOffset READ subtitleBottomOffset NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(bool windowFullscreen READ windowFullscreen NOTIFY changed)
    Q_PROPERTY(QString nextAspectName READ nextAspectName NOTIFY changed)
    Q_PROPERTY(QString nextAspectIcon READ nextAspectIcon NOTIFY changed)
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(int singleSkipSeconds READ singleSkipSeconds NOTIFY changed)
    Q_PROPERTY(double seekPosition READ seekPosition NOTIFY positionChanged)
    Q_PROPERTY(double seekDuration READ seekDuration NOTIFY positionChanged)
    Q_PROPERTY(bool previewOn READ previewOn NOTIFY previewChanged)
    Q_PROPERTY(double previewAt READ previewAt NOTIFY previewChanged)
    Q_PROPERTY(QString previewImage READ previewImage NOTIFY previewChanged)
    Q_PROPERTY(QString previewSize READ previewSize NOTIFY changed)
    Q_PROPERTY(QVariantMap feedback READ feedback NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackVisible READ feedbackVisible NOTIFY feedbackChanged)
    Q_PROPERTY(QObject *activePlayer READ activePlayerObject NOTIFY changed)
    Q_PROPERTY(QVariantMap errorCard READ errorCard NOTIFY changed)
    Q_PROPERTY(QVariantList queueRows READ queueRows NOTIFY changed)
    Q_PROPERTY(int queueIndex READ queueIndex NOTIFY changed)
    Q_PROPERTY(int queueScroll READ queueScroll NOTIFY changed)
    Q_PROPERTY(QObject *audioDelay READ audioDelayObject CONSTANT)
    Q_PROPERTY(QObject *subtitleSession READ subtitleSessionObject CONSTANT)
public:
    using PlayerFactory = std::function<std::unique_ptr<DualPlayer>()>;
    using SeekEngine = std::function<QCoro::Task<>(QPointer<MpvPlayer> player, double seconds, SeekMode mode)>;

    // Replaceable (tests): the two-slot player of each new screen, the seek
    // of the active player, the clock of the skip sums, whether the
    // platform's accessible navigation is on, the window's full screen.
    static PlayerFactory newPlayer;
    static SeekEngine seekEngine;
    static std::function<qint64()> clock;
    static std::function<bool()> accessibleNavigation;
    static std::function<void(QWindow *, bool)> applyFullscreen;
    // The chapters of the playing file, read once per URL for the credits.
    static std::function<QCoro::Task<QList<MediaChapter>>(QPointer<MpvPlayer> player)> readChapters;
    // The length of the subtitle flow's waits (for a duration, a track, the
    // movie hash): the given limit unless tests shorten it.
    static std::function<std::chrono::milliseconds(std::chrono::milliseconds limit)> waitLimit;

    explicit NetworkPlayerScreen(QQuickItem *parent = nullptr);
    ~NetworkPlayerScreen() override;

    NetworkPlayerArgs *args() const { return _args; }
    void setArgs(NetworkPlayerArgs *args);
    // initState: registers, listens, keeps awake; the first open follows
    // the first drawn frame. Runs once the item is in a window.
    void setUp();
    void dispose();

    // OpenPlayback.
    QObject *playbackRoute() const override { return _mounted() ? _route.data() : nullptr; }
    void setRoute(QObject *route) { _route = route; }
    bool closeNow(bool handOverDownloads = false) override;
    bool playsAdult() const override { return _asksPin(); }
    void pauseForGate() override;

    // AvPipHost.
    std::optional<QString> pipResumeUrl() const override { return _url; }
    bool pipSingleConnection() const override { return false; }
    std::optional<QString> pipHlsTrial() const override { return std::nullopt; }
    void pipReturned() override;
    void pipStopped(std::optional<std::chrono::milliseconds> position, bool failed) override;

    // TapTarget: a finished single tap (after the double-click time) and a
    // double tap on the press surface.
    void onTap(bool mouse, QPointF at) override;
    void onDoubleTap(bool mouse, QPointF at) override;

    QString title() const { return _title; }
    bool controls() const { return _controls; }
    bool hasPlayer() const { return dp && dp->active(); }
    bool playing() const;
    bool buffering() const;
    bool failed() const;
    QString errorText() const;
    bool hasList() const { return _hasList(); }
    bool hasNext() const { return _hasNext(); }
    bool preparing() const { return _preparing; }
    bool listOpen() const { return _listOpen; }
    bool askingPin() const { return _askingPin; }
    bool upNextShown() const { return _upNext.has_value(); }
    bool upNextEarly() const { return _early; }
    int countdown() const { return _countdown; }
    QVariantMap upNextCard() const;
    int subtitleBottomOffset() const { return _controls ? 96 : 24; }
    double volume() const { return dp ? dp->volume() : 100; }
    bool windowFullscreen() const;
    QString nextAspectName() const;
    QString nextAspectIcon() const;
    double speed() const { return _speed.rate(); }
    int singleSkipSeconds() const;
    double seekPosition() const;
    double seekDuration() const;
    bool previewOn() const { return _previewing; }
    double previewAt() const { return _previewAt ? double(*_previewAt) : -1; }
    QString previewImage() const;
    QString previewSize() const;
    QVariantMap feedback() const;
    bool feedbackVisible() const { return _feedback.visible(); }
    QObject *activePlayerObject() const;
    QVariantMap errorCard() const;
    QVariantList queueRows() const;
    int queueIndex() const { return _queue ? _queue->index : -1; }
    // The queue panel's first scroll: the playing file the third row.
    int queueScroll() const { return std::max(queueIndex() - 2, 0) * 64; }
    QObject *audioDelayObject() const;
    QObject *subtitleSessionObject() const { return _subtitles; }
    SubtitleSession *subtitles() const { return _subtitles; }
    const QList<ExternalSubtitle> &extraSubtitles() const { return _extraSubtitles; }
    const UpNextSchedule &schedule() const { return _schedule; }
    // The position the player last reported, in seconds.
    double lastPosition() const { return _position; }

    DualPlayer *player() const { return dp.get(); }
    MpvPlayer *_activePlayer() const;
    const QString &url() const { return _url; }
    bool stopped() const { return _stopped; }
    bool closing() const { return _closing; }
    bool sleepStopped() const { return _sleepStopped; }
    VideoAspect aspect() const { return _aspect; }
    const std::optional<PlayQueue<QueuedFile>> &queue() const { return _queue; }
    const std::optional<PlayQueue<QueuedFile>> &pendingNext() const { return _pendingNext; }
    bool hideTimerRunning() const { return _hideTimer.isActive(); }
    bool saveTimerRunning() const { return _saveTimer.isActive(); }

    // The resume key in force: the queue entry's while there is a queue.
    std::optional<QString> _bookKey() const;
    void _book();

    // What the end of a file leads to, from what holds when it ends.
    enum class EndStep { ignore, clearEarly, sleep, playNextNow, stayScrubbing, controls, holdForPin, nextUp };
    struct EndFacts {
        bool stopped = false;
        bool handoffIdle = true;
        bool preparing = false;
        bool sleepAtEnd = false;
        bool reachedEnd = true;
        bool earlyCard = false;
        bool scrubbing = false;
        bool autoPlayNext = true;
        bool dismissed = false;
        bool hasNextFile = false;
        bool askingPin = false;
    };
    static EndStep endStep(const EndFacts &facts);

    // Intents of the page and the keys.
    Q_INVOKABLE void togglePlay() { _togglePlay(); }
    Q_INVOKABLE void skip(int seconds) { _seekBy(seconds); }
    Q_INVOKABLE void seekTo(double ms) { _seekTo(ms); }
    Q_INVOKABLE void setVolume(double volume) { _setVolume(volume); }
    Q_INVOKABLE void toggleMute() { _toggleMute(); }
    Q_INVOKABLE void toggleFullscreen() { _toggleFullscreen(); }
    Q_INVOKABLE void cycleAspect() { _cycleAspect(); }
    Q_INVOKABLE void openList() { _openList(); }
    Q_INVOKABLE void closeList() { _closeList(); }
    Q_INVOKABLE void playNextFile() { _skipNext(); }
    Q_INVOKABLE void playPreviousFile() { _skipPrevious(); }
    Q_INVOKABLE void playNextNow() { _playNext(); }
    Q_INVOKABLE void dismissNextUp() { _dismissNextUp(); }
    Q_INVOKABLE void openAudio() { _openAudio(); }
    Q_INVOKABLE void openSubtitles() { _openSubtitles(); }
    Q_INVOKABLE void openOptions() { _openOptions(); }
    Q_INVOKABLE void playFromList(int index) { _playFromList(index); }
    Q_INVOKABLE void retry() { _retry(); }
    // The sheets' answers.
    Q_INVOKABLE void pickAspect(int aspect);
    Q_INVOKABLE void pickSpeed(double rate);
    Q_INVOKABLE void sheetClosed();
    Q_INVOKABLE void subtitlesChanged() { _notify(); }
    // The subtitle sheet's home-network and internet sources: give gets
    // {name, data} or null.
    Q_INVOKABLE void subtitleFromNetwork(QQuickItem *context, const QJSValue &give);
    Q_INVOKABLE void subtitleFromOnline(QQuickItem *context, const QJSValue &give);
    // The internet search page for the playing file (the picker's source).
    QCoro::Task<std::optional<ExternalSubtitle>> subtitleFromOnlineFor(QPointer<QQuickItem> context)
    {
        return _subtitleFromOnline(context);
    }
    Q_INVOKABLE void hover(double x, double y);
    Q_INVOKABLE void hoverLeft() { _hoverAt.reset(); }
    Q_INVOKABLE void setOverBar(bool over);
    Q_INVOKABLE void wheel(double deltaY);
    Q_INVOKABLE void scrubStart(double ms);
    Q_INVOKABLE void scrubTo(double ms);
    Q_INVOKABLE void scrubEnd(double ms);
    Q_INVOKABLE void restartHideTimer() { _scheduleHide(); }
    // The page's back guard: false (the panel closes) while the panel is open.
    Q_INVOKABLE bool backRequested();
    // The page answers pinAgainRequested.
    Q_INVOKABLE void pinAgainAnswered(bool ok);
    // A page pushed over the player's page covers it (the page tells):
    // the file pauses, no next file starts and the up-next card waits
    // until it is uncovered; what the cover paused plays on then.
    Q_INVOKABLE void setCovered(bool covered);
    bool covered() const { return _covered; }
    // Lifecycle (tests call them; the listener calls them for the app).
    Q_INVOKABLE void appHidden() { _onHide(); }
    Q_INVOKABLE void appShown() { _onShow(); }
    Q_INVOKABLE void appResumed() { _onResume(); }

    // Tests hold the fire of the hide timer and the pause check.
    void fireHideTimer() { _hideFired(); }

Q_SIGNALS:
    void changed();
    void positionChanged();
    void previewChanged();
    void feedbackChanged();
    // The page takes its route away.
    void leaveRequested();
    void toastRequested(const QString &text, bool error);
    // Ask the adult PIN ("Enter the PIN for adult content.") and answer
    // pinAgainAnswered.
    void pinAgainRequested();
    // The page opens the shared player sheets with these.
    void optionsSheetRequested(const QVariantMap &args);
    void audioSheetRequested(QObject *player);
    void subtitleSheetRequested(QObject *player);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool _mounted() const { return _setUp && !_disposed && window(); }
    bool _gone() const { return !_mounted() || _closing; }
    void _notify() { emit changed(); }
    void _toast(const QString &english, const QString &turkish, bool error = false);

    // Start-up (networkplayer.cpp).
    QCoro::Task<> _firstOpen();
    // Opens url without the caller waiting; with restore, the external
    // subtitle comes back on the new player.
    static QCoro::Task<> _openDetached(QPointer<NetworkPlayerScreen> self, QString url, std::optional<double> start,
                                       bool restore);

    // Feeds and the end of a file (networkplayerfeeds.cpp).
    void _onPlayer();
    void _subscribe(MpvPlayer *player);
    QCoro::Task<> _awaitFirstFrame(QPointer<MpvPlayer> player);
    void _onState(MpvPlayer *player);
    void _onPosition(double seconds);
    void _onDuration();
    void _onPlaying(bool playing);
    void _armPauseCheck();
    void _onCompleted();
    void _onSleep();
    void _pushSession(bool force = false);
    void _syncArmed();

    // Lifecycle, PIN, picture-in-picture host, tear-down (networkplayerlife.cpp).
    void _onHide() {}
    void _onShow();
    void _onResume();
    void _onAdultLock();
    bool _asksPin() const;
    bool _holdsForPin() const;
    QCoro::Task<> _askPinAgain();
    void _pinSettled(bool ok);
    void _playOnShown();
    void _onPipChanged();
    void _stopForPipClose();
    void _onAvPip();
    void _rearmMpvPip();
    // After a resume or an early end of a relayed file: a relay bound anew
    // dropped the connection the player read through, so the file opens
    // again where it stood; otherwise a held early end shows the controls.
    QCoro::Task<> _checkRelay();

    // Controls, keys, pointer, seeking (networkplayerinput.cpp).
    void _showControls();
    void _scheduleHide();
    void _hideFired();
    void _toggleControls();
    bool _pointerOverBars(std::optional<QPointF> at = std::nullopt) const;
    void _togglePlay();
    void _seekBy(int seconds);
    void _seekTo(double ms);
    bool _scrubbing() const;
    QCoro::Task<> _runSeek(double seconds, SeekMode mode);
    SeekCoordinator *_seekCoordinator();
    void _beginPreview();
    void _updatePreview(qint64 ms);
    void _endPreview();
    bool _framePreview() const;
    void _ensureThumbs();
    void _setVolume(double volume);
    void _toggleMute();
    void _toggleFullscreen();
    void _cycleAspect();
    NetworkKeyContext _keyContext() const;

    // NetworkKeyActions (with the invokables of the same names above).
    void closePanel() override { _closeList(); }
    void openPanel() override { _openList(); }
    void seekBy(int seconds) override { _seekBy(seconds); }
    void showControls() override { _showControls(); }
    void nudgeVolume(int step) override { _setVolume(volume() + step); }
    void nextFile() override { _skipNext(); }
    void previousFile() override { _skipPrevious(); }
    void leaveFullscreen() override;
    void back() override { _closeNow(); }

    // Queue and up-next (networkplayerqueue.cpp).
    bool _hasList() const;
    bool _hasNext() const;
    void _skipNext();
    void _skipPrevious();
    void _restart();
    QCoro::Task<> _playFromList(int index, bool keepControls = false);
    QCoro::Task<> _playNext(bool keepControls = false);
    void _startNextUp(PlayQueue<QueuedFile> queue, bool early = false);
    void _nextUpTick();
    void _cancelNextUp(bool all = false);
    void _dismissNextUp();
    void _checkUpNext();
    QCoro::Task<> _readChaptersFor(QPointer<MpvPlayer> player, QString url);
    double _seekOrPosition() const;
    void _openList();
    void _closeList();
    QCoro::Task<> _resumeStopped();
    // The file again in the same player from `from` (else a fresh one), with
    // its subtitle back.
    QCoro::Task<> _reopenAt(std::optional<double> from);

    // Sheets, picture-in-picture, the error card (networkplayersheets.cpp).
    void _openAudio();
    void _openOptions();
    void _enterPip();
    void _armAutoPip(bool on);
    void _reshapeAutoPip();
    void _syncMpvPip();
    bool _mpvPipAuto(bool playing) const;
    PipWiring *_pipWiring();
    void _retry();

    // Subtitles (networkplayersubs.cpp).
    QCoro::Task<> _autoSubtitle();
    QCoro::Task<> _maybeFindOnline(QString title);
    QCoro::Task<std::optional<SubtitleQuery>> _subtitleQuery();
    QCoro::Task<> _restoreSubtitle();
    void _openSubtitles();
    QCoro::Task<std::optional<ExternalSubtitle>> _subtitleFromOnline(QPointer<QQuickItem> context);
    QCoro::Task<std::optional<ExternalSubtitle>> _subtitleFromNetwork(QPointer<QQuickItem> context);
    // Whether the title, the player and the screen are still those a wait began with.
    bool _still(const QString &title, const QPointer<MpvPlayer> &player) const;
    void _closeNow() { closeNow(); }

    QPointer<NetworkPlayerArgs> _args;
    QPointer<QObject> _route;
    bool _setUp = false;
    bool _disposed = false;

    std::unique_ptr<DualPlayer> dp;
    PlaybackTracker _tracker{MediaKind::local};
    bool _closing = false;
    QString _url;
    QString _title;
    std::optional<PlayQueue<QueuedFile>> _queue;
    std::optional<PlayQueue<QueuedFile>> _upNext;
    std::optional<PlayQueue<QueuedFile>> _pendingNext;
    int _countdown = 0;
    QTimer _countdownTimer;
    bool _preparing = false;
    int _generation = 0;
    std::optional<std::pair<QString, QString>> _prepared;
    UpNextSchedule _schedule;
    bool _early = false;
    std::optional<QString> _chaptersUrl;
    PipWiring *_pip = nullptr;
    std::optional<std::pair<QString, SubtitleQuery>> _queryCache;
    AvPipHandoff *_avPip = nullptr;
    QList<QMetaObject::Connection> _subs;
    QPointer<MpvPlayer> _subscribed;
    bool _controls = false;
    QTimer _hideTimer;
    bool _firstFrame = false;
    QTimer _pauseCheck;
    QPointer<MpvPlayer> _pauseFor;
    double _position = 0; // seconds
    double _duration = 0;
    bool _playing = true;
    bool _completedSeen = false;
    bool _relayChecking = false;
    bool _endHeld = false; // an early end waits for the relay check
    bool _reopening = false; // until the file reopened after a rebind plays
    std::optional<double> _seekAfterReopen;
    std::optional<double> _scrubAt; // ms
    std::unique_ptr<SeekCoordinator> _seeks;
    int _seeksRunning = 0;
    std::optional<double> _seekTarget;
    ScreenLifecycle *_life = nullptr;
    SubtitleSession *_subtitles = nullptr;
    QList<ExternalSubtitle> _extraSubtitles;
    AudioDelay *_audioDelay = nullptr;
    MpvSpeed _speed;
    VideoAspect _aspect = VideoAspect::fit;
    bool _locked = false;
    bool _sleepStopped = false;
    QMetaObject::Connection _sleepSub;
    QList<QMetaObject::Connection> _outsideSubs;
    bool _listOpen = false;
    bool _windowFullscreen = false;
    double _volumeBeforeMute = 100;
    bool _overBars = false;
    std::optional<QPointF> _hoverAt;
    std::optional<QPointF> _tapAt;
    bool _tapMouse = true;
    bool _previewing = false;
    std::optional<qint64> _previewAt;
    QByteArray _previewFrame;
    int _frameTick = 0;
    std::unique_ptr<SeekThumbnailer> _thumbs;
    QTimer _saveTimer;
    bool _askingPin = false;
    bool _pinWasPlaying = false;
    bool _pinAsked = false; // the dialog is up; pinAgainAnswered ends it
    bool _covered = false;
    bool _coverWasPlaying = false;
    bool _stopped = false;
    std::optional<std::chrono::milliseconds> _stopPosition;
    SeekAccumulator _seekSum;
    SkipFeedbackShow _feedback;
    QPointer<QWindow> _window;
};

} // namespace zelvo
