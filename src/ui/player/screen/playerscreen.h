#pragma once

#include "features/subtitles/subtitletypes.h"
#include "player/pip/avpiphandoff.h"
#include "player/platform/backgroundpolicy.h"
#include "player/mpv/mpvseek.h"
#include "player/slots/openplayback.h"
#include "player/picturefit.h"
#include "player/subtitles/subtitlematch.h"
#include "player/screens/vodtarget.h"
#include "ui/player/sheets/audiodelay.h"
#include "ui/player/sheets/guidesheetmodel.h"
#include "ui/player/screen/playerscreenstate.h"
#include "ui/player/controls/playertaplayer.h"
#include "ui/player/sheets/subtitlesession.h"

#include <QCoroTask>
#include <QJSValue>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class MpvPlayer;
class UserStore;
class AppLocalizations;

// The desktop player screen of one live channel (with the channels around
// it for zapping) or of one movie or episode. It owns one two-slot player
// for its whole life; the slots' pictures are drawn inside this item.
//
// The state record (PlayerScreenState) is shared by the screen's files: set-up and
// tear-down (playerscreen.cpp), the player feeds and live stalls
// (playerscreenfeeds.cpp), the end of a title and up-next
// (playerscreenupnext.cpp), the tap layer and the picture
// (playerscreentaps.cpp). Later concerns add their own files and fields.
// Every wait re-checks `_gone()`, the player it started with and, for
// channel work, `_channelGen`.
class PlayerScreen : public QQuickItem,
                     public OpenPlayback,
                     public AvPipHost,
                     public TapTarget,
                     private PlayerScreenState {
    Q_OBJECT
    // PlayerScreen.qml is the page; this is the item it holds.
    QML_NAMED_ELEMENT(PlayerScreenItem)
    // Known once the page gave the inputs, after the view was built.
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool controls READ controls NOTIFY changed)
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(bool noAccount READ noAccount NOTIFY changed)
    Q_PROPERTY(bool endedEarly READ endedEarly NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
    Q_PROPERTY(bool gaveUp READ gaveUp NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool nextUpShown READ nextUpShown NOTIFY changed)
    Q_PROPERTY(bool nextUpEarly READ nextUpEarly NOTIFY changed)
    Q_PROPERTY(int nextUpLeft READ nextUpLeft NOTIFY changed)
    // The card's content: title, second line (episodes only), picture.
    Q_PROPERTY(QVariantMap nextUpCard READ nextUpCard NOTIFY changed)
    // Where the subtitle overlay keeps its distance from the bottom: above
    // the control bar while it shows.
    Q_PROPERTY(int subtitleBottomOffset READ subtitleBottomOffset NOTIFY changed)
    // The shown channel's programme now and next ("Now: A  •  Next: B"),
    // empty without a now title.
    Q_PROPERTY(QString guideLine READ guideLine NOTIFY changed)
    // What a live screen is doing at the lower left: opening a channel,
    // reconnecting; empty otherwise.
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    // The error card over the video (empty map while nothing failed):
    // title, body, icon and the ordered actions {id, label, primary, autofocus}.
    Q_PROPERTY(QVariantMap errorCard READ errorCard NOTIFY changed)
    // "Switching to <label>…" while a quality switch runs; empty otherwise.
    Q_PROPERTY(QString switchingLine READ switchingLine NOTIFY changed)
    // Whether the title is an episode with neighbours to step to.
    Q_PROPERTY(bool hasEpisodeSpot READ hasEpisodeSpot NOTIFY changed)
    // The controls (playercontrols.cpp): volume 0..100, the window's own
    // full-screen state, the side panel, the next aspect's name.
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(bool windowFullscreen READ windowFullscreen NOTIFY changed)
    Q_PROPERTY(bool listOpen READ listOpen NOTIFY changed)
    Q_PROPERTY(int listOpens READ listOpens NOTIFY changed)
    Q_PROPERTY(zelvo::PlayerSideList *sideListView READ sideList NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(QString nextAspectName READ nextAspectName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY changed)
    Q_PROPERTY(bool zapAvailable READ zapAvailable NOTIFY changed)
    // The playing variant's quality label; empty with fewer than two variants.
    Q_PROPERTY(QString qualityLabel READ qualityChipLabel NOTIFY changed)
    Q_PROPERTY(bool subtitlesOffered READ subtitlesOffered NOTIFY changed)
    Q_PROPERTY(bool lastEpisode READ lastEpisode NOTIFY changed)
    // The error card is due (no account, a failed title, a live stream given up).
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(int singleSkipSeconds READ singleSkipSeconds NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY positionChanged)
    Q_PROPERTY(QString nextAspectIcon READ nextAspectIcon NOTIFY changed)
    // The seek bar (playerseekbar.cpp), in ms: the shown position follows
    // a drag while it lasts; the bubble and the skip feedback.
    Q_PROPERTY(double seekPosition READ seekPosition NOTIFY positionChanged)
    Q_PROPERTY(double seekDuration READ seekDuration NOTIFY positionChanged)
    Q_PROPERTY(bool previewOn READ previewOn NOTIFY previewChanged)
    Q_PROPERTY(double previewAt READ previewAt NOTIFY previewChanged)
    Q_PROPERTY(QString previewImage READ previewImage NOTIFY previewChanged)
    Q_PROPERTY(int previewTick READ previewTick NOTIFY previewChanged)
    // "small", "medium" or "large".
    Q_PROPERTY(QString previewSize READ previewSize NOTIFY changed)
    Q_PROPERTY(QVariantMap feedback READ feedback NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackVisible READ feedbackVisible NOTIFY feedbackChanged)
    // The sheets' objects: the screen's subtitle file and delay, its audio delay.
    Q_PROPERTY(zelvo::SubtitleSession *subtitleSession READ subtitleSession CONSTANT)
    Q_PROPERTY(zelvo::AudioDelay *audioDelay READ audioDelay CONSTANT)
    // The adult PIN is being asked again: nothing of the item plays behind it.
    Q_PROPERTY(bool askingPin READ askingPin NOTIFY changed)
public:
    using PlayerFactory = std::function<std::unique_ptr<DualPlayer>(bool live, bool singleConnection)>;
    using ChapterReader = std::function<QCoro::Task<QList<MediaChapter>>(QPointer<MpvPlayer> player)>;
    using SeekEngine = std::function<QCoro::Task<>(QPointer<MpvPlayer> player, double seconds, SeekMode mode)>;

    // Replaceable hooks (tests); the defaults are the DualPlayer
    // constructor, the monotonic clock, readMpvChapters and mpvSeek.
    static PlayerFactory newPlayer;
    static std::function<qint64()> clock;
    static ChapterReader readChapters;
    static SeekEngine seekEngine;
    // Whether the platform's accessible navigation is on (then the controls
    // start shown and never hide).
    static std::function<bool()> accessibleNavigation;

    static constexpr int kNextUpSeconds = 10;
    static constexpr int kReconnectAttempts = 5;
    static constexpr int kReconnectStepMs = 500;
    // How long the remembered quality may take to draw before the base
    // variant opens instead (sequential), and how long the base variant
    // may take before the upgrade to it is given up.
    static constexpr int kPreferredFirstMs = 12000;
    static constexpr int kUpgradeMs = 15000;
    // A stream stopped while hidden is released after this long.
    static constexpr int kIdleReleaseMs = 600000;
    // An on-demand open that shows no picture this long counts as failed
    // (a server that accepts and never sends keeps libmpv waiting).
    static constexpr int kVodFirstFrameMs = 20000;

    explicit PlayerScreen(QQuickItem *parent = nullptr);
    ~PlayerScreen() override;

    // The inputs, given before setUp: exactly one of channel and vod.
    void setInputs(ChannelPtr channel, QList<ChannelPtr> list, std::optional<VodTarget> vod,
                   std::optional<PlayerHandoff> handoff = std::nullopt);
    // Runs the set-up; the first start follows the next drawn frame.
    void setUp();
    // Tear-down; the destructor runs it when nobody did.
    void dispose();

    // OpenPlayback.
    QObject *playbackRoute() const override { return _route; }
    void setRoute(QObject *route) { _route = route; }
    bool closeNow(bool handOverDownloads = false) override;
    bool playsAdult() const override { return false; }
    void pauseForGate() override;

    bool live() const { return _live; }
    bool controls() const { return _controls; }
    bool started() const { return _started; }
    bool noAccount() const { return _noAccount; }
    bool endedEarly() const { return _endedEarly; }
    bool reconnecting() const { return _reconnecting; }
    bool gaveUp() const { return _gaveUp; }
    bool locked() const { return _locked; }
    bool nextUpShown() const { return _nextUp.has_value(); }
    bool nextUpEarly() const { return _nextUpEarly; }
    int nextUpLeft() const { return _nextUpLeft; }
    QVariantMap nextUpCard() const;
    int subtitleBottomOffset() const { return (!_controls || _locked) ? 24 : 96; }
    DualPlayer *player() const { return dp.get(); }
    // The channel the screen shows.
    ChannelPtr channel() const { return _channel; }
    ChannelPtr pendingChannel() const { return _pendingChannel; }
    int variant() const { return _variant; }
    QString guideLine() const;
    QString statusLine() const;
    QVariantMap errorCard() const;
    QString switchingLine() const;
    bool hasEpisodeSpot() const { return _episodeSpot().has_value(); }
    // Whether an on-demand title counts as failed (the card shows).
    bool vodFailed() const;
    // Where Try again restarts an on-demand target.
    std::chrono::milliseconds retryStart(const VodTarget &target) const;
    // Try again.
    void retry();
    bool openFailed() const { return _openFailed; }
    const QString &vodUrl() const { return _vodUrl; }
    // A guide title as the provider sends it: Base64 of UTF-8, or the text
    // unchanged when it is not.
    static QString guideTitle(const QString &raw);
    const std::optional<VodTarget> &vod() const { return _vod; }
    const std::optional<VodTarget> &nextUp() const { return _nextUp; }
    bool heldDownloads() const { return _hold && _hold->held(); }
    bool single() const { return _single; }
    int reconnectAttempts() const { return _reconnectAttempt; }
    // The stream was stopped or released (the play action resumes it).
    bool stopped() const { return _stopped; }
    bool resuming() const { return _resuming; }
    bool leaving() const { return _leaving; }

    // The card's buttons and the taps (QML and tests call them).
    Q_INVOKABLE void playNextNow() { _playNext(); }
    Q_INVOKABLE void cancelNextUp() { _dismissNextUp(); }
    Q_INVOKABLE void togglePlay() { _playPause(); }
    // The channel buttons and keys: +1 the next channel, -1 the previous.
    Q_INVOKABLE void zap(int step) { _zap(step); }
    // The episode buttons and keys: -1 the previous (or this one's start), +1 the next.
    Q_INVOKABLE void goEpisode(int direction) { _goEpisode(direction, _controls); }
    // The error card's actions that the screen runs itself: "retry" and
    // "otherSource"; the page handles "editAccount" and "back".
    Q_INVOKABLE void errorAction(const QString &id);
    // The quality chip: asks the page for the quality sheet (qualitySheetRequested).
    Q_INVOKABLE void pickQuality() { _pickQuality(); }
    // The quality sheet's rows {title, subtitle, marked} and title, and its answer
    // (index -1: closed without a pick).
    Q_INVOKABLE QVariantList qualityRows() const;
    Q_INVOKABLE QString qualityTitle() const;
    Q_INVOKABLE void qualityPicked(int index);
    // The same in a given language.
    static QVariantList qualityRowsOf(const Channel &channel, int marked, const AppLocalizations &l);
    static QString qualityTitleOf(const Channel &channel, const AppLocalizations &l);
    // The sheets the control bar opens (playerscreensheets.cpp). Each does
    // nothing without an active player (the guide: without a channel of
    // the open account) and asks the page through a signal below; the page
    // calls sheetClosed when the sheet has gone.
    Q_INVOKABLE void openOptions();
    Q_INVOKABLE void openAudio();
    Q_INVOKABLE void openSubtitles();
    Q_INVOKABLE void openStreamInfo();
    Q_INVOKABLE void openGuide();
    Q_INVOKABLE void sheetClosed();
    // The options sheet's handlers (aspect: a VideoAspect value).
    Q_INVOKABLE void pickAspect(int aspect);
    Q_INVOKABLE void pickSpeed(double rate);
    // The subtitle sheet changed what the screen draws.
    Q_INVOKABLE void subtitlesChanged() { _notify(); }
    // The subtitle sheet's home-network and internet sources (on-demand
    // screens only): give({name, data}) with a subtitle, or give(null).
    Q_INVOKABLE void subtitleFromNetwork(QQuickItem *context, const QJSValue &give);
    Q_INVOKABLE void subtitleFromOnline(QQuickItem *context, const QJSValue &give);
    // What the home-network picker looks for: "<series> S01E04", the
    // title's name, or the channel's.
    QString networkSubtitleTitle() const;
    SubtitleSession *subtitleSession() const { return _subs; }
    AudioDelay *audioDelay() const { return _audioDelay; }
    OnlineSubsFinder *onlineSubs() const { return _finder; }
    PipWiring *pipWiring() const { return _pip; }
    GuideSheetModel *guide() const { return _guide; }
    // The subtitle sources that later parts install (tests install fakes):
    // the home-network picker and the internet search screen; none answers
    // nothing.
    using NetworkPicker = std::function<QCoro::Task<std::optional<ExternalSubtitle>>(QPointer<QQuickItem> context,
                                                                                     QString title)>;
    using OnlineScreen = std::function<QCoro::Task<std::optional<FetchedSubtitle>>(QPointer<QQuickItem> context,
                                                                                   SubtitleQuery query)>;
    static NetworkPicker networkSubtitlePicker;
    static OnlineScreen onlineSubtitlesScreen;

    // The application's lifecycle (playerscreenlifecycle.cpp). The screen
    // follows the application's state and its window itself; tests call
    // these directly.
    Q_INVOKABLE void appHidden();
    Q_INVOKABLE void appShown();
    Q_INVOKABLE void appResumed();
    // The answer to pinAgainRequested.
    Q_INVOKABLE void pinAgainAnswered(bool given);
    bool askingPin() const { return _askingPin; }
    bool inBackground() const { return _inBackground; }
    // The background's sub-states: the player kept running while hidden
    // (audio only, or held for the screen's own picture-in-picture), a
    // live stream to reopen on show, the release of a stream left paused,
    // the wait for the picture after the video was switched on again.
    bool keptAlive() const { return _keptAlive; }
    bool mpvHeld() const { return _mpvHeld; }
    bool reopenOnShow() const { return _reopenOnShow; }
    bool idleReleasePending() const { return _idleTimer.isActive(); }
    bool videoReturning() const { return _videoReturn; }
    // The picture-in-picture window of the screen's own player may take
    // pipGraceStep to open, once more while its session is still starting;
    // the picture may take videoReturnLimit to come back; a closed window
    // counts as closed after pipCloseWait. Tests shorten them.
    static std::chrono::milliseconds pipGraceStep;
    static std::chrono::milliseconds videoReturnLimit;
    static std::chrono::milliseconds pipCloseWait;

    // The hand-off to the platform's own player and what it asks of the
    // screen.
    AvPipHandoff *avPip() const { return _avPip; }
    std::optional<QString> pipResumeUrl() const override;
    bool pipSingleConnection() const override;
    std::optional<QString> pipHlsTrial() const override;
    void pipReturned() override;
    void pipStopped(std::optional<std::chrono::milliseconds> position, bool failed) override;
    // The item is guarded by the adult lock; or that, or the launch gate is up.
    bool asksPin() const;
    bool holdsForPin() const;
    // Where the screen's route lies: leaving takes it out with the routes
    // above it, keeping other player screens' routes.
    void setNavigator(RouteStack *navigator) { _navigator = navigator; }
    // The answer to pinRequested.
    Q_INVOKABLE void pinAnswered(bool given);
    // The tap layer reports a finished single tap and a double tap; mouse
    // tells a mouse from a finger or a pen.
    void onTap(bool mouse, QPointF at) override;
    void onDoubleTap(bool mouse, QPointF at) override;
    Q_INVOKABLE void setAspect(zelvo::VideoAspect aspect);
    // The hold-to-unlock of the touch lock completed.
    Q_INVOKABLE void unlock();
    // The page's pop guard: false (and the side list closes) while the
    // side list is open.
    Q_INVOKABLE bool backRequested();
    VideoAspect aspect() const { return _aspect; }
    bool fullscreen() const { return _madeFullscreen; }

    // The side list (playerscreenpick.cpp): opened fresh each time; its
    // picks reach `_onPick` only while it is open.
    PlayerSideList *openSideList();
    void closeSideList();
    PlayerSideList *sideList() const { return _sideList.get(); }
    // What the screen asked to be replaced by (another player screen).
    using Replacement = PlayerReplacement;
    const std::optional<Replacement> &replacement() const { return _replacement; }
    Q_SIGNAL void replaceRequested();

    // Reported once per attempt of a reconnect round (tests, the status chip).
    Q_SIGNAL void reconnectAttempted(int attempt);
    Q_SIGNAL void changed();
    // Fired when the screen wants its route taken away.
    Q_SIGNAL void leaveRequested();
    Q_SIGNAL void toastRequested(const QString &text);
    Q_SIGNAL void errorToastRequested(const QString &text);
    // A zap reached a channel the adult lock guards: ask the PIN for it.
    Q_SIGNAL void pinRequested(const QString &itemKey);
    // The page opens a sheet: options (args: aspect, speed or none,
    // endOfTitle, player), audio, subtitles (onDemand: the file, network
    // and internet rows), stream information, the guide over its model.
    Q_SIGNAL void optionsSheetRequested(const QVariantMap &args);
    Q_SIGNAL void audioSheetRequested(QObject *player);
    Q_SIGNAL void subtitleSheetRequested(QObject *player, bool onDemand);
    Q_SIGNAL void streamInfoSheetRequested(QObject *player);
    Q_SIGNAL void guideSheetRequested(zelvo::GuideSheetModel *model);
    // The adult lock closed over the item: ask the PIN (pinAgainAnswered).
    Q_SIGNAL void pinAgainRequested();
    // The page opens the quality sheet and answers with qualityPicked.
    Q_SIGNAL void qualitySheetRequested();

    // Controls (playercontrols.cpp).
    static std::function<void(QWindow *, bool)> applyFullscreen;
    double volume() const;
    bool windowFullscreen() const;
    bool listOpen() const { return _sideList != nullptr; }
    int listOpens() const { return _listOpens; }
    bool paused() const;
    QString nextAspectName() const;
    QString title() const;
    static QString aspectNote(VideoAspect aspect);
    bool hasPlayer() const { return _activePlayer() != nullptr; }
    bool zapAvailable() const { return _live && _channels.size() >= 2 && !_noAccount; }
    QString qualityChipLabel() const;
    bool subtitlesOffered() const;
    bool lastEpisode() const;
    bool failed() const;
    double speed() const;
    int singleSkipSeconds() const;
    bool playing() const;
    QString nextAspectIcon() const;
    Q_INVOKABLE void restartHideTimer() { _scheduleHide(); }
    // The multiview button; the multiview hand-over answers it.
    Q_SIGNAL void multiviewRequested();
    // The page's answer to it (playerscreenmultiview.cpp): hands the screen
    // over and gives the multiview page's {initial, handoff}; empty when
    // the screen is gone or already handed over.
    Q_INVOKABLE QVariantMap openMultiview();
    Q_INVOKABLE void setVolume(double volume) { _setVolume(volume); }
    Q_INVOKABLE void toggleMute() { _toggleMute(); }
    Q_INVOKABLE void cycleAspect() { _cycleAspect(); }
    Q_INVOKABLE void toggleFullscreen() { _toggleFullscreen(); }
    Q_INVOKABLE void openList();
    Q_INVOKABLE void closeList() { closeSideList(); }
    // The pointer over the screen (absent: it left) and over a bar.
    Q_INVOKABLE void hover(double x, double y);
    Q_INVOKABLE void hoverLeft() { _hoverAt.reset(); }
    Q_INVOKABLE void setOverBar(bool over);
    // The keyboard focus entered a control of the controls layer or left
    // them; the controls stay while a control has it.
    Q_INVOKABLE void setControlFocus(bool focused);
    Q_INVOKABLE void showControls() { _showControls(); }
    Q_INVOKABLE void wheel(double deltaY);
    // Escape or back that the page's pop guard declined.
    Q_INVOKABLE void popDeclined();
    // Whether a back request may leave the screen now.
    Q_INVOKABLE bool canLeave() const;
    // A key the page passes on from a view inside it (the side list):
    // whether the key map handled it.
    Q_INVOKABLE bool key(int key, int modifiers, bool repeat);

    // Seeking (playerseekbar.cpp).
    double seekPosition() const;
    double seekDuration() const;
    bool previewOn() const { return _previewOn; }
    double previewAt() const { return _previewAt.value_or(-1); }
    QString previewImage() const;
    int previewTick() const { return _previewTick; }
    QString previewSize() const;
    QVariantMap feedback() const;
    bool feedbackVisible() const { return _feedback.visible(); }
    Q_INVOKABLE void scrubStart(double ms);
    Q_INVOKABLE void scrubTo(double ms);
    Q_INVOKABLE void scrubEnd(double ms);
    Q_INVOKABLE void skip(int seconds) { _seekBy(seconds); }
    bool scrubbing() const { return _scrubbing(); }
    SeekCoordinator *seeks();
    // The thumbnail engine of the scrub previews (tests count its grabs).
    static std::function<std::shared_ptr<SeekThumbEngine>()> thumbEngine;
    Q_SIGNAL void positionChanged();
    Q_SIGNAL void previewChanged();
    Q_SIGNAL void feedbackChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Set-up and life (playerscreen.cpp).
    QCoro::Task<> _firstStart();
    void _startFirst();
    void _takeOverHeldDownloads();
    bool _gone() const { return _disposed || _leaving; }
    bool _local() const;
    void _onAppState();
    void _onSettingsChanged();
    void _onSleep();
    void _leaveNow();
    void _notify() { emit changed(); }
    void _scheduleHide();
    void _showControls();
    void _toggleFullscreen();
    void _playPause();
    void _saveProgress();
    std::optional<QString> _liveUrl(int variant) const;
    std::optional<QString> _streamUrl(const VodTarget &target) const;
    std::optional<QString> _localPath(const VodTarget &target) const;

    // On-demand titles: start, progress, episodes, failure (playerscreenvod.cpp).
    UserStore *u() const;
    void _startVod(VodTarget target, bool keepControls = false);
    QCoro::Task<> _openVod(QString url, std::optional<double> start, bool local, int gen);
    void _onVodOpenTimeout();
    void _failVodOpen();
    void _book(const VodTarget &target, qint64 positionMs, qint64 durationMs);
    void _bookWatched();
    void _recordVodRecent();
    bool _slotPlaysTitle() const;
    std::chrono::milliseconds _resumeFor(const VodTarget &target) const;
    std::optional<std::pair<QList<Episode>, int>> _episodeSpot() const;
    void _goEpisode(int direction, bool keepControls);
    void _cancelNextUp();

    // Quality variants of a live channel (playerscreenerror.cpp).
    void _pickQuality();
    QCoro::Task<> _applyQuality(int index);

    // Live channels: variants, switching and zapping (playerscreenlive.cpp).
    void _startChannel(ChannelPtr channel, bool initial, bool keepControls = false);
    QCoro::Task<> _runChannel(ChannelPtr channel, bool initial, QString base);
    QCoro::Task<> _recordWhenDrawn(int gen);
    QCoro::Task<> _openAfresh(QString url);
    QCoro::Task<> _loadEpg(ChannelPtr channel, int gen);
    QCoro::Task<bool> _frameWithin(int limitMs, int gen);
    std::optional<QString> _variantUrl(const ChannelPtr &channel, int variant) const;
    bool _sequential() const;
    void _openQuietly(bool keepControls);
    void _onChannelShown(ChannelPtr channel, bool record);
    void _recordRecent(const ChannelPtr &channel);
    void _zap(int step);
    void _zapAsking(ChannelPtr target, int step);

    // Player feeds and live stalls (playerscreenfeeds.cpp).
    void _onPlayer();
    void _attach(MpvPlayer *player);
    QCoro::Task<> _awaitFirstFrame(PlayerSlot *slot);
    void _onState(MpvPlayer *player);
    void _onPlaying(bool playing);
    void _onPosition(double position);
    QCoro::Task<> _checkStall(QPointer<MpvPlayer> player);
    bool _mayReconnect() const;
    QCoro::Task<> _reconnectLive(bool userRequested);
    void _recovered();
    void _startWatchdog();
    void _watchdogTick();
    void _restartLive();
    MpvPlayer *_activePlayer() const;

    // The watchdog, the reconnect loop, stopping and resuming
    // (playerscreenwatch.cpp; with _mayReconnect, _reconnectLive,
    // _recovered, _startWatchdog and _watchdogTick above).
    QCoro::Task<bool> _attemptReconnect(QString url);
    void _afterSwitch();
    void _stopUnattended();
    void _scheduleIdleRelease();
    void _idleFired();
    void _release();
    QCoro::Task<> _resumeStopped();
    std::optional<double> _resumePoint() const;

    // End of a title and up-next (playerscreenupnext.cpp).
    void _checkUpNext(std::optional<double> position);
    std::optional<VodTarget> _nextAfter(const VodTarget &target) const;
    bool _canPlay(const VodQueueItem &queued) const;
    QCoro::Task<> _readChapters(QPointer<MpvPlayer> player, QString url);
    void _startNextUp(VodTarget target, bool early = false);
    void _nextUpTick();
    void _onCompleted();
    void _withdrawNextUp();
    void _dismissNextUp();
    void _playNext();
    bool _scrubbing() const;

    // Sheets, guide, internet subtitles, picture-in-picture (playerscreensheets.cpp).
    void _setUpSheets();
    bool _sheetsBlocked() const;
    void _maybeFindOnline(const PlayerTracks &tracks);
    void _followTarget();
    static QCoro::Task<> _showGuide(QPointer<PlayerScreen> self);
    static QCoro::Task<> _fromNetwork(QPointer<PlayerScreen> self, QPointer<QQuickItem> context, QJSValue give);
    static QCoro::Task<> _fromOnline(QPointer<PlayerScreen> self, QPointer<QQuickItem> context, QJSValue give);

    // The lifecycle and the PIN asked again (playerscreenlifecycle.cpp).
    void _setUpLifecycle();
    void _onAdultLock();
    void _askPinAgain(bool reopen = false, std::function<void()> then = {});
    static QCoro::Task<> _pinAfterGate(QPointer<PlayerScreen> self);
    void _enterBackground();
    void _stopForPipClose();
    void _onPipChanged();
    void _onBackgroundPlaying(bool playing);
    bool _backgroundAudio() const;
    void _applyHide(HideAction action);
    void _keepAudioOnly();
    void _holdForMpvPip();
    void _onPipGrace();
    void _leaveMpvPipHold();
    void _startVideoReturn();
    void _endVideoReturn();
    void _playOnShown(std::optional<VodTarget> next, bool reopen);
    void _rearmMpvPip();
    void _finishLeave();

    // Tracks (playerscreentracks.cpp).
    void _onTracks(const QVariantList &trackList);

    // The freeze frame over the video (playerscreenstill.cpp).
    void _setUpStill();
    void _syncStill();

    // Side-list picks (playerscreenpick.cpp).
    void _onPick(PlayerPick pick);
    void _replaceWith(Replacement replacement);
    // What every hand-over does to this screen; the hand-over record.
    PlayerHandoff _handOver();

    // Taps and the picture (playerscreentaps.cpp).
    bool _pointerOverBars(QPointF at) const;
    void _toggleControls();
    void _seekBy(int seconds);
    QCoro::Task<> _runSeek(double position, SeekMode mode);

    // Controls and keys (playercontrols.cpp, playerscreenkeys.cpp).
    void _setVolume(double volume);
    void _toggleMute();
    void _nudgeVolume(double step);
    void _cycleAspect();
    void _hideFired();
    bool _atEnd(MpvPlayer *player) const;
    QCoro::Task<> _replay(QPointer<MpvPlayer> player);
    QCoro::Task<> _holdPresses();
    void _leaveFullscreen();
    bool _onKey(int key, Qt::KeyboardModifiers modifiers, bool repeat);

    // Seeking (playerseekbar.cpp).
    void _ensureThumbs();
    void _beginPreview();
    void _updatePreview(double ms);
    void _endPreview();
    bool _framePreview() const;
    QCoro::Task<> _scrubSeek(double ms);
};

} // namespace zelvo
