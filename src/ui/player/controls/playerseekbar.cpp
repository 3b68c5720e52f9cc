// Seeking on the player screen: the seek bar's drag with its preview
// bubble and thumbnails, skip seeks that add up, and their feedback.
#include "ui/player/screen/playerscreen.h"

#include "data/settings/settingsstore.h"
#include "player/mpv/mpvplayer.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/player/controls/seekbarvalues.h"

#include <cmath>

namespace zelvo {

// Copied when _ensureThumbs builds the thumbnailer; a later change does not reach one that exists.
std::function<std::shared_ptr<SeekThumbEngine>()> PlayerScreen::thumbEngine = &MpvSeekThumbEngine::create;

namespace {

bool previewEnabled()
{
    AppState &state = AppState::instance();
    // Without settings the preview counts as enabled.
    return !state.hasSettings() || state.settings().playerShortcuts().seekPreviewEnabled();
}

} // namespace

// Built on first use and never null. One first asked for after the screen was disposed is disposed
// at once, so a late caller cannot start a fresh round of seeks.
SeekCoordinator *PlayerScreen::seeks()
{
    if (!_seeks) {
        // Not a coroutine itself: it hands back the screen's own seek task.
        auto run = [this](double target, SeekMode mode) { return _runSeek(target, mode); };
        _seeks = std::make_unique<SeekCoordinator>(run);
        if (_disposed)
            _seeks->dispose();
    }
    return _seeks.get();
}

// True from the drag until the seeks behind it have settled, not just while the pointer is down.
bool PlayerScreen::_scrubbing() const
{
    return _scrub.has_value() || _seeksRunning > 0
        || (_seeks && (_seeks->inFlight() || _seeks->pendingTarget().has_value()));
}

void PlayerScreen::_seekBy(int seconds)
{
    MpvPlayer *player = _activePlayer();
    if (!player || seconds == 0 || _gone())
        return;
    _cancelNextUp();
    // The player's position lags behind a running seek, so a skip starts from the pending target
    // if there is one: with 100 playing and 110 pending, it counts from 110.
    const double from = seeks()->pendingTarget().value_or(player->position().value_or(0));
    const double target = _skips.add(seconds, player->duration().value_or(0), clock(), from);
    seeks()->seek(target, SeekMode::exact);
    _feedback.show(_skips.feedback(*L10n::active()));
    if (_controls)
        _scheduleHide();
}

QVariantMap PlayerScreen::feedback() const
{
    return feedbackMap(_feedback.current());
}

double PlayerScreen::seekPosition() const
{
    return seekBarPosition(_activePlayer(), _scrub);
}

double PlayerScreen::seekDuration() const
{
    return seekBarDuration(_activePlayer());
}

// The bar works in milliseconds, the seeks in seconds. The hide timer stays stopped for the drag,
// and scrubEnd starts it again.
void PlayerScreen::scrubStart(double ms)
{
    if (_gone())
        return;
    _cancelNextUp();
    _skips.reset();
    _hideTimer.stop();
    // Has to come before _updatePreview, which does nothing until the preview is on.
    _beginPreview();
    _scrub = ms;
    _updatePreview(ms);
    emit positionChanged();
}

void PlayerScreen::scrubTo(double ms)
{
    if (_gone())
        return;
    _scrub = ms;
    _updatePreview(ms);
    emit positionChanged();
}

void PlayerScreen::scrubEnd(double ms)
{
    if (_gone())
        return;
    // The value stays set after the release, so the bar rests at the drop point until _scrubSeek
    // finishes instead of jumping back to the old position.
    _scrub = ms;
    _scrubSeek(ms);
    _endPreview();
    _scheduleHide();
    emit positionChanged();
}

QCoro::Task<> PlayerScreen::_scrubSeek(double ms)
{
    QPointer<PlayerScreen> self(this);
    // Rounded to whole milliseconds first: 61234.4 becomes 61.234 seconds.
    co_await seeks()->seek(std::round(ms) / 1000.0, SeekMode::exact);
    // A newer drag keeps the bar where it is.
    if (!self || _gone() || _scrub != ms)
        co_return;
    _scrub.reset();
    emit positionChanged();
}

// Decides on the picture alone. Where it is false, _updatePreview still publishes the position
// under the pointer.
bool PlayerScreen::_framePreview() const
{
    return !_live && previewEnabled() && !_vodUrl.isEmpty() && (!_single || _isLocal);
}

void PlayerScreen::_beginPreview()
{
    if (_live || !previewEnabled())
        return;
    _previewOn = true;
    _previewFrame.clear();
    emit previewChanged();
}

void PlayerScreen::_updatePreview(double ms)
{
    if (!_previewOn)
        return;
    _previewAt = ms;
    ++_previewTick;
    emit previewChanged();
    if (!_framePreview())
        return;
    _ensureThumbs();
    _thumbs->request(_vodUrl, ms / 1000.0);
}

void PlayerScreen::_endPreview()
{
    // With no preview on and no position kept there is nothing to end, and no signal is sent.
    if (!_previewOn && !_previewAt)
        return;
    if (_thumbs)
        _thumbs->endScrub();
    _previewOn = false;
    _previewAt.reset();
    _previewFrame.clear();
    emit previewChanged();
}

void PlayerScreen::_ensureThumbs()
{
    if (_thumbs)
        return;
    SeekThumbnailer::Settings settings;
    settings.onThumbnail = [this](const QByteArray &jpeg) {
        // A frame that arrives after the drag is dropped, or it would refill the preview that
        // _endPreview cleared.
        if (_gone() || !_previewOn)
            return;
        _previewFrame = jpeg;
        ++_previewTick;
        emit previewChanged();
    };
    // Reads _seeks directly, since asking through seeks() would create a coordinator just to learn
    // that it is idle.
    settings.busy = [this] { return _seeks && _seeks->inFlight(); };
    settings.engineFactory = thumbEngine;
    _thumbs = std::make_unique<SeekThumbnailer>(std::move(settings));
}

QString PlayerScreen::previewSize() const
{
    return previewSizeName();
}

QString PlayerScreen::previewImage() const
{
    return jpegDataUrl(_previewFrame);
}

} // namespace zelvo
