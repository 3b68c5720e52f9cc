#pragma once

#include "player/mpvseek.h"
#include "player/openplayback.h"
#include "player/picturefit.h"
#include "ui/player/playerscreenstate.h"
#include "ui/player/vodtarget.h"

#include <QCoroTask>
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
class PlayerScreen : public QQuickItem, public OpenPlayback, private PlayerScreenState {
    Q_OBJECT
    // PlayerScreen.qml is the page; this is the item it holds.
    QML_NAMED_ELEMENT(PlayerScreenItem)
    Q_PROPERTY(bool live READ live CONSTANT)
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
    // A guide title as the provider sends it: Base64 of UTF-8, or the text
    // unchanged when it is not.
    static QString guideTitle(const QString &raw);
    const std::optional<VodTarget> &vod() const { return _vod; }
    const std::optional<VodTarget> &nextUp() const { return _nextUp; }
    bool heldDownloads() const { return _hold && _hold->held(); }
    bool single() const { return _single; }
    int reconnectAttempts() const { return _reconnectAttempt; }
    bool leaving() const { return _leaving; }

    // The card's buttons and the taps (QML and tests call them).
    Q_INVOKABLE void playNextNow() { _playNext(); }
    Q_INVOKABLE void cancelNextUp() { _dismissNextUp(); }
    Q_INVOKABLE void togglePlay() { _playPause(); }
    // The channel buttons and keys: +1 the next channel, -1 the previous.
    Q_INVOKABLE void zap(int step) { _zap(step); }
    // The answer to pinRequested.
    Q_INVOKABLE void pinAnswered(bool given);
    // The tap layer reports a finished single tap and a double tap; mouse
    // tells a mouse from a finger or a pen.
    void onTap(bool mouse, QPointF at);
    void onDoubleTap(bool mouse, QPointF at);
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

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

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
    void _startVod(VodTarget target);
    QCoro::Task<> _openVod(QString url, std::optional<double> start, bool local, int gen);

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
    bool _scrubbing() const { return _seeksRunning > 0; }

    // Tracks (playerscreentracks.cpp).
    void _onTracks(const QVariantList &trackList);

    // Side-list picks (playerscreenpick.cpp).
    void _onPick(PlayerPick pick);
    void _replaceWith(Replacement replacement);

    // Taps and the picture (playerscreentaps.cpp).
    bool _pointerOverBars(QPointF at) const;
    void _toggleControls();
    void _seekBy(int seconds);
    QCoro::Task<> _runSeek(double position, SeekMode mode);
};

} // namespace zelvo
