// The network player's queue: the next and previous file, the queue panel,
// the up-next card (early at the credits or at the end of a file) with its
// countdown, and resuming a stopped file.
#include "ui/homemedia/player/networkplayer.h"

#include "data/settings/settingsstore.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "homenet/dlna/dlnaclient.h"
#include "player/mpv/mpvplayer.h"
#include "player/sleeptimer.h"
#include "player/streaminfo.h"
#include "state/appstate.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/kit/l10n.h"

namespace zelvo {

// Moves playback through a PlayQueue. A picked, skipped-to or counted-down entry is put in
// _upNext, and _playNext() takes it from there, resolves its address and only then replaces _queue
// and _url. _checkUpNext() asks _schedule whether an early card is due, _startNextUp() shows it
// and _nextUpTick() counts it down. _generation guards the waiting: raising it makes a _playNext()
// that is still resolving give up. A stopped file comes back through _resumeStopped() and
// _reopenAt(), with the queue left as it is.
std::function<QCoro::Task<QList<MediaChapter>>(QPointer<MpvPlayer> player)> NetworkPlayerScreen::readChapters =
    &readMpvChapters;

namespace {

MediaTime mediaTime(double seconds)
{
    // Seconds become whole microseconds, the rest cut off: 1.5 gives 1500000.
    return MediaTime(qint64(seconds * 1e6));
}

std::optional<double> startOf(const std::optional<std::chrono::milliseconds> &at)
{
    // Nothing, zero and negative all mean no start position, so the file opens from its beginning;
    // 90500 ms gives 90.5 s.
    return at && at->count() > 0 ? std::optional<double>(double(at->count()) / 1000.0) : std::nullopt;
}

// The file's artwork when it names it by a web address.
QString pictureOf(const QueuedFile &file)
{
    return file.thumbnail && DlnaClient::isWebLink(*file.thumbnail) ? *file.thumbnail : QString();
}

bool localPath(const QString &url)
{
    return !url.contains(QStringLiteral("://"));
}

} // namespace

bool NetworkPlayerScreen::_hasList() const
{
    return _queue && _queue->items.size() > 1;
}

bool NetworkPlayerScreen::_hasNext() const
{
    // An index below 0 means that the playing file has no place in the queue, so nothing follows
    // it.
    return _queue && _queue->index >= 0 && _queue->advance().has_value();
}

QVariantMap NetworkPlayerScreen::upNextCard() const
{
    const QueuedFile *file = _upNext ? _upNext->current() : nullptr;
    if (!file)
        return {};
    return {{QStringLiteral("title"), file->title},
            {QStringLiteral("picture"), pictureOf(*file)}};
}

QVariantList NetworkPlayerScreen::queueRows() const
{
    QVariantList rows;
    if (!_queue)
        return rows;
    for (qsizetype i = 0; i < _queue->items.size(); ++i) {
        const QueuedFile &file = _queue->items.at(i);
        rows.append(QVariantMap{{QStringLiteral("title"), file.title},
                                {QStringLiteral("picture"), pictureOf(file)},
                                {QStringLiteral("current"), i == _queue->index},
                                {QStringLiteral("watched"), homeMediaResume().isWatched(file.key)}});
    }
    return rows;
}

double NetworkPlayerScreen::_seekOrPosition() const
{
    // The order matters: the newest wish comes first, then the seek under way, then the player's
    // own position. The stored _position serves only when no player is active.
    if (const std::optional<double> queued = _seeks ? _seeks->pendingTarget() : std::nullopt)
        return *queued;
    if (_seekTarget)
        return *_seekTarget;
    if (MpvPlayer *player = _activePlayer())
        return player->position().value_or(0);
    return _position;
}

// ---- previous and next ---------------------------------------------------

void NetworkPlayerScreen::_skipNext()
{
    // While a file is being prepared a second press does nothing, so quick presses don't skip
    // entries or race two openings.
    if (_hasNext() && !_preparing)
        _playFromList(_queue->index + 1, _controls);
}

void NetworkPlayerScreen::_skipPrevious()
{
    if (!_hasList() || _preparing)
        return;
    // Judged by where playback is heading, so a press just after a long jump forward restarts the
    // file. The first entry has nothing before it and restarts too.
    if (prevRestarts(mediaTime(_seekOrPosition())) || _queue->index <= 0) {
        _restart();
        return;
    }
    _playFromList(_queue->index - 1, _controls);
}

void NetworkPlayerScreen::_restart()
{
    if (_stopped) {
        // A stored 0 becomes no start position in startOf(), so the stopped file reopens from its
        // beginning and not from where it stopped.
        _stopPosition = std::chrono::milliseconds(0);
        _resumeStopped();
        return;
    }
    MpvPlayer *player = _activePlayer();
    if (!player)
        return;
    _seekTo(0);
    if (!player->playing())
        player->setProperty(QStringLiteral("pause"), false);
}

QCoro::Task<> NetworkPlayerScreen::_playFromList(int index, bool keepControls)
{
    if (_listOpen)
        _closeList();
    // Choosing the file already playing only closes the panel; an index outside the list is
    // dropped.
    if (!_queue || index == _queue->index || index < 0 || index >= _queue->items.size())
        co_return;
    _book();
    // Must come before _upNext is set, since it clears _upNext. It also makes a _playNext() that
    // is still resolving give up.
    _cancelNextUp(true);
    _upNext = PlayQueue<QueuedFile>{_queue->items, index};
    co_await _playNext(keepControls);
}

// ---- opening the next file -----------------------------------------------

QCoro::Task<> NetworkPlayerScreen::_playNext(bool keepControls)
{
    _countdownTimer.stop();
    if (!_upNext)
        co_return;
    std::optional<PlayQueue<QueuedFile>> pick = std::exchange(_upNext, std::nullopt);
    QPointer<NetworkPlayerScreen> self(this);
    // Each run keeps its own number. A later run or a cancel raises the member, and gone() then
    // tells this one to stop without touching the state.
    const int generation = ++_generation;
    _preparing = true;
    _notify();
    const auto gone = [self, generation] { return !self || self->_gone() || self->_generation != generation; };

    std::optional<std::pair<QString, QString>> resolved = std::exchange(_prepared, std::nullopt);
    std::optional<QString> url;
    bool failed = false;
    while (pick) {
        const QueuedFile item = *pick->current();
        // An address resolved earlier but held back by the PIN or a covering page is used again,
        // provided the entry is the same one.
        if (resolved && resolved->first == item.id) {
            url = resolved->second;
        } else {
            try {
                if (item.resolve) {
                    auto resolving = item.resolve(gone);
                    url = co_await std::move(resolving);
                }
            } catch (...) {
                failed = true;
            }
        }
        if (gone())
            co_return;
        // An entry that resolves to nothing is passed over and the one after it is tried; an
        // opener that throws ends the search instead.
        if (url || failed)
            break;
        pick = pick->advance();
    }
    if (!self || !_mounted())
        co_return;
    // Cleared only now: until the address is known, an early card's file is still playing and
    // seeks must not cancel the opening.
    _early = false;

    if (!pick || !url || failed) {
        _preparing = false;
        _controls = true;
        _notify();
        _toast(QStringLiteral("Couldn't open the next file."), QStringLiteral("Sıradaki dosya açılamadı."), true);
        co_return;
    }
    const QueuedFile item = *pick->current();
    if (_askingPin || _covered) {
        // Offered again once the PIN was given (or the page above went),
        // without asking the opener twice.
        _prepared = std::pair(item.id, *url);
        // _playOnShown() picks this up and shows the card again; its countdown then returns here
        // and finds the address in _prepared.
        _pendingNext = pick;
        _preparing = false;
        _notify();
        co_return;
    }
    // The file being left keeps where it stood.
    _book();
    // The old file's connections go before _url and _queue change, so that its late signals aren't
    // taken for the new file's.
    for (const QMetaObject::Connection &sub : std::as_const(_subs))
        disconnect(sub);
    _subs.clear();
    _queue = pick;
    _url = *url;
    _title = item.title;
    _position = 0;
    _duration = 0;
    _playing = true;
    _stopped = false;
    _stopPosition.reset();
    _preparing = false;
    if (!accessibleNavigation() && !keepControls)
        _controls = false;
    _schedule.reset();
    // Forgotten so that the chapters are read again even when the same address plays twice in a
    // row.
    _chaptersUrl.reset();
    if (_seeks)
        _seeks->cancel();
    _subtitles->reset();
    _extraSubtitles.clear();
    _notify();
    try {
        auto opening = dp->open(*url, startOf(homeMediaResume().resumeAt(item.key)), localPath(*url));
        co_await std::move(opening);
    } catch (...) {
        // The player reports it; the error card shows it.
    }
    // Runs before the check on self because it needs only local copies. The entry is told after a
    // failed open as well.
    if (item.opened)
        item.opened(*url);
    if (!self || !_mounted())
        co_return;
    _autoSubtitle();
    _scheduleHide();
}

// ---- up-next -------------------------------------------------------------

void NetworkPlayerScreen::_checkUpNext()
{
    MpvPlayer *player = _activePlayer();
    // A stopped file, or one shown in the other picture-in-picture player, has no running end to
    // announce.
    if (!_mounted() || !player || _stopped || (_avPip && _avPip->phase() != AvPipPhase::idle) || !_queue)
        return;
    const MediaTime duration = mediaTime(player->duration().value_or(0));
    if (duration != _schedule.duration()) {
        _schedule.update(duration);
        if (duration.count() > 0 && _chaptersUrl != _url) {
            // Set before the reading starts. The duration may change again meanwhile, and each
            // change would otherwise start another read of the same file.
            _chaptersUrl = _url;
            _readChaptersFor(player, _url);
        }
    }
    AppState &state = AppState::instance();
    // The schedule hears this on each call, so it can keep track of the position even while no new
    // card may come up.
    const bool allowed = !_upNext && !_preparing && !_askingPin && !_covered && !player->completed()
        && (!state.hasSettings() || state.settings().autoPlayNext()) && !SleepTimer::instance().endOfTitle();
    switch (_schedule.at(mediaTime(_seekOrPosition()), allowed)) {
    case UpNextStep::none:
        break;
    case UpNextStep::hide:
        // Only an early card goes when playback moves back out of its range; a card at the end of
        // the file stays.
        if (_upNext && _early)
            _cancelNextUp(true);
        break;
    case UpNextStep::show:
        // The last entry has no next one, so a card that is due there simply doesn't appear.
        if (std::optional<PlayQueue<QueuedFile>> next = _queue->advance())
            _startNextUp(*next, true);
        break;
    }
}

QCoro::Task<> NetworkPlayerScreen::_readChaptersFor(QPointer<MpvPlayer> player, QString url)
{
    QPointer<NetworkPlayerScreen> self(this);
    QList<MediaChapter> chapters;
    try {
        auto reading = readChapters(player);
        chapters = co_await std::move(reading);
    } catch (...) {
        // No chapters: the card comes 10 s before the end.
    }
    // Another file may have started during the read, and its schedule must not get these chapters.
    if (!self || !_mounted() || _url != url || chapters.isEmpty())
        co_return;
    _schedule.update(_schedule.duration(), chapters);
    // The credits may already be running when the chapters arrive, so the check doesn't wait for
    // the next position.
    _checkUpNext();
}

// The queue comes by value because callers pass *_upNext itself to start the same card over.
void NetworkPlayerScreen::_startNextUp(PlayQueue<QueuedFile> queue, bool early)
{
    _countdownTimer.stop();
    // The controls stay up with an end card. An early card lies over a playing file and lets them
    // hide.
    if (!early)
        _hideTimer.stop();
    _upNext = std::move(queue);
    _early = early;
    _countdown = 10;
    _notify();
    _countdownTimer.start();
}

void NetworkPlayerScreen::_nextUpTick()
{
    if (!_mounted() || _covered)
        return;
    if (MpvPlayer *player = _activePlayer(); _early && player) {
        // During a seek the count stands still, and the card may go if the target lies before its
        // range.
        if (_scrubbing()) {
            _checkUpNext();
            return;
        }
        // An early card counts only while its file plays.
        if (!player->completed() && (!player->playing() || player->buffering()))
            return;
    }
    // From 10, nine ticks bring the count to 1 and the tenth opens the file.
    if (_countdown > 1) {
        --_countdown;
        _notify();
        return;
    }
    _playNext();
}

void NetworkPlayerScreen::_cancelNextUp(bool all)
{
    if (_early) {
        // Seeking, play and pause leave an early card alone.
        if (!all)
            return;
        _schedule.withdraw();
        _early = false;
    }
    _countdownTimer.stop();
    _pendingNext.reset();
    const bool preparing = _preparing;
    // The suspended _playNext() leaves without clearing _preparing once its number is out of date,
    // so that flag is cleared here too. Left set, it would block the skips.
    if (preparing)
        ++_generation;
    if (_upNext || preparing) {
        _upNext.reset();
        _preparing = false;
        if (_mounted())
            _notify();
    }
}

void NetworkPlayerScreen::_dismissNextUp()
{
    // _cancelNextUp() tells the schedule only about an early card, so the user's refusal is passed
    // on here for both kinds.
    _schedule.cancel();
    _cancelNextUp(true);
}

// ---- resuming a stopped file ---------------------------------------------

QCoro::Task<> NetworkPlayerScreen::_resumeStopped()
{
    _cancelNextUp(true);
    // Taken out as it is read, so a later resume can't start from an old place.
    const std::optional<double> from = startOf(std::exchange(_stopPosition, std::nullopt));
    _stopped = false;
    dp->clearFreezeFrame();
    _notify();
    auto reopening = _reopenAt(from);
    co_await std::move(reopening);
}

QCoro::Task<> NetworkPlayerScreen::_reopenAt(std::optional<double> from)
{
    QPointer<NetworkPlayerScreen> self(this);
    const QString url = _url;
    bool reopened = false;
    try {
        auto reopening = dp->reopenInPlace(url, from);
        reopened = co_await std::move(reopening);
        // A refused reopening falls back to a full open at the same position. dp belongs to the
        // screen, so self is checked first.
        if (self && !reopened) {
            auto opening = dp->open(url, from, localPath(url));
            co_await std::move(opening);
        }
    } catch (...) {
        // The error card shows a failed open.
    }
    if (!self)
        co_return;
    // Reached after a failed open as well, as the exception ends above.
    _restoreSubtitle();
    if (_mounted())
        _notify();
}

// ---- queue panel ---------------------------------------------------------

void NetworkPlayerScreen::_openList()
{
    if (!_hasList())
        return;
    _hideTimer.stop();
    _listOpen = true;
    _notify();
}

void NetworkPlayerScreen::_closeList()
{
    if (!_listOpen)
        return;
    _listOpen = false;
    // The panel may hold the keyboard; without taking the focus back, keyPressEvent() would get no
    // more keys.
    forceActiveFocus();
    _scheduleHide();
    _notify();
}

} // namespace zelvo
