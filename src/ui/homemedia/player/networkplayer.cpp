/*
 * Runs the network player's screen: its timers, its setup and the first opening of the video.
 * setArgs() and a window may come in either order, and setUp() runs once when both are there. It
 * creates the player, connects it and the shared services, and leaves the opening to _firstOpen(),
 * which follows a drawn frame. That step waits for other playbacks to close, then starts the
 * opening and the subtitle search. From then on the timers work on the shared position, queue and
 * controls state, with _book() saving the position.
 */
#include "ui/homemedia/player/networkplayer.h"

#include "core/monotonic.h"
#include "core/textfold.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "features/downloads/downloadservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "player/pip/avpipplayer.h"
#include "player/platform/keepawake.h"
#include "player/pip/mpvpip.h"
#include "player/mpv/mpvseek.h"
#include "player/slots/openplaybacks.h"
#include "player/pip/playerpip.h"
#include "player/sleeptimer.h"
#include "state/appstate.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/homemedia/screenlifecycle.h"
#include "ui/kit/l10n.h"
#include "ui/player/sheets/audiodelay.h"

#include <QAccessible>
#include <QQuickWindow>

namespace zelvo {

// This and the four statics below are replaceable functions shared by all screens. setUp() calls
// newPlayer once for each screen, so a replacement must be in place before that.
NetworkPlayerScreen::PlayerFactory NetworkPlayerScreen::newPlayer = [] {
    return std::make_unique<DualPlayer>(false, false);
};
NetworkPlayerScreen::SeekEngine NetworkPlayerScreen::seekEngine = &mpvSeek;
std::function<qint64()> NetworkPlayerScreen::clock = &monotonicMs;
std::function<bool()> NetworkPlayerScreen::accessibleNavigation = [] { return QAccessible::isActive(); };
std::function<void(QWindow *, bool)> NetworkPlayerScreen::applyFullscreen = &setWindowFullscreen;

NetworkPlayerScreen::NetworkPlayerScreen(QQuickItem *parent) : QQuickItem(parent)
{
    // The item paints nothing itself, so the scene graph need not ask it for a node.
    setFlag(ItemHasContents, false);
    setFlag(ItemIsFocusScope, true);
    setActiveFocusOnTab(true);
    _hideTimer.setSingleShot(true);
    connect(&_hideTimer, &QTimer::timeout, this, &NetworkPlayerScreen::_hideFired);
    _pauseCheck.setSingleShot(true);
    _pauseCheck.setInterval(300);
    connect(&_pauseCheck, &QTimer::timeout, this, [this] {
        // Shows the controls for a pause that is still there when the 300 ms timer fires. It needs
        // a first frame and _pauseFor still naming the active player; a player that has resumed or
        // reached its end is left alone.
        MpvPlayer *player = _activePlayer();
        if (!_mounted() || !_pauseFor || _pauseFor != player || !_firstFrame || player->playing()
            || player->completed() || _controls)
            return;
        _controls = true;
        _notify();
    });
    // Saves every five seconds once started; setUp() starts it only if there is a key to save
    // under.
    _saveTimer.setInterval(5000);
    connect(&_saveTimer, &QTimer::timeout, this, &NetworkPlayerScreen::_book);
    _countdownTimer.setInterval(1000);
    connect(&_countdownTimer, &QTimer::timeout, this, &NetworkPlayerScreen::_nextUpTick);
    _feedback.onChange([this] { return _mounted(); }, [this] { emit feedbackChanged(); });
    _subtitles = new SubtitleSession(this);
    _audioDelay = new AudioDelay(this);
    // Covers arguments that came before the window; setArgs() covers the opposite order.
    connect(this, &QQuickItem::windowChanged, this, [this](QQuickWindow *shown) {
        if (shown && _args && !_setUp)
            setUp();
    });
}

NetworkPlayerScreen::~NetworkPlayerScreen()
{
    dispose();
}

void NetworkPlayerScreen::setArgs(NetworkPlayerArgs *args)
{
    // The first arguments win: later calls and null are ignored.
    if (_args || !args)
        return;
    _args = args;
    // Copied out because _playNext() replaces the address, title and queue as it moves on, while
    // _args stays with the first file.
    _url = args->url;
    _title = args->title;
    _queue = args->queue;
    _notify();
    if (window())
        setUp();
}

void NetworkPlayerScreen::setUp()
{
    // Both callers may arrive here, so a second run is stopped; it would create another player and
    // connect everything twice.
    if (_setUp || _disposed || !_args || !window())
        return;
    _setUp = true;
    _window = window();
    // With an accessibility client active, the controls are visible from the start.
    _controls = accessibleNavigation();
    forceActiveFocus(Qt::OtherFocusReason);

    OpenPlaybacks::add(this);
    dp = newPlayer();
    dp->setSurface(this);
    connect(dp.get(), &DualPlayer::changed, this, &NetworkPlayerScreen::_onPlayer);
    AppState &state = AppState::instance();
    if (state.hasSettings())
        dp->setVolume(state.settings().playerVolume());
    // Saving follows the queue, but exists only when a key exists now.
    if (_bookKey())
        _saveTimer.start();
    _avPip = new AvPipHandoff(std::make_shared<DualPlayerPip>(dp.get()), this, this);
    connect(_avPip, &AvPipHandoff::changed, this, &NetworkPlayerScreen::_onAvPip);
    _outsideSubs << connect(&PlayerPip::instance(), &PlayerPip::activeChanged, this,
                            &NetworkPlayerScreen::_onPipChanged);
    _sleepSub = connect(&SleepTimer::instance(), &SleepTimer::fired, this, &NetworkPlayerScreen::_onSleep);
    // The immersive mode of phones has nothing to hide on the desktop.
    KeepAwake::instance().hold(this);
    _life = new ScreenLifecycle(window(), {[this] { _onHide(); }, [this] { _onShow(); }, [this] { _onResume(); }},
                                  this);
    _outsideSubs << connect(&AdultLock::instance(), &AdultLock::changed, this, &NetworkPlayerScreen::_onAdultLock);
    // The first open waits for a drawn frame: the video item needs a window that renders.
    QPointer<NetworkPlayerScreen> self(this);
    connect(window(), &QQuickWindow::frameSwapped, this, [self] {
        if (self)
            self->_firstOpen();
    }, Qt::SingleShotConnection);
    // Asks for a frame, because an idle window may swap none and _firstOpen() would then not run.
    window()->update();
    _scheduleHide();
    _notify();
}

QCoro::Task<> NetworkPlayerScreen::_firstOpen()
{
    QPointer<NetworkPlayerScreen> self(this);
    if (!_mounted())
        co_return;
    // The wait lets other playbacks close before this one opens. The screen can be destroyed or
    // start closing meanwhile, so both are checked again afterwards.
    const bool handedOver = co_await OpenPlaybacks::closeOthers(this);
    if (!self || !_mounted() || _closing)
        co_return;
    // A screen that held downloads for its playback gave the hold to this
    // one; this player never needs it.
    if (handedOver)
        DownloadService::instance().resumeAfterPlayback();
    // A start of zero or less is passed as no start at all; 1500 ms becomes 1.5 seconds.
    const std::optional<double> start = _args->start.count() > 0
        ? std::optional<double>(double(_args->start.count()) / 1000.0) : std::nullopt;
    // Not awaited, so the subtitle search begins while the video is still opening; it waits by
    // itself for the player to report a length.
    _openDetached(self, _url, start, false);
    _autoSubtitle();
}

// The parameters come by value so that the coroutine keeps its own copies over the wait, and the
// weak pointer tells afterwards whether the screen still exists.
QCoro::Task<> NetworkPlayerScreen::_openDetached(QPointer<NetworkPlayerScreen> self, QString url,
                                                 std::optional<double> start, bool restore)
{
    if (!self || !self->dp)
        co_return;
    try {
        auto opening = self->dp->open(url, start, !url.contains(QStringLiteral("://")));
        co_await std::move(opening);
    } catch (const std::exception &) {
        // The player reports the failure; the error card shows it.
        if (self)
            self->_notify();
        co_return;
    }
    // The new player exists only once the open is through.
    if (self && restore)
        self->_restoreSubtitle();
}

std::optional<QString> NetworkPlayerScreen::_bookKey() const
{
    // With a queue, its current file alone decides the key; resumeKey counts only without one. A
    // queue that has no current file gives no key, and _book() then saves nothing.
    if (!_queue)
        return _args ? _args->resumeKey : std::nullopt;
    const QueuedFile *file = _queue->current();
    return file ? std::optional<QString>(file->key) : std::nullopt;
}

void NetworkPlayerScreen::_book()
{
    const std::optional<QString> key = _bookKey();
    if (!key)
        return;
    // Position and duration are held in seconds and saved as whole milliseconds, cut off rather
    // than rounded: 12.3456 s becomes 12345.
    homeMediaResume().save(*key, std::chrono::milliseconds(qint64(_position * 1000)),
                           std::chrono::milliseconds(qint64(_duration * 1000)));
}

void NetworkPlayerScreen::_toast(const QString &english, const QString &turkish, bool error)
{
    emit toastRequested(L10n::active()->pick(english, turkish), error);
}

MpvPlayer *NetworkPlayerScreen::_activePlayer() const
{
    // Null before setUp() has made the player and while it has no active one, so callers must
    // check the result.
    return dp && dp->active() ? dp->active()->player() : nullptr;
}

QObject *NetworkPlayerScreen::activePlayerObject() const
{
    return _activePlayer();
}

bool NetworkPlayerScreen::playing() const
{
    MpvPlayer *player = _activePlayer();
    return player && player->playing();
}

bool NetworkPlayerScreen::buffering() const
{
    MpvPlayer *player = _activePlayer();
    return player && player->buffering();
}

bool NetworkPlayerScreen::failed() const
{
    // An error counts only while nothing plays, so one still recorded during running playback is
    // not reported as a failure.
    return dp && !dp->error().isEmpty() && !playing();
}

QString NetworkPlayerScreen::errorText() const
{
    return L10n::active()->pick(QStringLiteral("Couldn't open the stream"), QStringLiteral("Yayın açılamadı"));
}

} // namespace zelvo
