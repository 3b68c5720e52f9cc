// The network player's queue: the next and previous file, the up-next
// card's countdown at the end of a file, and resuming a stopped file.
#include "ui/homemedia/networkplayer.h"

#include "player/mpvplayer.h"
#include "ui/homemedia/homemediastores.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "ui/kit/l10n.h"

namespace zelvo {

bool NetworkPlayerScreen::_hasList() const
{
    // A queue with a single file counts as no list, so _openList() and _hasNext() treat it like
    // having none.
    return _queue && _queue->items.size() > 1;
}

bool NetworkPlayerScreen::_hasNext() const
{
    // advance() returns the moved queue and leaves _queue as it is, so it can serve as a mere test
    // here.
    return _hasList() && _queue->advance().has_value();
}

QVariantMap NetworkPlayerScreen::upNextCard() const
{
    const QueuedFile *file = _upNext ? _upNext->current() : nullptr;
    if (!file)
        return {};
    // A thumbnail that does not start with "http" gives an empty picture; the prefix covers https
    // as well.
    return {{QStringLiteral("title"), file->title},
            {QStringLiteral("picture"), file->thumbnail && file->thumbnail->startsWith(QLatin1String("http"))
                                          ? *file->thumbnail : QString()}};
}

void NetworkPlayerScreen::_skipNext()
{
    if (_preparing || !_queue)
        return;
    if (std::optional<PlayQueue<QueuedFile>> next = _queue->advance()) {
        _upNext = next;
        _playNext();
    }
}

void NetworkPlayerScreen::_skipPrevious()
{
    if (_preparing)
        return;
    // Judges by where playback is heading: a queued seek target first, then _seekTarget, then the
    // current position. Right after a seek from 3 s to 600 s, the press is judged at 600 s.
    const std::optional<double> queued = _seeks ? _seeks->pendingTarget() : std::nullopt;
    const double at = queued ? *queued : _seekTarget ? *_seekTarget : _position;
    std::optional<PlayQueue<QueuedFile>> back = _queue ? queueBack(*_queue) : std::nullopt;
    if (!back || prevRestarts(std::chrono::microseconds(qint64(at * 1e6)))) {
        _seekTo(0);
        return;
    }
    // A step back also goes through _upNext, because _playNext() opens whatever queue position is
    // stored there.
    _upNext = back;
    _playNext();
}

void NetworkPlayerScreen::_startNextUp(PlayQueue<QueuedFile> queue, bool early)
{
    _upNext = std::move(queue);
    _early = early;
    // Counted down by a one-second timer, so the card stands for ten seconds, longer if an early
    // one has to wait.
    _countdown = 10;
    _countdownTimer.start();
    if (!early)
        _hideTimer.stop();
    _notify();
}

void NetworkPlayerScreen::_nextUpTick()
{
    if (!_mounted() || !_upNext) {
        _countdownTimer.stop();
        return;
    }
    MpvPlayer *player = _activePlayer();
    // An early card waits while its file is paused or buffering.
    if (_early && (!player || !player->playing() || player->buffering()))
        return;
    // From 10, nine ticks only refresh the card; the tenth reaches 0 and starts the file.
    if (--_countdown > 0) {
        _notify();
        return;
    }
    _countdownTimer.stop();
    _playNext();
}

void NetworkPlayerScreen::_cancelNextUp(bool all)
{
    // An early card survives an ordinary cancel; only all = true takes it away.
    if (_early && !all)
        return;
    _countdownTimer.stop();
    _pendingNext.reset();
    if (_preparing) {
        // A new generation makes gone() true in the _playNext() that is still resolving an
        // address, so it ends there instead of opening its file.
        ++_generation;
        _preparing = false;
    }
    const bool shown = _upNext.has_value();
    _upNext.reset();
    _early = false;
    if (shown)
        _notify();
}

void NetworkPlayerScreen::_dismissNextUp()
{
    _schedule.cancel();
    _cancelNextUp(true);
    _controls = true;
    _notify();
}

void NetworkPlayerScreen::_checkUpNext()
{
    // The early card at the credits comes with the chapter reading.
}

QCoro::Task<> NetworkPlayerScreen::_playNext()
{
    if (!_upNext || _closing)
        co_return;
    QPointer<NetworkPlayerScreen> self(this);
    // Taking the queue out of _upNext hides the card and makes a second call return at the check
    // above.
    PlayQueue<QueuedFile> target = *std::exchange(_upNext, std::nullopt);
    _countdownTimer.stop();
    _early = false;
    _preparing = true;
    const int generation = ++_generation;
    _notify();
    // Tested after the address wait and also handed to resolve(). self is tested first because the
    // other conditions read through it.
    const auto gone = [self, generation] { return !self || self->_closing || self->_generation != generation; };
    // Tries the target file and then those after it until one gives an address. With five files
    // and index 2 it tries 2, 3 and 4, then ends in the error message. A negative index skips the
    // loop.
    for (int i = target.index; i >= 0 && i < target.items.size(); i = target.index < 0 ? -1 : i + 1) {
        const QueuedFile file = target.items.at(i);
        std::optional<QString> url;
        try {
            if (file.resolve) {
                auto resolving = file.resolve(gone);
                url = co_await std::move(resolving);
            }
        } catch (...) {
            url.reset();
        }
        if (gone())
            co_return;
        if (!url)
            continue;
        _preparing = false;
        // Must come before the queue, position and duration change, since _book() reads all three:
        // any later, it would save under the new file's key.
        _book();
        for (const QMetaObject::Connection &sub : std::as_const(_subs))
            disconnect(sub);
        _subs.clear();
        // Uses i, not target.index, as files without an address may have been skipped.
        _queue = PlayQueue<QueuedFile>{target.items, i};
        _url = *url;
        _title = file.title;
        _position = 0;
        _duration = 0;
        _schedule.reset();
        if (_seeks)
            _seeks->cancel();
        _subtitles->reset();
        _extraSubtitles.clear();
        const std::optional<std::chrono::milliseconds> start = homeMediaResume().resumeAt(file.key);
        _notify();
        try {
            // resumeAt() counts in milliseconds and open() takes seconds, so 90500 becomes 90.5.
            // The last argument is true for an address without "://", such as a plain file path.
            auto opening = dp->open(*url, start ? std::optional<double>(start->count() / 1000.0) : std::nullopt,
                                    !url->contains(QStringLiteral("://")));
            co_await std::move(opening);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (file.opened)
            file.opened(*url);
        _autoSubtitle();
        co_return;
    }
    _preparing = false;
    _notify();
    _toast(QStringLiteral("Couldn't open the next file."), QStringLiteral("Sıradaki dosya açılamadı."), true);
}

QCoro::Task<> NetworkPlayerScreen::_resumeStopped()
{
    QPointer<NetworkPlayerScreen> self(this);
    // Taken and cleared in one step, so a stop position serves a single resume.
    const std::optional<std::chrono::milliseconds> at = std::exchange(_stopPosition, std::nullopt);
    _stopped = false;
    _notify();
    try {
        auto opening = dp->open(_url, at ? std::optional<double>(at->count() / 1000.0) : std::nullopt,
                                !_url.contains(QStringLiteral("://")));
        co_await std::move(opening);
    } catch (...) {
    }
    if (self)
        _notify();
}

void NetworkPlayerScreen::_openList()
{
    if (!_hasList())
        return;
    _listOpen = true;
    _notify();
}

void NetworkPlayerScreen::_closeList()
{
    _listOpen = false;
    forceActiveFocus();
    _scheduleHide();
    _notify();
}

void NetworkPlayerScreen::_openAudio() {}
void NetworkPlayerScreen::_openSubtitles() {}
void NetworkPlayerScreen::_openOptions() {}

} // namespace zelvo
