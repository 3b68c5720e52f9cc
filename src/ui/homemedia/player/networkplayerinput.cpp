// The network player's controls and input: showing and hiding the
// controls, the keys, the pointer, relative and absolute seeks with the
// seek preview, volume, mute, full screen and the picture's shape.
#include "ui/homemedia/player/networkplayer.h"

#include "core/textfold.h"
#include "data/settings/settingsstore.h"
#include "player/mpv/mpvplayer.h"
#include "player/thumbs/seekthumbengine.h"
#include "player/screens/streaminforows.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/player/screen/playerscreen.h"
#include "ui/player/controls/seekbarvalues.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// Pointer and key events end in small operations that change the screen's state and call
// _notify(). Seeks from the keys and the bar share one SeekCoordinator, which calls back into
// _runSeek(); _seekTarget and _seeksRunning tell the rest of the class where playback is heading
// until the engine answers. The hide timer is shared too: operations restart it through
// _scheduleHide(), and _hideFired() decides only when it fires whether the controls may go. A
// scrub runs scrubStart(), scrubTo(), scrubEnd(), and the preview stays open from the first to the
// last.
PlayerShortcuts shortcuts()
{
    return AppState::instance().hasSettings() ? AppState::instance().settings().playerShortcuts()
                                              : PlayerShortcuts();
}

// The icon and _cycleAspect() both ask here, so the button shows the shape that a press will
// bring.
VideoAspect nextAspect(VideoAspect aspect)
{
    return VideoAspectFit::cycledWithin(aspect, {VideoAspect::fit, VideoAspect::fill, VideoAspect::stretch});
}

} // namespace

// ---- controls ------------------------------------------------------------

void NetworkPlayerScreen::_showControls()
{
    if (!_controls) {
        _controls = true;
        _notify();
    }
    _scheduleHide();
}

void NetworkPlayerScreen::_scheduleHide()
{
    _hideTimer.stop();
    // The delay is read from the settings at each start, so a changed value counts from the next
    // restart on: 3 seconds gives 3000 ms.
    _hideTimer.start(shortcuts().controlsHideSeconds() * 1000);
}

void NetworkPlayerScreen::_hideFired()
{
    MpvPlayer *player = _activePlayer();
    // These cases leave the controls up without starting the timer again. Whatever ends the case
    // has to do that, as setOverBar(false), _closeList() and _togglePlay() do.
    if (!_mounted() || !player || !player->playing() || _listOpen || _overBars || (_upNext && !_early)
        || accessibleNavigation())
        return;
    // A pointer resting on a bar sends no new hover, so the timer is restarted here to look again
    // later.
    if (_pointerOverBars()) {
        _scheduleHide();
        return;
    }
    _controls = false;
    _notify();
}

void NetworkPlayerScreen::_toggleControls()
{
    _controls = !_controls;
    _notify();
    if (_controls)
        _scheduleHide();
}

bool NetworkPlayerScreen::_pointerOverBars(std::optional<QPointF> at) const
{
    // A click passes its own point; without one the last hover position counts. A screen that was
    // never hovered has neither and answers false.
    const std::optional<QPointF> point = at ? at : _hoverAt;
    if (!point || !_mounted())
        return false;
    // The bars are taken as the top 96 and the bottom 110 units. On a screen 720 high, y 50 and y
    // 650 lie over them and y 300 does not.
    return point->y() < 96 || point->y() > height() - 110;
}

void NetworkPlayerScreen::hover(double x, double y)
{
    _hoverAt = QPointF(x, y);
    _showControls();
}

void NetworkPlayerScreen::setOverBar(bool over)
{
    if (_overBars == over)
        return;
    _overBars = over;
    if (over)
        _hideTimer.stop();
    else
        _scheduleHide();
}

bool NetworkPlayerScreen::backRequested()
{
    // True lets the caller go back. An open panel uses the request up by closing, so leaving takes
    // a second one.
    if (!_listOpen)
        return true;
    _closeList();
    return false;
}

// ---- pointer -------------------------------------------------------------

void NetworkPlayerScreen::onTap(bool mouse, QPointF at)
{
    if (_gone())
        return;
    _tapMouse = mouse;
    _tapAt = at;
    // Touch only shows or hides the controls; it never pauses. Only a mouse click goes on to the
    // play rule below.
    if (!mouse) {
        _toggleControls();
        return;
    }
    // With the controls hidden, a click where a bar would be only brings them up, since the user
    // can't have aimed at playback there. _controls must be read before _showControls() sets it.
    if (_controls || !_pointerOverBars(at))
        _togglePlay();
    _showControls();
}

void NetworkPlayerScreen::onDoubleTap(bool mouse, QPointF)
{
    if (!_gone() && mouse)
        _toggleFullscreen();
}

void NetworkPlayerScreen::wheel(double deltaY)
{
    // A wheel turned up gives a negative delta here.
    if (deltaY < 0)
        _setVolume(volume() + 5);
    else if (deltaY > 0)
        _setVolume(volume() - 5);
}

void NetworkPlayerScreen::wheelEvent(QWheelEvent *event)
{
    event->accept();
    // Qt gives a positive angle for a wheel turned up, and wheel() expects the opposite sign. Only
    // the sign counts there, so an event of 120 and one of 240 both add 5.
    wheel(-event->angleDelta().y());
}

// ---- keys ----------------------------------------------------------------

NetworkKeyContext NetworkPlayerScreen::_keyContext() const
{
    const PlayerShortcuts keys = shortcuts();
    NetworkKeyContext context;
    context.panelOpen = _listOpen;
    // Only a card at the end of a file claims Enter and Escape. With an early card this stays
    // false and the keys keep their usual meaning.
    context.endCardShown = _upNext && !_early;
    context.windowFullscreen = windowFullscreen();
    context.singleSkipSeconds = keys.singleSkipSeconds();
    context.doubleSkipSeconds = keys.doubleSkipSeconds();
    return context;
}

void NetworkPlayerScreen::keyPressEvent(QKeyEvent *event)
{
    // While the PIN is asked no key may reach the player, or Space could start the covered video.
    // The ignored event stays free for others to take.
    if (_gone() || _askingPin) {
        event->ignore();
        return;
    }
    if (networkPlayerKey(_keyContext(), *this, event->key(), event->modifiers(), event->isAutoRepeat()))
        event->accept();
    else
        event->ignore();
}

void NetworkPlayerScreen::leaveFullscreen()
{
    // dispose() leaves full screen only while this flag is set, so it has to follow the window
    // here and in _toggleFullscreen().
    _windowFullscreen = false;
    if (_window)
        applyFullscreen(_window, false);
    _notify();
}

// ---- playing and seeking -------------------------------------------------

void NetworkPlayerScreen::_togglePlay()
{
    if (_gone())
        return;
    if (!_early)
        _cancelNextUp();
    if (_stopped) {
        _resumeStopped();
    } else if (MpvPlayer *player = _activePlayer()) {
        // The new pause value is the current playing state: a playing file gets pause true, a
        // paused one false.
        player->setProperty(QStringLiteral("pause"), player->playing());
    }
    _scheduleHide();
}

SeekCoordinator *NetworkPlayerScreen::_seekCoordinator()
{
    if (!_seeks) {
        auto run = [this](double target, SeekMode mode) { return _runSeek(target, mode); };
        _seeks = std::make_unique<SeekCoordinator>(run);
        // dispose() can only end a coordinator that exists by then. One first built afterwards is
        // ended at once, so that no late call starts a seek.
        if (_disposed)
            _seeks->dispose();
    }
    return _seeks.get();
}

QCoro::Task<> NetworkPlayerScreen::_runSeek(double seconds, SeekMode mode)
{
    // The screen can be destroyed while the engine seeks, so members are touched after the wait
    // only if this pointer still holds.
    QPointer<NetworkPlayerScreen> self(this);
    QPointer<MpvPlayer> player = _activePlayer();
    if (!player)
        co_return;
    // A file loading again has nothing to seek in yet: the seek waits for it.
    if (_reopening) {
        // A later seek overwrites an earlier one, so only the last target is sent once
        // _checkRelay() has the file playing again.
        _seekAfterReopen = seconds;
        co_return;
    }
    // Seeks can overlap, so they are counted. The target is cleared only when the last one
    // returns; clearing it with the first would make _seekOrPosition() fall back to the old
    // position.
    ++_seeksRunning;
    _seekTarget = seconds;
    co_await seekEngine(player, seconds, mode);
    if (!self)
        co_return;
    if (--_seeksRunning == 0)
        _seekTarget.reset();
}

bool NetworkPlayerScreen::_scrubbing() const
{
    // A drag, a running engine seek and a target still held by the coordinator all count, so an
    // early card's countdown waits through each of them.
    return _scrubAt.has_value() || _seeksRunning > 0
        || (_seeks && (_seeks->inFlight() || _seeks->pendingTarget().has_value()));
}

void NetworkPlayerScreen::_seekBy(int seconds)
{
    MpvPlayer *player = _activePlayer();
    if (!player || seconds == 0 || _gone())
        return;
    if (!_early)
        _cancelNextUp();
    const std::optional<double> queued = _seeks ? _seeks->pendingTarget() : std::nullopt;
    // Repeated presses build on where playback is heading. With the player at 100 s and a seek to
    // 105 s still running, the next press counts from 105, not from 100.
    const double base = queued ? *queued : _seekTarget ? *_seekTarget : player->position().value_or(0);
    const double target = _seekSum.add(seconds, player->duration().value_or(0), clock(), base);
    _seekCoordinator()->seek(target, SeekMode::exact);
    _feedback.show(_seekSum.feedback(*L10n::active()));
    // Checked after the seek was handed over, so that the card is judged by the new target and not
    // by the place being left.
    _checkUpNext();
    if (_controls)
        _scheduleHide();
}

void NetworkPlayerScreen::_seekTo(double ms)
{
    if (_gone())
        return;
    if (!_early)
        _cancelNextUp();
    double seconds = std::max(0.0, ms / 1000.0);
    // A duration of 0 means it is not known yet, and then only the lower bound holds. With 60 s
    // known, 75000 ms becomes 60 s; -200 ms becomes 0 either way.
    if (_duration > 0)
        seconds = std::min(seconds, _duration);
    _seekCoordinator()->seek(seconds, SeekMode::exact);
    _checkUpNext();
    _scheduleHide();
}

QVariantMap NetworkPlayerScreen::feedback() const
{
    return feedbackMap(_feedback.current());
}

// ---- seek bar and preview ------------------------------------------------

double NetworkPlayerScreen::seekPosition() const
{
    return seekBarPosition(_activePlayer(), _scrubAt);
}

double NetworkPlayerScreen::seekDuration() const
{
    return seekBarDuration(_activePlayer());
}

void NetworkPlayerScreen::scrubStart(double ms)
{
    if (_gone())
        return;
    // The controls must not vanish under a drag. The timer starts again in _seekTo(), which
    // scrubEnd() calls.
    _hideTimer.stop();
    _beginPreview();
    _updatePreview(qint64(std::round(ms)));
}

void NetworkPlayerScreen::scrubTo(double ms)
{
    if (_gone())
        return;
    // From here the bar shows the dragged place instead of the player's position, until scrubEnd()
    // clears it.
    _scrubAt = ms;
    emit positionChanged();
    _updatePreview(qint64(std::round(ms)));
}

void NetworkPlayerScreen::scrubEnd(double ms)
{
    if (_gone())
        return;
    _seekTo(std::round(ms));
    _scrubAt.reset();
    _endPreview();
    emit positionChanged();
}

bool NetworkPlayerScreen::_framePreview() const
{
    return shortcuts().seekPreviewEnabled() && !_url.isEmpty();
}

void NetworkPlayerScreen::_beginPreview()
{
    if (!shortcuts().seekPreviewEnabled())
        return;
    _previewing = true;
    _previewFrame.clear();
    emit previewChanged();
}

void NetworkPlayerScreen::_updatePreview(qint64 ms)
{
    if (!_previewing)
        return;
    _previewAt = ms;
    ++_frameTick;
    emit previewChanged();
    // The preview still shows the time when there is no address to take frames from; only the
    // picture request is skipped.
    if (!_framePreview())
        return;
    _ensureThumbs();
    _thumbs->request(_url, double(ms) / 1000.0);
}

void NetworkPlayerScreen::_endPreview()
{
    // Without an open preview there is nothing to clear, and no change is signalled.
    if (!_previewing && !_previewAt)
        return;
    if (_thumbs)
        _thumbs->endScrub();
    _previewing = false;
    _previewAt.reset();
    _previewFrame.clear();
    emit previewChanged();
}

void NetworkPlayerScreen::_ensureThumbs()
{
    if (_thumbs)
        return;
    SeekThumbnailer::Settings settings;
    settings.onThumbnail = [this](const QByteArray &jpeg) {
        // A frame can arrive after the drag has ended. It is dropped, or it would leave an old
        // picture for the next preview.
        if (!_mounted() || !_previewing)
            return;
        _previewFrame = jpeg;
        ++_frameTick;
        emit previewChanged();
    };
    // Reports a running seek of the main player, so the thumbnailer can tell when the two would
    // compete for the same source.
    settings.busy = [this] { return _seeks && _seeks->inFlight(); };
    settings.engineFactory = PlayerScreen::thumbEngine;
    _thumbs = std::make_unique<SeekThumbnailer>(std::move(settings));
}

QString NetworkPlayerScreen::previewImage() const
{
    return jpegDataUrl(_previewFrame);
}

QString NetworkPlayerScreen::previewSize() const
{
    return previewSizeName();
}

// ---- volume, full screen, picture ----------------------------------------

void NetworkPlayerScreen::_setVolume(double volume)
{
    if (!dp || _disposed)
        return;
    dp->setVolume(volume);
    // The stored value is held to 0 to 100: a wheel step up from 98 asks the player for 103 and
    // stores 100.
    if (AppState::instance().hasSettings())
        AppState::instance().settings().setPlayerVolume(std::clamp(volume, 0.0, 100.0));
    _showControls();
    _notify();
}

void NetworkPlayerScreen::_toggleMute()
{
    const double now = volume();
    // Mute is simply volume 0. From 35 the first press remembers 35 and sets 0, the second brings
    // 35 back; at 0 with nothing remembered it goes to 100.
    if (now > 0) {
        _volumeBeforeMute = now;
        _setVolume(0);
        return;
    }
    _setVolume(_volumeBeforeMute > 0 ? _volumeBeforeMute : 100);
}

bool NetworkPlayerScreen::windowFullscreen() const
{
    return isWindowFullscreen(window());
}

void NetworkPlayerScreen::_toggleFullscreen()
{
    if (!_window)
        return;
    // Asks the window itself and not the flag, because the window can change its state without
    // this screen.
    const bool target = !isWindowFullscreen(_window);
    _windowFullscreen = target;
    applyFullscreen(_window, target);
    _notify();
}

QString NetworkPlayerScreen::nextAspectName() const
{
    return aspectNextTooltip(*L10n::active(), _aspect);
}

QString NetworkPlayerScreen::nextAspectIcon() const
{
    // Names the shape to come, not the present one; fit falls to the default.
    switch (nextAspect(_aspect)) {
    case VideoAspect::fill:
        return QStringLiteral("crop");
    case VideoAspect::stretch:
        return QStringLiteral("open_in_full");
    default:
        return QStringLiteral("aspect");
    }
}

void NetworkPlayerScreen::_cycleAspect()
{
    if (_gone())
        return;
    // The choice is kept even when no player is active; applying it needs one.
    _aspect = nextAspect(_aspect);
    if (MpvPlayer *player = _activePlayer())
        VideoAspectFit::apply(player, _aspect);
    _reshapeAutoPip();
    _notify();
    emit toastRequested(aspectNow(*L10n::active(), _aspect), false);
}

int NetworkPlayerScreen::singleSkipSeconds() const
{
    return shortcuts().singleSkipSeconds();
}

} // namespace zelvo
