// Between the television player and the live relay: which URL a live
// channel opens, moving a capture to a new source, rewinding a capture
// through the relay's replay, and the time-shift ring of an uncaptured one.
#include "tv/recorder/tvrecorder.h"

#include "data/sources/iptvsource.h"
#include "features/livetee/livetee.h"
#include "state/appstate.h"

#include <QDir>

namespace zelvo {

// The relay is asked for a stream by its URL alone, so a channel that needs request headers of its
// own has to be opened directly, as do HLS streams. Without a source there are no headers to look
// up, and the relay may be used.
bool TvRecorder::canRelay(const QString &url)
{
    if (isHlsUrl(url))
        return false;
    const IptvSource *source = AppState::instance().source();
    if (!source)
        return true;
    const std::optional<IptvSource::Headers> headers = source->headersFor(url);
    return !headers || headers->isEmpty();
}

// A video has at most one entry, so the old one goes first. An empty relay thus only forgets.
void TvRecorder::_rememberRelay(QObject *video, const QString &relay)
{
    _forgetRelay(video);
    if (video && !relay.isEmpty())
        _relayOf.emplace_back(QPointer<QObject>(video), relay);
}

void TvRecorder::_forgetRelay(QObject *video)
{
    // Entries of videos that are gone go too.
    std::erase_if(_relayOf, [video](const auto &entry) { return !entry.first || entry.first == video; });
}

std::optional<QString> TvRecorder::relayOf(QObject *video) const
{
    // The pointer turns null when its video is destroyed. Testing it first keeps a null argument
    // from matching such a dead entry.
    for (const auto &[held, relay] : _relayOf) {
        if (held && held == video)
            return relay;
    }
    return std::nullopt;
}

// True for the video of a running recording or buffer. A time shift does not count, as it has its
// own video and relay. The rewind methods below all rest on this test.
bool TvRecorder::_captured(QObject *video) const
{
    return video && video == _captureVideo && (_running || _buffer);
}

bool TvRecorder::isCapturing(QObject *video) const
{
    return _captured(video);
}

// Chooses what the player opens: a relay URL passes through unchanged, a captured video is moved
// by wrap(), and any other gets a relay only if one is wanted. If no relay can be had, the source
// URL itself is returned.
QCoro::Task<QString> TvRecorder::liveUrl(QObject *video, QString url, bool relayWanted)
{
    LiveTee &tee = LiveTee::instance();
    if (tee.owns(url))
        co_return url;
    QPointer<TvRecorder> self(this);
    QPointer<QObject> held(video);
    if (!canRelay(url)) {
        // The stream will bypass the relay, so a capture or time shift of this video cannot go on.
        // Its relay is forgotten too, or startShift() would still find the old one.
        QCoro::Task<> stopping = stopIf(video);
        co_await stopping;
        if (self)
            _forgetRelay(held);
        co_return url;
    }
    QString relay;
    // Asked before relayWanted is looked at: a capture has to follow its player to the new channel
    // whether or not the caller wants a relay.
    if (_captured(video)) {
        QCoro::Task<QString> wrapping = wrap(url);
        relay = co_await wrapping;
    } else if (!relayWanted) {
        co_return url;
    } else {
        QCoro::Task<QString> relaying = tee.urlFor(url);
        relay = co_await relaying;
    }
    // A relay that could not be made leaves the source itself to play.
    if (relay.isEmpty())
        co_return url;
    if (self && held)
        _rememberRelay(held, relay);
    co_return relay;
}

// Moves a capture to another source without ending it. The replay ends and the old file is closed
// first, then the new relay is stored, and only then does _beginPart() run, because it directs
// whatever _relay holds into the new file.
QCoro::Task<QString> TvRecorder::wrap(QString url)
{
    LiveTee &tee = LiveTee::instance();
    // Nothing is moved if nothing captures, there is no relay, or the URL is a relay's or the
    // present source. The current relay is then the answer, or else the URL as given.
    if (!(_running || _buffer) || !_relay || tee.owns(url) || url == _source)
        co_return _relay.value_or(url);
    QPointer<TvRecorder> self(this);
    const QString old = *_relay;
    tee.endReplay(old);
    QCoro::Task<> closing = tee.recordTo(old, std::nullopt);
    co_await closing;
    if (!self)
        co_return url;
    _source = url;
    QCoro::Task<QString> relaying = tee.urlFor(url);
    const QString fresh = co_await relaying;
    if (!self)
        co_return url;
    _relay = fresh.isEmpty() ? std::nullopt : std::optional<QString>(fresh);
    if (_captureVideo)
        _rememberRelay(_captureVideo, fresh);
    // The new source gets a part of its own, so no file mixes the streams of two sources.
    if (const RecordingPtr recording = _running) {
        QCoro::Task<> next = _beginPart(recording);
        co_await next;
        if (!self)
            co_return url;
    }
    if (const BufferPtr buffer = _buffer) {
        QCoro::Task<> switching = _segmentSwitch();
        co_await switching;
        if (!self)
            co_return url;
        buffer->channelChanged = false;
    }
    co_return _relay.value_or(url);
}

// Each step acts only if the video is the one concerned, so closing one player leaves another's
// capture or time shift running. The recorder can go away during any of the awaits, hence the
// check after each one that more work follows.
QCoro::Task<> TvRecorder::stopIf(QObject *video)
{
    QPointer<TvRecorder> self(this);
    endReplay(video);
    if (_running && video && video == _captureVideo) {
        QCoro::Task<> stopping = stop();
        co_await stopping;
        if (!self)
            co_return;
    }
    if (_buffer && video && video == _captureVideo) {
        QCoro::Task<> stopping = stopBuffer();
        co_await stopping;
        if (!self)
            co_return;
    }
    if (video && video == _shiftVideo) {
        QCoro::Task<> stopping = stopShift();
        co_await stopping;
    }
}

// Ends only the replay; the capture goes on. What was deferred is flushed after the relay has let
// go of the replay.
void TvRecorder::endReplay(QObject *video)
{
    LiveTee &tee = LiveTee::instance();
    if (!_captured(video) || !_relay || !tee.isReplaying(*_relay))
        return;
    tee.endReplay(*_relay);
    _flushDeferred();
    Q_EMIT changed();
}

// Used when the capture itself is stopping. stop() has already cleared _running by then, so
// _captured() would say no and endReplay() would do nothing. The video is remembered for
// takeReopen().
void TvRecorder::_endReplayOfStopping(QObject *video)
{
    LiveTee &tee = LiveTee::instance();
    if (!video || !_relay || !tee.isReplaying(*_relay))
        return;
    tee.endReplay(*_relay);
    _flushDeferred();
    _reopenVideo = video;
}

// Answers true once per request and only to the video concerned; asking clears the request.
bool TvRecorder::takeReopen(QObject *video)
{
    if (!video || video != _reopenVideo)
        return false;
    _reopenVideo = nullptr;
    return true;
}

// --- rewind ------------------------------------------------------------------

bool TvRecorder::isReplaying(QObject *video) const
{
    return _captured(video) && _relay && LiveTee::instance().isReplaying(*_relay);
}

// Starts the clock for how far the picture is behind live. The three values set here are the ones
// _replayBehindRaw() adds up.
void TvRecorder::_startReplay(qint64 behindMs)
{
    _replayStartBehind = std::max<qint64>(behindMs, 0);
    _replayPausedTotal = 0;
    // A replay counts as paused until the player reports that it plays.
    _replayPausedSince = _nowMs();
}

// A playing replay keeps its distance and a paused one falls back in real time. Begun 20 s behind,
// with 5 s of earlier pauses and 3 s into the present one, it is 28 s behind.
qint64 TvRecorder::_replayBehindRaw() const
{
    const qint64 paused = _replayPausedSince ? _nowMs() - *_replayPausedSince : 0;
    return _replayStartBehind + _replayPausedTotal + paused;
}

void TvRecorder::replayPlaying(QObject *video, bool playing)
{
    if (!isReplaying(video))
        return;
    // Only a change of state counts. A repeated report is ignored, so a pause is neither added
    // twice nor started over.
    if (playing && _replayPausedSince) {
        _replayPausedTotal += _nowMs() - *_replayPausedSince;
        _replayPausedSince.reset();
    } else if (!playing && !_replayPausedSince) {
        _replayPausedSince = _nowMs();
    }
}

// The distance cannot exceed what has been recorded: with a raw value of 12 s and a recording that
// goes back 10 s, the answer is 10 s.
std::optional<qint64> TvRecorder::replayBehind(QObject *video) const
{
    if (!isReplaying(video))
        return std::nullopt;
    const qint64 behind = _replayBehindRaw();
    if (const std::optional<QDateTime> since = LiveTee::instance().recordedSince(*_relay)) {
        const qint64 span = _nowMs() - since->toMSecsSinceEpoch();
        if (span < behind)
            return std::max<qint64>(span, 0);
    }
    return std::max<qint64>(behind, 0);
}

// Pausing live television starts a replay at the present moment. The distance begins at zero and
// grows through the pause that _startReplay() opens. If a replay is on already, only its clock is
// stopped.
bool TvRecorder::replayPause(QObject *video)
{
    if (!_captured(video) || !_relay)
        return false;
    LiveTee &tee = LiveTee::instance();
    if (tee.isReplaying(*_relay)) {
        replayPlaying(video, false);
        return true;
    }
    if (!tee.replayHere(*_relay))
        return false;
    _startReplay(0);
    Q_EMIT changed();
    return true;
}

// Nothing means that the video cannot be rewound, while 0 means that it can but has nothing
// recorded yet.
std::optional<qint64> TvRecorder::rewindWindow(QObject *video) const
{
    if (!_captured(video) || !_relay)
        return std::nullopt;
    const std::optional<QDateTime> since = LiveTee::instance().recordedSince(*_relay);
    if (!since)
        return 0;
    qint64 window = _nowMs() - since->toMSecsSinceEpoch();
    if (_buffer)
        window = std::min(window, qint64(_buffer->seconds) * 1000);
    // A replay may already be further back than the buffer's length. With 90 s recorded, a buffer
    // of 60 s and a replay 75 s behind, the window is 75 s and not 60 s.
    if (isReplaying(video))
        window = std::max(window, _replayBehindRaw());
    return std::max<qint64>(window, 0);
}

// Returns the relay URL on success and nothing if no move took place. A distance under one second
// means back to live, which only makes sense while a replay is on.
QCoro::Task<std::optional<QString>> TvRecorder::seekBehind(QObject *video, qint64 backMs)
{
    if (!_captured(video) || !_relay)
        co_return std::nullopt;
    QPointer<TvRecorder> self(this);
    LiveTee &tee = LiveTee::instance();
    const QString relay = *_relay;
    if (backMs >= 1000) {
        // The wish is cut to the window, so 50 s back in a window of 30 s becomes 30 s. For a
        // replay 40 s behind, a wish of 10 s is less than the present distance and so counts as
        // moving towards live.
        const qint64 g = std::min(backMs, rewindWindow(video).value_or(0));
        const qint64 behindNow = isReplaying(video) ? _replayBehindRaw() : 0;
        const QDateTime moment = QDateTime::fromMSecsSinceEpoch(_nowMs() - g);
        // Towards live the keyframe after the moment, else the one before.
        QCoro::Task<std::optional<QDateTime>> moving = tee.replayFrom(relay, moment, g < behindNow);
        const std::optional<QDateTime> at = co_await moving;
        // wrap() may have changed the relay during the await, and a moment found in the old stream
        // means nothing in the new one.
        if (!self || !at || _relay != relay)
            co_return std::nullopt;
        // Counted from the moment the relay found, not from the one asked for, so the distance
        // matches the picture shown.
        _startReplay(_nowMs() - at->toMSecsSinceEpoch());
    } else {
        if (!tee.isReplaying(relay))
            co_return std::nullopt;
        tee.replayToLive(relay);
        _flushDeferred();
    }
    Q_EMIT changed();
    co_return std::optional<QString>(_relay); // a copy: QCoro moves from an lvalue
}

// --- time shift --------------------------------------------------------------

QCoro::Task<bool> TvRecorder::startShift(QObject *video)
{
    if (isShifting(video))
        co_return true;
    // The video must already play through a relay, as entered by _rememberRelay(). A captured one
    // is refused, since it rewinds through its capture.
    const std::optional<QString> relay = relayOf(video);
    if (_captured(video) || !relay)
        co_return false;
    QPointer<TvRecorder> self(this);
    QPointer<QObject> held(video);
    QCoro::Task<> stopping = stopShift();
    co_await stopping;
    if (!self || !held)
        co_return false;
    const Place place = workPlace();
    const std::optional<qint64> free = _free(place.folder);
    // Unknown free space does not prevent the shift; the ring then gets the full cap. Known space
    // must cover the reserve and a margin, and the ring may take what lies beyond the reserve, up
    // to the cap.
    if (free && *free < kReserve + kMargin)
        co_return false;
    const QString folder = place.folder + QStringLiteral("/shift/") + QString::number(_nowMs());
    const qint64 limit = free ? std::min(kRingCap, *free - kReserve) : kRingCap;
    QCoro::Task<bool> starting = LiveTee::instance().startShift(*relay, folder, limit);
    const bool started = co_await starting;
    if (!self || !started || !held)
        co_return false;
    // This state is set only after the relay has agreed, so a refused start leaves isShifting()
    // false.
    _shiftPlace = place;
    _shiftStartedAt = _nowMs();
    _shiftLimit = limit;
    _shiftNoted = false;
    _startSpaceWatch();
    _shiftVideo = held;
    _shiftRelay = relay;
    _shiftPausedTotal = 0;
    _shiftPausedSince = _nowMs(); // the picture stands still as the shift begins
    Q_EMIT changed();
    co_return true;
}

// Video and relay are taken out of the members before the await, so a call that comes in meanwhile
// finds no relay to stop. It also runs with no shift active, and then just clears the leftovers.
QCoro::Task<> TvRecorder::stopShift()
{
    QPointer<TvRecorder> self(this);
    _shiftVideo = nullptr;
    const std::optional<QString> relay = std::exchange(_shiftRelay, std::nullopt);
    _shiftPausedSince.reset();
    _shiftPausedTotal = 0;
    if (relay) {
        QCoro::Task<> stopping = LiveTee::instance().stopShift(*relay);
        co_await stopping;
        if (!self)
            co_return;
    }
    const std::optional<Place> place = std::exchange(_shiftPlace, std::nullopt);
    // The whole "shift" folder goes, with any ring left from earlier, so nothing else may be kept
    // there. This waits until the relay has been told to stop.
    QDir rings((place ? place->folder : recordingsFolder()) + QStringLiteral("/shift"));
    if (rings.exists())
        rings.removeRecursively();
    Q_EMIT changed();
}

// The relay has a say too, since it may no longer hold a shift that the members here still name.
bool TvRecorder::isShifting(QObject *video) const
{
    return video && video == _shiftVideo && _shiftRelay && LiveTee::instance().isShifting(*_shiftRelay);
}

void TvRecorder::shiftPaused(QObject *video, bool paused)
{
    if (!isShifting(video))
        return;
    // As with a replay, only a change of state moves the clock, so repeated reports add nothing.
    if (paused && !_shiftPausedSince) {
        _shiftPausedSince = _nowMs();
    } else if (!paused && _shiftPausedSince) {
        _shiftPausedTotal += _nowMs() - *_shiftPausedSince;
        _shiftPausedSince.reset();
    }
    Q_EMIT changed();
}

// The shift begins at live, so its distance is simply the sum of the pauses: 4 s earlier and 2 s
// in the present one make 6 s.
std::optional<qint64> TvRecorder::shiftBehind(QObject *video) const
{
    if (!isShifting(video))
        return std::nullopt;
    return _shiftPausedTotal + (_shiftPausedSince ? _nowMs() - *_shiftPausedSince : 0);
}

bool TvRecorder::shiftDropped(QObject *video)
{
    return isShifting(video) && LiveTee::instance().shiftDropped(*_shiftRelay);
}

} // namespace zelvo
