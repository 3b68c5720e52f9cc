/*
 * Runs the life cycle of the multiview screen, from its inputs to its release. start or setInputs
 * stores what the previous player hands over, setUp subscribes and starts the timers, and the
 * first drawn frame closes other playbacks before tile 1 is filled. Leaving has two stages:
 * _leaving is set and the players are stopped while the page is asked to go, then _close frees
 * them and sets _disposed. _gone covers both, and resumed coroutines check it. The adult lock can
 * hold tiles in between, and _heldDownloads records that this screen owes the downloads a resume.
 */
#include "ui/multiview/multiviewscreen.h"

#include "core/textfold.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "features/downloads/downloadservice.h"
#include "player/slots/openplaybacks.h"
#include "player/screens/routesettled.h"
#include "player/sleeptimer.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/playback/playbackrules.h"

#include <QCoroFuture>
#include <QQuickWindow>

namespace zelvo {

// These statics are replaceable hooks, with the real player and default timings as their initial
// values.
MultiviewScreen::PlayerFactory MultiviewScreen::newPlayer = [](bool live, bool single) {
    return std::make_unique<DualPlayer>(live, single);
};
std::function<bool()> MultiviewScreen::accessibleNavigation = [] { return false; };
std::chrono::milliseconds MultiviewScreen::openTimeout = kOpenTimeout;
int MultiviewScreen::placeAnimationMs = 200;

bool MultiviewTile::failed() const
{
    if (!item || !player)
        return false;
    const MpvPlayer *m = media();
    // A hung open stays failed until its stream really plays after all.
    if (timedOut)
        return !(m && m->playing() && !m->buffering() && player->active()->hasFirstFrame());
    // An error counts only while nothing runs: if the active player still plays or buffers, the
    // tile has not failed. With an error and no active player it has.
    if (player->error().isEmpty())
        return false;
    return !m || (!m->playing() && !m->buffering());
}

MultiviewScreen::MultiviewScreen(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
    setClip(true);
    for (int i = 0; i < 4; ++i)
        _freshTile(i);
    // _saveTimer is left out here because it has to repeat.
    _hideTimer.setSingleShot(true);
    _hintTimer.setSingleShot(true);
    _undoTimer.setSingleShot(true);
    connect(&_hideTimer, &QTimer::timeout, this, [this] {
        // The state is checked when the timer fires, so the chrome stays if the screen is leaving,
        // holds no content or has the pointer on its top bar.
        if (!_gone() && activeCount() > 0 && !_topBarHover && _chrome) {
            _chrome = false;
            emit changed();
        }
    });
    connect(&_hintTimer, &QTimer::timeout, this, [this] {
        _hint = false;
        emit changed();
    });
    connect(&_saveTimer, &QTimer::timeout, this, &MultiviewScreen::saveAll);
    connect(&_undoTimer, &QTimer::timeout, this, [this] {
        _undo.reset();
        emit changed();
    });
}

MultiviewScreen::~MultiviewScreen()
{
    _close();
}

void MultiviewScreen::setInputs(std::optional<MultiviewInitial> initial, bool handedOver, bool downloadsHeld,
                                bool fullscreen)
{
    _initial = std::move(initial);
    _handedOver = handedOver;
    // Both flags need a handover, since they make this screen responsible for undoing what its
    // predecessor did.
    _handedDownloads = handedOver && downloadsHeld;
    _madeFullscreen = handedOver && fullscreen;
}

void MultiviewScreen::start(const QVariantMap &initial, const QVariantMap &handoff)
{
    std::optional<MultiviewInitial> in;
    const CatalogPtr catalog = AppState::instance().catalog();
    if (catalog && !initial.value(QStringLiteral("key")).toString().isEmpty()) {
        // A key the catalogue lacks leaves the initial content empty, and the screen then starts
        // like one opened without any.
        if (ItemPtr item = catalog->item(initial.value(QStringLiteral("key")).toString())) {
            in = MultiviewInitial{item, {}, {}, {}};
            const QVariantMap ep = initial.value(QStringLiteral("episode")).toMap();
            if (!ep.isEmpty()) {
                Episode e;
                e.id = ep.value(QStringLiteral("id")).toString();
                e.season = ep.value(QStringLiteral("season")).toInt();
                e.number = ep.value(QStringLiteral("number")).toInt();
                e.title = ep.value(QStringLiteral("title")).toString();
                e.extension = ep.value(QStringLiteral("extension"), QStringLiteral("mp4")).toString();
                in->episode = e;
            }
            // A missing position must stay distinct from 0, which is a real start position.
            if (initial.contains(QStringLiteral("fromMs")))
                in->fromMs = initial.value(QStringLiteral("fromMs")).toLongLong();
            if (!initial.value(QStringLiteral("source")).toString().isEmpty())
                in->source = initial.value(QStringLiteral("source")).toString();
        }
    }
    setInputs(in, !handoff.isEmpty(), handoff.value(QStringLiteral("downloadsHeld")).toBool(),
              handoff.value(QStringLiteral("fullscreen")).toBool());
    setUp();
}

void MultiviewScreen::setUp()
{
    if (_started)
        return;
    _started = true;
    AppState &state = AppState::instance();
    _subs << connect(&SleepTimer::instance(), &SleepTimer::fired, this, &MultiviewScreen::_onSleep);
    // The profile is noted before _onAppState is connected, since that handler compares against
    // it.
    if (state.profile())
        _profileId = state.profile()->id();
    OpenPlaybacks::add(this);
    _subs << connect(&state, &AppState::changed, this, &MultiviewScreen::_onAppState);
    _subs << connect(&state, &AppState::accountInfoChanged, this, &MultiviewScreen::changed);
    _subs << connect(&AdultLock::instance(), &AdultLock::changed, this, &MultiviewScreen::_onAdultLock);

    if (state.hasSettings())
        _count = multiviewCountOf(state.settings().multiviewCount());
    _chrome = accessibleNavigation() || !_initial;
    const bool single = singleConnectionAccount(maxConn());
    DownloadService &downloads = DownloadService::instance();
    // Downloads handed over are already paused, so only a fresh hold pauses them below. Either way
    // _close resumes them unless closeNow passes the hold on.
    _heldDownloads = _handedDownloads || (single && downloads.hasActive());
    if (_heldDownloads && !_handedDownloads)
        downloads.pauseForPlayback();
    _checkOrientation();

    QPointer<MultiviewScreen> self(this);
    auto first = [self] {
        if (self && !self->_gone())
            self->_firstFrame();
    };
    // frameSwapped may come from the render thread; with this as context the function runs on the
    // item's own thread. The update call makes sure that a frame follows even if nothing else
    // changes.
    if (QQuickWindow *shown = window()) {
        connect(shown, &QQuickWindow::frameSwapped, this, first, Qt::SingleShotConnection);
        shown->update();
    } else {
        QTimer::singleShot(0, this, first);
    }
    scheduleHide();
    _hintTimer.start(6000);
    _saveTimer.start(int(kProgressBookInterval.count()));
    emit changed();
}

void MultiviewScreen::_firstFrame()
{
    // The coroutine takes its pointer as a parameter: a lambda's captures
    // are gone once the call below returns and the coroutine suspends.
    [](QPointer<MultiviewScreen> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        if (!self->_handedOver) {
            const bool handed = co_await OpenPlaybacks::closeOthers(self.data());
            // The screen may have been destroyed or told to leave during the wait.
            if (!self || self->_gone())
                co_return;
            // The hold of the closed playback now belongs here. A single-connection account keeps
            // it; otherwise downloads resume at once, unless this screen already holds them
            // itself.
            if (handed) {
                if (singleConnectionAccount(self->maxConn()))
                    self->_heldDownloads = true;
                else if (!self->_heldDownloads)
                    DownloadService::instance().resumeAfterPlayback();
            }
        }
        if (!self->_initial) {
            const AppState &state = AppState::instance();
            if (state.hasSettings() && !state.settings().multiviewSetupDone()) {
                self->cancelHide();
                emit self->setupRequested(self->_count);
            }
            co_return;
        }
        // Tile 1 takes the content once the page has finished coming in.
        whenRouteSettled(self.data(), [self] {
            if (!self || self->_gone() || !self->_initial)
                return;
            const MultiviewInitial in = *self->_initial;
            self->assign(0, in.item, in.episode, in.fromMs, in.source);
        });
    }(QPointer<MultiviewScreen>(this));
}

// Returns 0 when the limit is unknown, and overLimit then reports false.
int MultiviewScreen::maxConn() const
{
    const auto &info = AppState::instance().accountInfo();
    return info && info->maxConnections() ? int(*info->maxConnections()) : 0;
}

void MultiviewScreen::saveAll()
{
    for (MultiviewTile &t : _tiles)
        save(t);
}

void MultiviewScreen::appHidden()
{
    saveAll();
}

void MultiviewScreen::appShown()
{
    // The lock has to hear of the return first, because _holdsForPin reads its state.
    AdultLock::instance().appShown();
    if (_holdsForPin())
        _askPinAgain();
    else
        _playOn();
}

bool MultiviewScreen::_asksPin() const
{
    const AdultLock &lock = AdultLock::instance();
    return std::any_of(_tiles.begin(), _tiles.end(),
                       [&lock](const MultiviewTile &t) { return t.item && lock.guards(*t.item); });
}

bool MultiviewScreen::_holdsForPin() const
{
    return _asksPin() || AdultLock::instance().gateRaised();
}

// Holds the tiles behind a cover until the PIN is given. Channels are stopped and on-demand
// content is paused, which is why _playOn treats them differently. _askingPin keeps a second lock
// signal from starting another round.
void MultiviewScreen::_askPinAgain()
{
    if (_askingPin || _leaving)
        return;
    _askingPin = true;
    _pinCover = true;
    for (MultiviewTile &t : _tiles) {
        MpvPlayer *m = t.media();
        if (!m || !t.item || t.held)
            continue;
        t.held = true;
        if (t.live())
            m->stop();
        else
            m->setProperty(QStringLiteral("pause"), true);
    }
    emit changed();
    QPointer<MultiviewScreen> self(this);
    [](QPointer<MultiviewScreen> self) -> QCoro::Task<> {
        // A gate raised elsewhere goes first. If no tile is guarded after it, the screen continues
        // without asking for a PIN of its own.
        co_await AdultLock::instance().gatePassed();
        if (!self || self->_gone())
            co_return;
        if (self->_asksPin())
            emit self->pinRequested();
        else
            self->pinAnswered(true);
    }(self);
}

void MultiviewScreen::pinAnswered(bool given)
{
    if (_gone() || !_askingPin)
        return;
    if (!given) {
        // Set before _leaveNow so that _gone already holds for whatever leaveRequested triggers.
        // _pinCover stays up, keeping the pictures covered while the page goes.
        _leaving = true;
        _leaveNow();
        return;
    }
    _askingPin = false;
    _pinCover = false;
    emit changed();
    _playOn();
}

void MultiviewScreen::_playOn()
{
    for (MultiviewTile &t : _tiles) {
        if (!t.held)
            continue;
        // Cleared before the checks, so a tile emptied in the meantime doesn't stay marked as
        // held.
        t.held = false;
        if (!t.player || !t.item)
            continue;
        // A stopped channel needs its address opened again. A failed open is swallowed here, and
        // the sound is set afterwards in either case.
        if (t.live() && t.url) {
            QPointer<MultiviewScreen> self(this);
            [](QPointer<MultiviewScreen> self, DualPlayer *player, QString url) -> QCoro::Task<> {
                try {
                    co_await player->open(url);
                } catch (const std::exception &) {
                }
                if (self)
                    self->_applyAudio();
            }(self, t.player.get(), *t.url);
        } else if (MpvPlayer *m = t.media()) {
            m->setProperty(QStringLiteral("pause"), false);
        }
    }
    emit changed();
}

void MultiviewScreen::_onAdultLock()
{
    if (_gone() || _askingPin)
        return;
    if (_holdsForPin())
        _askPinAgain();
}

void MultiviewScreen::_onAppState()
{
    if (_profileChanged || _disposed)
        return;
    const AppState &state = AppState::instance();
    const std::optional<QString> open = state.profile() ? std::optional<QString>(state.profile()->id()) : std::nullopt;
    // AppState reports other changes too; only a different profile, or none where there was one,
    // closes the screen.
    if (open == _profileId)
        return;
    _profileChanged = true;
    if (!_leaving) {
        _leaving = true;
        _leaveNow();
    }
}

// Callers set _leaving first. Progress is saved before the players stop; they are freed only
// later, in _close.
void MultiviewScreen::_leaveNow()
{
    saveAll();
    _saveTimer.stop();
    _hideTimer.stop();
    for (MultiviewTile &t : _tiles) {
        if (MpvPlayer *m = t.media())
            m->stop();
    }
    emit leaveRequested();
}

// The screen stays open after the sleep timer: on-demand tiles can go on from their pause, while
// channels are stopped.
void MultiviewScreen::_onSleep()
{
    if (_disposed)
        return;
    for (int i = 0; i < _count; ++i) {
        MpvPlayer *m = _tiles[i].media();
        if (!m)
            continue;
        if (_tiles[i].live())
            m->stop();
        else
            m->setProperty(QStringLiteral("pause"), true);
    }
    _showChrome();
    emit toastRequested(L10n::active()->pick(QStringLiteral("Sleep timer stopped playback."),
                                             QStringLiteral("Uyku zamanlayıcısı oynatmayı durdurdu.")),
                        false);
}

bool MultiviewScreen::closeNow(bool handOverDownloads)
{
    // Settled before leaving, because the page may destroy this screen on leaveRequested. With the
    // flag still set, _close would resume downloads that the caller has just taken over.
    const bool answer = handOverDownloads && _heldDownloads;
    if (answer)
        _heldDownloads = false;
    if (!_leaving && !_disposed) {
        _leaving = true;
        _leaveNow();
    }
    return answer;
}

bool MultiviewScreen::playsAdult() const
{
    return _asksPin();
}

void MultiviewScreen::pauseForGate()
{
    for (MultiviewTile &t : _tiles) {
        if (MpvPlayer *m = t.media())
            m->setProperty(QStringLiteral("pause"), true);
    }
}

void MultiviewScreen::toggleFullscreen()
{
    QWindow *w = window();
    if (!w)
        return;
    const bool enter = !isWindowFullscreen(w);
    // Remembered so that _close ends full screen only if it was entered from here or handed over.
    _madeFullscreen = enter;
    setWindowFullscreen(w, enter);
    emit changed();
}

void MultiviewScreen::_close()
{
    if (_disposed)
        return;
    _disposed = true;
    OpenPlaybacks::remove(this);
    for (const auto &c : std::as_const(_subs))
        disconnect(c);
    _subs.clear();
    _hideTimer.stop();
    _hintTimer.stop();
    _saveTimer.stop();
    _undoTimer.stop();
    // Saving needs the players, so it comes before they are disposed of. A screen that was never
    // set up has nothing to save.
    if (_started)
        saveAll();
    for (MultiviewTile &t : _tiles) {
        if (t.player)
            t.player->dispose();
        t.player.reset();
    }
    // Another open playback keeps the window in full screen. This screen was removed from the list
    // above.
    if (_started && !OpenPlaybacks::othersThan(this) && _madeFullscreen && window())
        setWindowFullscreen(window(), false);
    if (_heldDownloads)
        DownloadService::instance().resumeAfterPlayback();
    _heldDownloads = false;
}

} // namespace zelvo
