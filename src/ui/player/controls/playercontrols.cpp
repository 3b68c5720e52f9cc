// The controls of the player screen: volume and mute, the aspect cycle,
// full screen, the side panel, the hide rule, the title line.
#include "ui/player/screen/playerscreen.h"

#include "core/textfold.h"
#include "data/settings/settingsstore.h"
#include "player/screens/streaminforows.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <algorithm>

namespace zelvo {

// _leaveFullscreen reaches the window through this variable, so another function can be put in its
// place without changing the screen.
std::function<void(QWindow *, bool)> PlayerScreen::applyFullscreen = &setWindowFullscreen;

namespace {

// The one source of the next aspect: _cycleAspect applies it, while nextAspectName and
// nextAspectIcon announce it, so the button cannot promise a different aspect from the one a press
// gives.
VideoAspect nextAspect(VideoAspect aspect)
{
    return VideoAspectFit::cycledWithin(aspect, {VideoAspect::fit, VideoAspect::fill, VideoAspect::stretch});
}

} // namespace

double PlayerScreen::volume() const
{
    return dp ? dp->volume() : 100;
}

void PlayerScreen::_setVolume(double volume)
{
    if (!dp || _disposed)
        return;
    // Steps may overshoot, since _nudgeVolume adds without looking: 98 plus 5 becomes 100 here,
    // and 3 minus 5 becomes 0.
    volume = std::clamp(volume, 0.0, 100.0);
    // The player gets the exact value while the stored one is at least 1: 0.4 plays as 0.4 and is
    // saved as 1.
    dp->setVolume(volume);
    // Zero is never stored: a screen opened after a mute starts audible.
    if (volume > 0 && AppState::instance().hasSettings())
        AppState::instance().settings().setPlayerVolume(std::clamp(volume, 1.0, 100.0));
    _showControls();
}

// Mute is no state of its own, just volume 0. At 35 the first press remembers 35 and sets 0, the
// next one sets 35 again. With no remembered volume above zero, unmuting goes to 100.
void PlayerScreen::_toggleMute()
{
    const double now = volume();
    if (now > 0) {
        _volumeBeforeMute = now;
        _setVolume(0);
        return;
    }
    _setVolume(_volumeBeforeMute > 0 ? _volumeBeforeMute : 100);
}

void PlayerScreen::_nudgeVolume(double step)
{
    _setVolume(volume() + step);
}

QString PlayerScreen::aspectNote(VideoAspect aspect)
{
    return aspectNow(*L10n::active(), aspect);
}

QString PlayerScreen::nextAspectName() const
{
    const auto l = L10n::active();
    switch (nextAspect(_aspect)) {
    case VideoAspect::fill:
        return l->pick(QStringLiteral("Fill screen"), QStringLiteral("Ekranı doldur"));
    case VideoAspect::stretch:
        return l->pick(QStringLiteral("Stretch to screen"), QStringLiteral("Ekrana uzat"));
    default:
        return l->pick(QStringLiteral("Fit"), QStringLiteral("Sığdır"));
    }
}

void PlayerScreen::_cycleAspect()
{
    if (_gone())
        return;
    setAspect(nextAspect(_aspect));
    emit toastRequested(aspectNote(_aspect));
}

bool PlayerScreen::windowFullscreen() const
{
    return isWindowFullscreen(window());
}

// The flag is cleared and _notify runs even when the item is in no window; only the window call is
// skipped.
void PlayerScreen::_leaveFullscreen()
{
    _madeFullscreen = false;
    if (QQuickWindow *shown = window())
        applyFullscreen(shown, false);
    _notify();
}

// Before one of the three flags is set, a player that is not playing does not count as paused.
// Otherwise _hideFired would keep the controls up for that whole time.
bool PlayerScreen::paused() const
{
    MpvPlayer *player = _activePlayer();
    if (!(_started || _advanced || _stopped) || !player)
        return false;
    return !player->playing();
}

// The first group of conditions returns without a new countdown, so whatever ends such a state has
// to start one, as setOverBar(false) and setControlFocus(false) do.
void PlayerScreen::_hideFired()
{
    if (_gone() || _locked || _sideList || _overBar || _controlFocus || paused() || (_nextUp && !_nextUpEarly)
        || accessibleNavigation())
        return;
    // The pointer resting where the bars are keeps them.
    if (_hoverAt && _pointerOverBars(*_hoverAt)) {
        // A resting pointer sends no further events, so the check has to schedule its own next run
        // or the controls would stay for good.
        _scheduleHide();
        return;
    }
    _controls = false;
    _notify();
}

void PlayerScreen::hover(double x, double y)
{
    _hoverAt = QPointF(x, y);
    _showControls();
}

void PlayerScreen::setOverBar(bool over)
{
    // A repeated report of the same state must not restart the countdown.
    if (_overBar == over)
        return;
    _overBar = over;
    if (over)
        _hideTimer.stop();
    else
        _scheduleHide();
}

// Gaining focus leaves a running countdown alone, unlike setOverBar: _hideFired sees the flag when
// the timer fires and keeps the controls.
void PlayerScreen::setControlFocus(bool focused)
{
    if (_controlFocus == focused)
        return;
    _controlFocus = focused;
    if (!focused)
        _scheduleHide();
}

// Only the sign of the delta counts: -3 and -120 both raise the volume by 5, and 0 changes
// nothing.
void PlayerScreen::wheel(double deltaY)
{
    // A wheel turned away from the user (up) gives a negative delta here.
    if (deltaY < 0)
        _nudgeVolume(5);
    else if (deltaY > 0)
        _nudgeVolume(-5);
}

void PlayerScreen::openList()
{
    if (_gone() || _noAccount)
        return;
    ++_listOpens;
    openSideList();
    // The controls stay up behind the open list: the countdown is stopped here, and _hideFired
    // refuses to hide while _sideList is set.
    _controls = true;
    _hideTimer.stop();
    _notify();
}

// These conditions must match the branches of popDeclined, or a back would be declined with
// nothing there to take it. With the list open in full screen, the first back closes the list, the
// second leaves full screen and only the third may leave the page. A next-up card that is still
// early blocks nothing.
bool PlayerScreen::canLeave() const
{
    return !_sideList && !(_nextUp && !_nextUpEarly) && !windowFullscreen();
}

void PlayerScreen::popDeclined()
{
    // The page's guard declined a back (Escape): the list, then a counting
    // card, then full screen take it.
    if (_sideList) {
        closeSideList();
        return;
    }
    if (_nextUp && !_nextUpEarly) {
        _dismissNextUp();
        return;
    }
    if (windowFullscreen())
        _leaveFullscreen();
}

// Empty while there is no channel or item to name. An episode adds its numbers to the item's name,
// so season 2, episode 5 of "Show" reads "Show · S2 E5" in English.
QString PlayerScreen::title() const
{
    if (_live) {
        const ChannelPtr shown = _channel;
        return shown ? shown->name : QString();
    }
    if (!_vod || !_vod->item)
        return {};
    if (!_vod->episode)
        return _vod->item->name;
    return L10n::active()->pick(QStringLiteral("%1 · S%2 E%3"), QStringLiteral("%1 · S%2 B%3"))
        .arg(_vod->item->name)
        .arg(_vod->episode->season)
        .arg(_vod->episode->number);
}

// The last half second counts as the end: with a duration of 100, position 99.5 is enough. An
// unknown duration becomes 0 and never matches, and a live stream ends only when the player
// reports completion.
bool PlayerScreen::_atEnd(MpvPlayer *player) const
{
    if (player->completed())
        return true;
    const double duration = player->duration().value_or(0);
    return !_live && duration > 0 && player->position().value_or(0) >= duration - 0.5;
}

// Seeks to the start before unpausing. Both the screen and the player may be gone after the wait,
// hence the guarded pointers, and the player must still be the active one, or a replaced player
// would be started.
QCoro::Task<> PlayerScreen::_replay(QPointer<MpvPlayer> player)
{
    QPointer<PlayerScreen> self(this);
    _playStarting = true;
    _cancelNextUp();
    co_await seeks()->seek(0, SeekMode::exact);
    if (!self)
        co_return;
    // Cleared before the checks below, so the flag does not stay set when the player has been
    // replaced meanwhile.
    _playStarting = false;
    if (!_gone() && player && player == _activePlayer())
        player->setProperty(QStringLiteral("pause"), false);
}

QString PlayerScreen::qualityChipLabel() const
{
    const ChannelPtr shown = _channel;
    // A single variant leaves nothing to choose. The range check covers an index that does not fit
    // the variants of the channel now shown.
    if (!_live || !shown || shown->variants.size() < 2 || _variant < 0 || _variant >= shown->variants.size())
        return {};
    return shown->variants.at(_variant).label;
}

bool PlayerScreen::subtitlesOffered() const
{
    if (!_activePlayer())
        return false;
    if (!_live)
        return true;
    // A live stream needs a real subtitle track: "auto" and "no" are mpv's selection values, so a
    // list holding just those offers nothing.
    for (const QVariant &track : _seen.tracks) {
        const QVariantMap map = track.toMap();
        const QString id = map.value(QStringLiteral("id")).toString();
        if (map.value(QStringLiteral("type")).toString() == QLatin1String("sub") && id != QLatin1String("auto")
            && id != QLatin1String("no"))
            return true;
    }
    return false;
}

bool PlayerScreen::lastEpisode() const
{
    const auto spot = _episodeSpot();
    // With 10 episodes the last index is 9. A title without an episode spot answers false.
    return spot && spot->second == spot->first.size() - 1;
}

bool PlayerScreen::failed() const
{
    return _noAccount || (_live ? _gaveUp : vodFailed());
}

double PlayerScreen::speed() const
{
    return _live ? 1.0 : _speed.rate();
}

int PlayerScreen::singleSkipSeconds() const
{
    AppState &state = AppState::instance();
    // The fallback of 5 seconds equals the default in PlayerKeyContext.
    return state.hasSettings() ? state.settings().playerShortcuts().singleSkipSeconds() : 5;
}

bool PlayerScreen::playing() const
{
    MpvPlayer *player = _activePlayer();
    return player && player->playing();
}

QString PlayerScreen::nextAspectIcon() const
{
    switch (nextAspect(_aspect)) {
    case VideoAspect::fill:
        return QStringLiteral("crop");
    case VideoAspect::stretch:
        return QStringLiteral("open_in_full");
    default:
        return QStringLiteral("aspect");
    }
}

// Polls every 50 ms and gives up after kVodFirstFrameMs, so a stream that neither plays nor fails
// cannot block presses forever.
QCoro::Task<> PlayerScreen::_holdPresses()
{
    // Until the reopened stream plays (or fails), presses are ignored: one
    // landing while it opens would pause it.
    QPointer<PlayerScreen> self(this);
    _playStarting = true;
    std::optional<double> from;
    QElapsedTimer waited;
    waited.start();
    while (self && !_gone() && waited.elapsed() < kVodFirstFrameMs) {
        // Asked for again on each pass, because the player may be replaced during the sleep.
        MpvPlayer *player = _activePlayer();
        // While a resume is under way, neither an error nor playback is judged; only the time
        // limit can end the wait.
        if (!_resuming) {
            if (failed() || (dp && !dp->error().isEmpty()))
                break;
            // A player that says it is playing is not enough, its position has to advance. If the
            // first one seen is 12.0, then 12.2 keeps waiting and 12.3 ends the loop.
            if (player && player->playing() && !player->buffering() && player->position()) {
                if (!from)
                    from = player->position();
                else if (*player->position() - *from > 0.25)
                    break;
            }
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    if (self)
        _playStarting = false;
}

} // namespace zelvo
