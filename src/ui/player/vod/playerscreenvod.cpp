// The on-demand side of the player screen: where a title comes from and
// where it starts, what starting it records, how its progress is booked,
// the episode steps, and when a title counts as failed and where Try
// again picks it up.
#include "ui/player/screen/playerscreen.h"

#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/downloads/downloadservice.h"
#include "player/creditstiming.h"
#include "player/playererror.h"
#include "player/screens/sidelistrules.h"
#include "player/screens/vodprogress.h"
#include "state/appstate.h"
#include "ui/player/screen/errorcard.h"
#include "ui/player/screen/playerscreenshared.h"
#include "ui/player/sheets/subtitlesession.h"

#include <QDateTime>

namespace zelvo {

namespace {

std::optional<QString> openProfileId()
{
    const std::optional<Profile> &profile = AppState::instance().profile();
    return profile ? std::optional<QString>(profile->id()) : std::nullopt;
}

// "S01 · B5": the recent list's label of an episode.
QString recentEpisodeLabel(const Episode &episode)
{
    return QStringLiteral("S%1 · B%2").arg(episode.season, 2, 10, QLatin1Char('0')).arg(episode.number);
}

} // namespace

// Gives the store only while the open profile is still the one this screen belongs to, so progress
// and history can't land in another profile. Callers must expect null.
UserStore *PlayerScreen::u() const
{
    return openProfileId() == _profileId ? AppState::instance().userStore() : nullptr;
}

// An episode decides the URL when there is one; otherwise the item must be a movie. A series
// without an episode, a missing source or a changed profile gives nothing.
std::optional<QString> PlayerScreen::_streamUrl(const VodTarget &target) const
{
    IptvSource *source = AppState::instance().source();
    if (!source || !target.item || openProfileId() != _profileId)
        return std::nullopt;
    if (target.episode)
        return source->episodeUrl(target.episode->id, target.episode->extension);
    if (const auto *movie = dynamic_cast<const Movie *>(target.item.get()))
        return source->movieUrl(movie->streamId, movie->extension);
    return std::nullopt;
}

std::optional<QString> PlayerScreen::_localPath(const VodTarget &target) const
{
    const std::optional<QString> profile = openProfileId();
    if (!profile || !target.item)
        return std::nullopt;
    return DownloadService::instance().localPath(*profile, target.offlineKey());
}

// Starts a title from a clean state. The URL is settled first, so a title that has none leaves the
// state of the current one untouched. After that, whatever belonged to the title before is
// cleared, and the open itself runs in _openVod.
void PlayerScreen::_startVod(VodTarget target, bool keepControls)
{
    // A downloaded copy wins over the stream.
    const std::optional<QString> local = _localPath(target);
    const std::optional<QString> url = local ? local : _streamUrl(target);
    if (!url) {
        _noAccount = true;
        _notify();
        return;
    }
    _openQuietly(keepControls);
    // Each start gets its own number; _openVod compares it after the wait and drops out if a newer
    // start has taken over.
    const int gen = ++_channelGen;
    _vod = target;
    _langSaved = false;
    _tracksApplied = false;
    if (_subs)
        _subs->reset();
    _skips.reset();
    _seekTarget.reset();

    // A resumed title counts its start as already saved, so _book measures the first new position
    // against it. A start of 0 means nothing was saved yet.
    _lastSavedMs = target.start.count() > 0 ? std::optional<qint64>(target.start.count()) : std::nullopt;
    _started = false;
    _advanced = false;
    _firstPos.reset();
    _stopped = false;
    _stoppedAt.reset();
    _endedEarly = false;
    _retryFrom.reset();
    _openFailed = false;
    _vodOpenTimer.stop();

    _nextUpTimer.stop();
    _nextUp.reset();
    _nextUpEarly = false;
    _deferredNext.reset();
    _upNext.reset();
    _chaptersFor.reset();

    // The series pointer is set right away, even if the episode never plays, while the recent
    // entry waits for _recordVodRecent.
    UserStore *store = u();
    if (store && target.episode) {
        if (const auto *series = dynamic_cast<const Series *>(target.item.get()))
            store->setSeriesPointer(series->seriesId, target.episode->id, target.episode->season,
                                    target.episode->number);
    }
    // A title that never starts stays out of the recent list.
    _recentDue = true;
    // One connection: running downloads would take the stream's place.
    if (!local && _single && _hold && !_hold->held())
        _hold->atSetUp(_single, false, false);

    // Set before the open, because _slotPlaysTitle, _checkUpNext and _onCompleted compare the
    // active URL with it.
    _vodUrl = *url;
    _isLocal = local.has_value();
    _progressTimer.stop();
    _notify();
    // Milliseconds become seconds: 90500 gives 90.5. A start of 0 is passed as no start at all.
    const std::optional<double> start =
        target.start.count() > 0 ? std::optional<double>(target.start.count() / 1000.0) : std::nullopt;
    _openVod(_vodUrl, start, _isLocal, gen);
}

QCoro::Task<> PlayerScreen::_openVod(QString url, std::optional<double> start, bool local, int gen)
{
    QPointer<PlayerScreen> self(this);
    // The catch block only notes the failure. The check for a newer start has to come first, or
    // the late failure of an old title would be shown as that of the new one.
    bool failed = false;
    try {
        co_await dp->open(url, start, local);
    } catch (const PlayerError &error) {
        // A link the player refuses (a scheme it does not play, a local
        // file from the provider) or a player that did not start.
        zlog("player", QStringLiteral("the title did not open: ") + error.message());
        failed = true;
    }
    if (!self || _gone() || gen != _channelGen)
        co_return;
    if (failed) {
        _failVodOpen();
        co_return;
    }
    // Progress and the wait for a first picture are timed from a successful open, not from the
    // request.
    _progressTimer.start();
    _vodOpenTimer.start();
    _notify();
}

// No picture and no progress this long after the open: the server may
// hold the connection without sending, which libmpv waits out for minutes.
void PlayerScreen::_onVodOpenTimeout()
{
    // Any sign of progress, a stop, an early end or another title in the slot makes this timeout
    // meaningless.
    if (_gone() || _live || !_vod || _started || _advanced || _stopped || _endedEarly || !_slotPlaysTitle())
        return;
    zlog("player", QStringLiteral("no picture %1 ms after the open").arg(kVodFirstFrameMs));
    _failVodOpen();
}

// The title counts as failed and the card offers Try again; a player still
// on screen (the title before, when the new one did not open) stops.
void PlayerScreen::_failVodOpen()
{
    // Set before the player is stopped: _onCompleted returns on this flag, so an end reported by
    // that stop is not handled as the end of a title.
    _openFailed = true;
    _progressTimer.stop();
    _vodOpenTimer.stop();
    if (MpvPlayer *player = _activePlayer())
        player->stop();
    _hideTimer.stop();
    _controls = true;
    _notify();
}

// Writes at most one recent entry per start, as only _startVod sets _recentDue again.
void PlayerScreen::_recordVodRecent()
{
    if (!_recentDue || _live || !_vod || !_vod->item)
        return;
    // Cleared before the history setting is read, so turning history on later does not add a title
    // that was passed over.
    _recentDue = false;
    UserStore *store = u();
    const bool history = !AppState::instance().hasSettings() || AppState::instance().settings().recordHistory();
    if (!store || !history)
        return;
    store->addRecent(RecentEntry{
        _vod->item->key, QDateTime::currentMSecsSinceEpoch(),
        _vod->episode ? std::optional<QString>(_vod->episode->id) : std::nullopt,
        _vod->episode ? std::optional<QString>(recentEpisodeLabel(*_vod->episode)) : std::nullopt});
}

// The empty check matters: without it, a slot with no URL would match a screen with no title.
bool PlayerScreen::_slotPlaysTitle() const
{
    return dp && dp->active() && !_vodUrl.isEmpty() && dp->active()->url == _vodUrl;
}

// Gathers the state into a view and leaves the decision to vodProgressToBook. Callers that change
// title or set _endedEarly call this first, while the state still describes what was playing.
void PlayerScreen::_saveProgress()
{
    if (_live)
        return;
    MpvPlayer *player = _activePlayer();
    VodBookingView view;
    view.hasTitle = _vod && _vod->item;
    view.hasPlayer = player != nullptr;
    view.started = _started || _advanced;
    view.stopped = _stopped;
    view.resuming = _resuming;
    view.dropped = _endedEarly;
    view.slotPlaysTitle = _slotPlaysTitle();
    view.waitingSeek = _seekTarget;
    if (player) {
        view.position = player->position();
        view.duration = player->duration();
    }
    // Reading _vod here relies on vodProgressToBook returning nothing when hasTitle is false.
    if (const auto booked = vodProgressToBook(view))
        _book(*_vod, booked->first, booked->second);
}

// Both _saveProgress and _bookWatched write through here, so they share _lastSavedMs and the test
// against it. An episode is stored under its series' key and its own id.
void PlayerScreen::_book(const VodTarget &target, qint64 positionMs, qint64 durationMs)
{
    if (!vodBookAccepts(_lastSavedMs, positionMs, durationMs) || !target.item)
        return;
    _lastSavedMs = positionMs;
    UserStore *store = u();
    if (!store)
        return;
    if (target.episode)
        store->saveEpisodeProgress(target.item->key, target.episode->id, positionMs, durationMs);
    else
        store->saveProgress(target.item->key, positionMs, durationMs);
}

// Marks the title as watched by booking its full length as the position: 3600.5 seconds are saved
// as 3600500 of 3600500 ms. With no known length nothing is booked.
void PlayerScreen::_bookWatched()
{
    MpvPlayer *player = _activePlayer();
    if (!_vod || !player || _stopped || !_slotPlaysTitle())
        return;
    const qint64 durationMs = qint64(player->duration().value_or(0) * 1000);
    if (durationMs > 0)
        _book(*_vod, durationMs, durationMs);
}

std::chrono::milliseconds PlayerScreen::_resumeFor(const VodTarget &target) const
{
    return resumeStart(u(), target.offlineKey());
}

// Gives the episode list and the index of the current episode, matched by id. A list with fewer
// than two episodes offers no steps.
std::optional<std::pair<QList<Episode>, int>> PlayerScreen::_episodeSpot() const
{
    if (!_vod || !_vod->episode || _vod->episodes.size() < 2)
        return std::nullopt;
    for (int i = 0; i < _vod->episodes.size(); ++i) {
        if (_vod->episodes.at(i).id == _vod->episode->id)
            return std::pair{_vod->episodes, i};
    }
    return std::nullopt;
}

void PlayerScreen::_goEpisode(int direction, bool keepControls)
{
    const auto spot = _episodeSpot();
    if (!spot || !_vod || _gone())
        return;
    MpvPlayer *player = _activePlayer();
    // A pending seek counts as the position, so stepping back right after a jump is judged by
    // where the jump goes.
    const double position = _seekTarget ? *_seekTarget : player ? player->position().value_or(0) : 0;
    // Back restarts the episode once it is more than 5 seconds in, and also on the first one. At
    // 42 seconds it seeks to 0; at 3 seconds on index 2 it opens index 1.
    if (direction < 0 && (position > 5 || spot->second == 0)) {
        _cancelNextUp();
        _runSeek(0, SeekMode::exact);
        if (_controls)
            _scheduleHide();
        return;
    }
    const int index = spot->second + direction;
    // Stepping past the last episode does nothing; the current one plays on.
    if (index < 0 || index >= spot->first.size())
        return;
    _withdrawNextUp();
    // Saved while _vod is still the old episode, since _startVod replaces it.
    _saveProgress();
    VodTarget next{_vod->item, spot->first.at(index), spot->first, std::chrono::milliseconds(0), _vod->queue};
    next.start = _resumeFor(next);
    _startVod(next, keepControls);
}

// Removes only a card raised at the end. An early one is left to _checkUpNext, which judges it by
// position.
void PlayerScreen::_cancelNextUp()
{
    if (!_nextUp || _nextUpEarly)
        return;
    _nextUpTimer.stop();
    _nextUp.reset();
    _notify();
}

// Collects the failure signs for vodFailedFrom. A live channel never counts as a failed title.
bool PlayerScreen::vodFailed() const
{
    if (_live)
        return false;
    MpvPlayer *player = _activePlayer();
    VodFailState state;
    state.dropped = _endedEarly;
    state.openFailed = _openFailed;
    state.playerError = dp && !dp->error().isEmpty();
    state.hasPlayer = player != nullptr;
    if (player) {
        // An ended file keeps libmpv unpaused: it does not play.
        state.completed = player->completed();
        state.playing = player->playing() && !state.completed;
        state.position = player->position().value_or(0);
        state.duration = player->duration().value_or(0);
    }
    state.started = _started || _advanced;
    return vodFailedFrom(state);
}

std::chrono::milliseconds PlayerScreen::retryStart(const VodTarget &target) const
{
    // After an early end the place was noted in _onCompleted, and it is used as it stands: 12.5
    // seconds gives 12500 ms.
    if (_endedEarly && _retryFrom)
        return std::chrono::milliseconds(qint64(*_retryFrom * 1000));
    const bool started = _started || _advanced;
    MpvPlayer *player = _activePlayer();
    // A stopped title is picked up from the position noted at the stop, not from what the player
    // reports now.
    const double position = _stopped ? _stoppedAt.value_or(0) : player ? player->position().value_or(0) : 0;
    const MediaTime from = vodRetryStart(started, micro(position), std::chrono::duration_cast<MediaTime>(target.start));
    return std::chrono::duration_cast<std::chrono::milliseconds>(from);
}

void PlayerScreen::retry()
{
    if (_gone())
        return;
    if (_live) {
        _reconnectLive(true);
        return;
    }
    if (!_vod)
        return;
    VodTarget again = *_vod;
    // Worked out before _startVod, which clears _endedEarly, _retryFrom, _started and _stoppedAt,
    // the fields this start is derived from.
    again.start = retryStart(*_vod);
    _startVod(again);
}

} // namespace zelvo
