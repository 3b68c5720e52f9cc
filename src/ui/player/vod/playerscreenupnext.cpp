// The end of an on-demand title: the up-next card, its countdown and the
// chapters that place it where the credits begin.
#include "ui/player/screen/playerscreen.h"

#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "player/sleeptimer.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/player/screen/pipwiring.h"
#include "ui/player/screen/playerscreenshared.h"

#include <chrono>

namespace zelvo {

namespace {

// Counts as on while no settings are loaded.
bool autoPlayNext()
{
    return !AppState::instance().hasSettings() || AppState::instance().settings().autoPlayNext();
}

} // namespace

// Feeds the length and position to _upNext and raises or withdraws the early card by its answer.
// It does nothing once the title was stopped or broke off, or while the active URL is not this
// title's.
void PlayerScreen::_checkUpNext(std::optional<double> position)
{
    MpvPlayer *player = _activePlayer();
    if (_live || !_vod || !player || _gone() || dp->active()->url != _vodUrl || _stopped || _endedEarly)
        return;
    const MediaTime duration = micro(player->duration().value_or(0));
    // The length may become known or change during play, so it is compared on each call. Chapters
    // are requested once per URL, and only when there is a real length.
    if (duration != _upNext.duration()) {
        _upNext.update(duration);
        if (duration.count() > 0 && _chaptersFor != _vodUrl)
            _readChapters(player, _vodUrl);
    }
    // Not while the platform's player has the stream.
    const bool allowed = !_nextUp && !_inBackground && (!_avPip || _avPip->phase() == AvPipPhase::idle)
        && autoPlayNext() && !SleepTimer::instance().endOfTitle();
    // A pending seek target goes before the played position, so the card follows the place the
    // viewer is heading for.
    const std::optional<double> asked = _seekTarget ? _seekTarget : position;
    if (!asked)
        return;
    switch (_upNext.at(micro(*asked), allowed)) {
    case UpNextStep::hide:
        // Only an early card depends on the position; one raised at the end stays.
        if (_nextUp && _nextUpEarly)
            _withdrawNextUp();
        break;
    case UpNextStep::show:
        if (std::optional<VodTarget> next = _nextAfter(*_vod))
            _startNextUp(*next, true);
        break;
    case UpNextStep::none:
        break;
    }
}

// Picks the next episode or the next playable queue entry. An episode keeps the item, episode list
// and queue; a queue entry brings its own item and the queue from the pick, without an episode
// list. The start stays 0 because _playNext fills in the resume point.
std::optional<VodTarget> PlayerScreen::_nextAfter(const VodTarget &target) const
{
    const std::function<bool(const VodQueueItem &)> playable = [this](const VodQueueItem &queued) {
        return _canPlay(queued);
    };
    const std::optional<UpNextPick<VodQueueItem>> pick = resolveUpNext<VodQueueItem>(
        autoPlayNext(), target.episode, _live, playable, target.episodes, target.queue);
    if (!pick)
        return std::nullopt;
    if (pick->episode)
        return VodTarget{target.item, pick->episode, target.episodes, std::chrono::milliseconds(0), target.queue};
    const VodQueueItem *queued = pick->queued();
    if (!queued)
        return std::nullopt;
    return VodTarget{queued->item, queued->episode, {}, std::chrono::milliseconds(0), pick->queue};
}

// An entry without an episode must be a movie, as a series alone names nothing to play. Beyond
// that, a downloaded copy or a stream URL is enough.
bool PlayerScreen::_canPlay(const VodQueueItem &queued) const
{
    if (!queued.item || (!queued.episode && !dynamic_cast<const Movie *>(queued.item.get())))
        return false;
    const VodTarget target{queued.item, queued.episode, {}, std::chrono::milliseconds(0), std::nullopt};
    return _localPath(target).has_value() || _streamUrl(target).has_value();
}

QCoro::Task<> PlayerScreen::_readChapters(QPointer<MpvPlayer> player, QString url)
{
    QPointer<PlayerScreen> self(this);
    // Set before the wait, so that further position updates do not start a second read for the
    // same URL.
    _chaptersFor = url;
    const QList<MediaChapter> chapters = co_await readChapters(player);
    // Another title may have started during the wait, and its timing must not be set from these
    // chapters.
    if (!self || _gone() || _vodUrl != url || chapters.isEmpty())
        co_return;
    _upNext.update(_upNext.duration(), chapters);
    // The chapters can move the card's point to before the current position, so it is checked at
    // once.
    if (player && player == _activePlayer())
        _checkUpNext(player->position());
}

// An empty map means there is no card.
QVariantMap PlayerScreen::nextUpCard() const
{
    if (!_nextUp || !_nextUp->item)
        return {};
    const L10nPtr l = L10n::active();
    QString subtitle;
    QString picture;
    if (const auto *movie = dynamic_cast<const Movie *>(_nextUp->item.get()))
        picture = movie->icon.value_or(QString());
    else if (const auto *series = dynamic_cast<const Series *>(_nextUp->item.get()))
        picture = series->cover.value_or(QString());
    if (const std::optional<Episode> &episode = _nextUp->episode) {
        const QString title = episode->title.isEmpty()
            ? l->pick(QStringLiteral("Episode %1"), QStringLiteral("Bölüm %1")).arg(episode->number)
            : episode->title;
        // Season 2, episode 5 titled "Home" gives "S2 E5 · Home". The title is filled in last, so
        // a percent sign followed by a digit in it is not taken for a placeholder.
        subtitle = l->pick(QStringLiteral("S%1 E%2 · %3"), QStringLiteral("S%1 B%2 · %3"))
                       .arg(episode->season)
                       .arg(episode->number)
                       .arg(title);
        if (episode->image)
            picture = *episode->image;
    }
    return {{QStringLiteral("title"), _nextUp->item->name},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("picture"), picture},
            {QStringLiteral("left"), _nextUpLeft},
            {QStringLiteral("total"), kNextUpSeconds},
            // Play now takes the focus only on a card raised at the end.
            {QStringLiteral("autofocus"), !_nextUpEarly}};
}

// Replaces any card already up and restarts the count from the full kNextUpSeconds.
void PlayerScreen::_startNextUp(VodTarget target, bool early)
{
    _nextUpTimer.stop();
    _nextUp = std::move(target);
    _nextUpEarly = early;
    _nextUpLeft = kNextUpSeconds;
    _notify();
    _nextUpTimer.start();
}

// One step of the countdown. With 3 left, two ticks show 2 and 1 and the third starts the next
// title, so 0 is never shown.
void PlayerScreen::_nextUpTick()
{
    if (_gone() || !_nextUp)
        return;
    MpvPlayer *player = _activePlayer();
    if (_nextUpEarly && player) {
        // While the viewer scrubs, the count stands still and the position is judged again, which
        // takes the card away if the target lies before the credits.
        if (_scrubbing()) {
            _checkUpNext(player->position());
            return;
        }
        // An early card waits with the picture.
        if (!player->completed() && (!player->playing() || player->buffering()))
            return;
    }
    if (_nextUpLeft > 1) {
        --_nextUpLeft;
        _notify();
        return;
    }
    _playNext();
}

void PlayerScreen::_withdrawNextUp()
{
    _nextUpTimer.stop();
    // _upNext is told before the fields below are cleared, because they say whether the card was
    // an early one.
    if (_nextUp && _nextUpEarly)
        _upNext.withdraw();
    if (!_nextUp && !_nextUpEarly)
        return;
    _nextUp.reset();
    _nextUpEarly = false;
    _notify();
}

// _upNext is cancelled as well as the card removed, since _onCompleted asks it whether the viewer
// dismissed the offer before raising another.
void PlayerScreen::_dismissNextUp()
{
    _upNext.cancel();
    _withdrawNextUp();
}

void PlayerScreen::_playNext()
{
    _nextUpTimer.stop();
    if (!_nextUp || !_vod || _gone())
        return;
    // The target is taken out and cleared first, so a further call finds nothing to start.
    VodTarget next = *std::exchange(_nextUp, std::nullopt);
    _nextUpEarly = false;
    // Must come before _startVod, which replaces _vod and _vodUrl and with them the title this
    // booking is for.
    _bookWatched();
    next.start = _resumeFor(next);
    _startVod(next);
}

// Sorts out why playback stopped: the sleep timer ends the evening, an early card gives way to its
// title, a real end raises the card, and a stop before the end is kept as a break that can be
// retried.
void PlayerScreen::_onCompleted()
{
    MpvPlayer *player = _activePlayer();
    if (!_vod || !player || _gone() || _openFailed
        || (!dp->active()->url.isEmpty() && dp->active()->url != _vodUrl))
        return;
    const double position = player->position().value_or(0);
    const double duration = player->duration().value_or(0);
    const bool reached = vodReachedEnd(micro(position), micro(duration));
    if (SleepTimer::instance().endOfTitle() && reached) {
        _withdrawNextUp();
        _saveProgress();
        SleepTimer::instance().titleEnded();
        return;
    }
    // The file ran out before the countdown did, so the next title starts without waiting. During
    // a scrub the viewer may still go back, and nothing starts.
    if (_nextUp && _nextUpEarly) {
        if (!_scrubbing())
            _playNext();
        return;
    }
    // Saved before _endedEarly is set below, because _saveProgress passes that flag on as dropped.
    _saveProgress();
    _hideTimer.stop();
    if (reached) {
        const std::optional<VodTarget> next = _upNext.dismissed() ? std::nullopt : _nextAfter(*_vod);
        if (!next || _inBackground) {
            // In the background no card is raised; the next title is put aside instead. In the
            // foreground this branch means there is none.
            _deferredNext = _inBackground ? next : std::nullopt;
            _controls = true;
            _notify();
            return;
        }
        _startNextUp(*next);
        return;
    }
    const MediaTime retry = vodRetryStart(_started || _advanced, micro(position),
                                          std::chrono::duration_cast<MediaTime>(_vod->start));
    _endedEarly = true;
    // MediaTime counts microseconds, so 90500000 becomes 90.5 seconds. retryStart reads this value
    // as long as _endedEarly is set.
    _retryFrom = double(retry.count()) / 1e6;
    _controls = true;
    _notify();
    if (_pip)
        _pip->pushSession(true);
}

} // namespace zelvo
