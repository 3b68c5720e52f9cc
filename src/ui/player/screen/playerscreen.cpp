/*
 * Runs a player screen from its inputs to its end. setInputs stores what to play, setUp builds the
 * player and the subscriptions, and the first drawn frame leads through _firstStart to the live or
 * on-demand start. There are two ways out: _leaveNow stops playback and asks the page to go, while
 * dispose takes everything apart and also runs from the destructor. Waiting callbacks hold a
 * QPointer and test _gone(), since the screen may have left or been deleted by the time they run.
 */
#include "ui/player/screen/playerscreen.h"

#include "core/monotonic.h"
#include "core/textfold.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/downloads/downloadservice.h"
#include "player/slots/openplaybacks.h"
#include "player/playererror.h"
#include "player/platform/playermediasession.h"
#include "player/screens/routesettled.h"
#include "player/sleeptimer.h"
#include "player/streaminfo.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/player/screen/pipwiring.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace zelvo {

// The player, clock, chapter reader, seek engine and accessibility check are replaceable functions
// shared by all screens. A replacement for the player has to be in place before setUp, which calls
// this factory.
PlayerScreen::PlayerFactory PlayerScreen::newPlayer = [](bool live, bool single) {
    return std::make_unique<DualPlayer>(live, single);
};
std::function<qint64()> PlayerScreen::clock = &monotonicMs;
PlayerScreen::ChapterReader PlayerScreen::readChapters = &readMpvChapters;
PlayerScreen::SeekEngine PlayerScreen::seekEngine = &mpvSeek;
std::function<bool()> PlayerScreen::accessibleNavigation = [] { return false; };

namespace {

// No open profile is a value of its own, so closing the profile compares as a change just as
// switching it does.
std::optional<QString> openProfileId()
{
    const std::optional<Profile> &profile = AppState::instance().profile();
    return profile ? std::optional<QString>(profile->id()) : std::nullopt;
}

} // namespace

PlayerScreen::PlayerScreen(QQuickItem *parent) : QQuickItem(parent)
{
    // The item draws nothing itself; it serves as the surface for the player's video items.
    setFlag(ItemHasContents, false);
    _pauseTimer.setSingleShot(true);
    _pauseTimer.setInterval(300);
    _hideTimer.setSingleShot(true);
    _watchdog.setInterval(2000);
    _nextUpTimer.setInterval(1000);
    // An open title's progress is stored every 5 s.
    _progressTimer.setInterval(5000);
    connect(&_progressTimer, &QTimer::timeout, this, &PlayerScreen::_saveProgress);
    _vodOpenTimer.setSingleShot(true);
    _vodOpenTimer.setInterval(kVodFirstFrameMs);
    connect(&_vodOpenTimer, &QTimer::timeout, this, &PlayerScreen::_onVodOpenTimeout);
    connect(&_hideTimer, &ClockTimer::timeout, this, &PlayerScreen::_hideFired);
    _feedback.onChange([this] { return !_gone(); }, [this] { emit feedbackChanged(); });
    connect(&_watchdog, &QTimer::timeout, this, &PlayerScreen::_watchdogTick);
    connect(&_nextUpTimer, &QTimer::timeout, this, &PlayerScreen::_nextUpTick);
    connect(&_pauseTimer, &QTimer::timeout, this, [this] {
        MpvPlayer *player = _activePlayer();
        // The state may have changed while the timer ran, so everything is tested again. If the
        // attached player is still paused mid-title, the controls come up and stay, as the hide
        // timer is stopped.
        if (_gone() || !player || player != _attached || player->playing() || player->completed() || !_started
            || _inBackground || dp->switching())
            return;
        _hideTimer.stop();
        _controls = true;
        _notify();
    });
}

PlayerScreen::~PlayerScreen()
{
    dispose();
}

void PlayerScreen::setInputs(ChannelPtr channel, QList<ChannelPtr> list, std::optional<VodTarget> vod,
                             std::optional<PlayerHandoff> handoff)
{
    // Kept apart from _channel, _channels and _vod, which setUp fills from these, so the inputs
    // must be given before it.
    _inChannel = std::move(channel);
    _inList = std::move(list);
    _inVod = std::move(vod);
    _handoff = handoff;
    // A channel makes the screen live, even if a title is given too.
    _live = _inChannel != nullptr;
    _notify();
}

void PlayerScreen::setUp()
{
    // Runs once, and not at all after a disposal.
    if (_setUp || _disposed)
        return;
    _setUp = true;
    AppState &state = AppState::instance();
    // Remembered so that _onAppState and _liveUrl can tell when another profile has been opened.
    _profileId = openProfileId();
    OpenPlaybacks::add(this);
    _outsideSubs << connect(&state, &AppState::changed, this, &PlayerScreen::_onAppState);
    // The error card follows the account information.
    _outsideSubs << connect(&state, &AppState::accountInfoChanged, this, &PlayerScreen::_notify);
    // A field's focus goes (and the on-screen keyboard with it); the root's
    // stays, or the window would have nowhere to send keys.
    if (QQuickWindow *shown = window(); shown && shown->activeFocusItem()
                                        && shown->activeFocusItem() != shown->contentItem())
        shown->activeFocusItem()->setFocus(false);
    if (QInputMethod *input = QGuiApplication::inputMethod())
        input->hide();
    // The keys are the screen's from the start, whether the page was opened
    // with the keyboard or with the mouse.
    forceActiveFocus(Qt::OtherFocusReason);

    _single = isSingleConnection(state.accountInfo());
    dp = newPlayer(_live, _single);
    dp->setSurface(this);
    connect(dp.get(), &DualPlayer::changed, this, &PlayerScreen::_onPlayer);
    _setUpStill();
    if (state.hasSettings())
        dp->setVolume(state.settings().playerVolume());

    _channel = _inChannel;
    _channels = _inList;
    _vod = _inVod;
    _hold = std::make_unique<DownloadHold>(DownloadService::instance());
    // A replaced screen may already hold the downloads back; the hand-over tells the new hold so.
    _hold->atSetUp(_single, _local(), _handoff && _handoff->downloadsHeld);
    // The duty to end fullscreen passes to this screen, since the replaced one skips it in
    // dispose.
    _madeFullscreen = _handoff && _handoff->fullscreen;
    _controls = accessibleNavigation();
    _stall.hold(clock());

    // The first start waits for a drawn frame, so that the player's video
    // item is created in a window that renders.
    QPointer<PlayerScreen> self(this);
    auto first = [self] {
        if (self && !self->_gone())
            self->_firstStart();
    };
    if (QQuickWindow *shown = window()) {
        connect(shown, &QQuickWindow::frameSwapped, this, first, Qt::SingleShotConnection);
        // An idle window may draw no frame by itself, and the start would then wait for one.
        // Without a window the next turn of the event loop takes its place.
        shown->update();
    } else {
        QTimer::singleShot(0, this, first);
    }
    _scheduleHide();
    if (state.hasSettings())
        _outsideSubs << connect(&state.settings(), &SettingsStore::changed, this,
                                &PlayerScreen::_onSettingsChanged);
    _outsideSubs << connect(&SleepTimer::instance(), &SleepTimer::fired, this, &PlayerScreen::_onSleep);
    _setUpSheets();
    _setUpLifecycle();
}

bool PlayerScreen::_local() const
{
    // Reads the input rather than _vod, so the answer is right before setUp has copied it.
    return _inVod && _localPath(*_inVod).has_value();
}

QCoro::Task<> PlayerScreen::_firstStart()
{
    QPointer<PlayerScreen> self(this);
    if (!_handoff) {
        // Other playbacks are closed before this one starts. The wait may outlast the screen,
        // hence the test that follows. True means that a closed screen left its held downloads to
        // this one.
        const bool handedOver = co_await OpenPlaybacks::closeOthers(this);
        if (!self || _gone())
            co_return;
        if (handedOver)
            _takeOverHeldDownloads();
        _startFirst();
        co_return;
    }
    // A screen that replaced another starts once its page has come in.
    whenRouteSettled(this, [self] {
        if (self && !self->_gone())
            self->_startFirst();
    });
}

void PlayerScreen::_startFirst()
{
    // Something has been started already, or the screen has left: _leaveNow raises the count too.
    // The first start must not override either.
    if (_channelGen > 0 || !_vodUrl.isEmpty())
        return;
    if (_inChannel)
        _startChannel(_inChannel, true);
    else if (_inVod)
        _startVod(*_inVod);
}

void PlayerScreen::_takeOverHeldDownloads()
{
    _hold->takeOver(_single, _isLocal || _local());
}

bool PlayerScreen::closeNow(bool handOverDownloads)
{
    // The hand-over comes before the leave, which may end in a disposal that releases the hold.
    // The result sits in a local variable because the screen itself may be deleted by then.
    const bool handed = handOverDownloads && _hold && _hold->handOver();
    if (!_gone())
        _leaveNow();
    return handed;
}

void PlayerScreen::pauseForGate()
{
    if (MpvPlayer *player = _activePlayer())
        player->setProperty(QStringLiteral("pause"), true);
}

void PlayerScreen::_leaveNow()
{
    // Saved first, while the player still has its position.
    _saveProgress();
    _leaving = true;
    // Marks the screen as stopped before the player stops, so that signals arriving from that call
    // find the new state.
    _stopped = true;
    ++_channelGen;
    if (dp && dp->active() && dp->active()->player())
        dp->active()->player()->stop();
    _nextUpTimer.stop();
    _watchdog.stop();
    _idleTimer.stop();
    _progressTimer.stop();
    _vodOpenTimer.stop();
    _notify();
    _finishLeave();
    // Last: a listener may delete the screen.
    emit leaveRequested();
}

void PlayerScreen::_onAppState()
{
    if (_accountGone || _gone())
        return;
    if (openProfileId() != _profileId) {
        // Set before leaving, so that further changes of the app state, even those arriving during
        // the leave, do nothing here.
        _accountGone = true;
        if (!_leaving)
            _leaveNow();
    }
}

void PlayerScreen::_onSettingsChanged()
{
    if (_gone())
        return;
    // With automatic play switched off, a next episode that is waiting or on offer is dropped at
    // once.
    if (!AppState::instance().settings().autoPlayNext()) {
        _deferredNext.reset();
        _withdrawNextUp();
    }
    _notify();
    // Background audio may have been switched.
    if (_pip)
        _pip->syncArmed();
}

void PlayerScreen::_onSleep()
{
    if (_gone())
        return;
    _withdrawNextUp();
    // A live stream is released, while a title is paused and can go on from the same position.
    if (_live) {
        _release();
    } else if (MpvPlayer *player = _activePlayer()) {
        player->setProperty(QStringLiteral("pause"), true);
    }
    _sleepStopped = true;
    _showControls();
    emit toastRequested(L10n::active()->pick(QStringLiteral("Sleep timer stopped playback."),
                                              QStringLiteral("Uyku zamanlayıcısı oynatmayı durdurdu.")));
}

void PlayerScreen::dispose()
{
    if (_disposed)
        return;
    // Set first, so that a second call, such as the destructor's after an explicit release,
    // returns at once. A screen that was not set up has nothing to undo, but the flag still bars a
    // later setUp.
    _disposed = true;
    if (!_setUp)
        return;
    OpenPlaybacks::remove(this);
    // Signals from objects that outlive the screen are cut before its parts are taken down.
    for (const QMetaObject::Connection &sub : std::as_const(_outsideSubs))
        disconnect(sub);
    _outsideSubs.clear();
    // Has to come before the player is disposed of below, as the position is read from it.
    _saveProgress();
    _pauseTimer.stop();
    _hideTimer.stop();
    _progressTimer.stop();
    _vodOpenTimer.stop();
    _watchdog.stop();
    _idleTimer.stop();
    _nextUpTimer.stop();
    _feedback.stop();
    _videoReturnTimer.stop();
    _pipGraceTimer.stop();
    if (_avPip) {
        disconnect(_avPip, nullptr, this, nullptr);
        _avPip->dispose();
    }
    if (_seeks)
        _seeks->dispose();
    if (_thumbs)
        _thumbs->dispose();
    ++_reconnectGen;
    // The session is released for this screen's own host: none other is
    // ever its owner.
    if (_pip)
        _pip->releaseSession();
    for (const QMetaObject::Connection &sub : std::as_const(_playerSubs))
        disconnect(sub);
    _playerSubs.clear();
    if (dp) {
        // Disconnected first, so that changes during the player's own disposal do not come back to
        // _onPlayer.
        disconnect(dp.get(), nullptr, this, nullptr);
        dp->dispose();
    }
    // Fullscreen and held downloads are shared between screens, so the last one undoes them. A
    // replaced screen leaves both to its successor, and with another playback still open nothing
    // is changed.
    if (!_replaced && !OpenPlaybacks::othersThan(this)) {
        if (_madeFullscreen && window())
            applyFullscreen(window(), false);
        if (_hold)
            _hold->release();
    }
}

void PlayerScreen::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
}

// The helpers of the screen that its live and on-demand starts share.

std::optional<QString> PlayerScreen::_liveUrl(int variant) const
{
    IptvSource *source = AppState::instance().source();
    // With three variants, 0 to 2 are valid and 3 gives none. The profile is compared because the
    // source belongs to the open profile, while the stream ids come from the one this screen was
    // set up with.
    if (!source || !_channel || variant < 0 || variant >= _channel->variants.size()
        || openProfileId() != _profileId)
        return std::nullopt;
    return source->liveUrl(_channel->variants.at(variant).streamId);
}

void PlayerScreen::_scheduleHide()
{
    // Whether the controls may go is decided when the timer fires.
    _hideTimer.stop();
    // Four seconds apply while no settings are loaded; the timer takes milliseconds, so 4 becomes
    // 4000.
    int seconds = 4;
    if (AppState::instance().hasSettings())
        seconds = AppState::instance().settings().playerShortcuts().controlsHideSeconds();
    _hideTimer.start(seconds * 1000);
}

void PlayerScreen::_showControls()
{
    _controls = true;
    _notify();
    _scheduleHide();
}

void PlayerScreen::_toggleFullscreen()
{
    QQuickWindow *shown = window();
    if (!shown)
        return;
    // Read from the window itself, before and after: a request the platform
    // refused leaves the state as it is.
    applyFullscreen(shown, !isWindowFullscreen(shown));
    // Becomes false when the user leaves fullscreen here, and dispose then leaves the window
    // alone.
    _madeFullscreen = isWindowFullscreen(shown);
    _notify();
}

void PlayerScreen::_playPause()
{
    MpvPlayer *player = _activePlayer();
    // A second press while a resume, retry or replay is starting would
    // start a second one.
    if (_gone() || _resuming || _playStarting)
        return;
    // Tested before the player, since a stopped screen may have none and must still be able to
    // resume.
    if (_stopped) {
        _resumeStopped();
        _holdPresses();
        return;
    }
    // A title that broke off is opened again, because unpausing its player would not bring the
    // stream back.
    if (!_live && _endedEarly && _vod) {
        retry();
        _holdPresses();
        return;
    }
    if (!player)
        return;
    // At the end there is nothing left to unpause, so the press plays the title again.
    if (!player->playing() && _atEnd(player)) {
        _replay(player);
        return;
    }
    // Playing sets pause to true and paused sets it to false, so one line toggles both ways.
    player->setProperty(QStringLiteral("pause"), player->playing());
}

} // namespace zelvo
