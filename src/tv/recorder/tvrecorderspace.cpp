// The free-space watch: while anything captures, every few seconds and on
// every change of the disk registry, it cuts parts, sizes the buffer and
// the time-shift ring to what fits, ends replays and captures when space
// runs out or a disk goes, and leaves one note for the player concerned.
#include "tv/recorder/tvrecorder.h"

#include "features/livetee/livetee.h"
#include "tv/storage/tvstorage.h"

#include <QFileInfo>

#include <cmath>

namespace zelvo {

// No value means that the space is unknown, which is not the same as zero. The checks below do not
// stop a capture on that account; they only skip what needs the figure.
std::optional<qint64> TvRecorder::_free(const QString &folder) const
{
    return freeBytes ? freeBytes(folder) : std::nullopt;
}

// May be called for every new capture. The timer is made again after checkSpace() has dropped it,
// while the link to the disk registry is made just once and stays.
void TvRecorder::_startSpaceWatch()
{
    if (!_watchTimer) {
        _watchTimer = std::make_unique<QTimer>();
        _watchTimer->setInterval(watchIntervalMs);
        connect(_watchTimer.get(), &QTimer::timeout, this, [this] { checkSpace(); });
        _watchTimer->start();
    }
    if (!_diskListening) {
        _diskListening = true;
        connect(&TvStorage::instance(), &TvStorage::changed, this, [this] { checkSpace(); });
    }
}

// There is room for one note. A newer one replaces an older one that has not been fetched.
void TvRecorder::_noteSpace(SpaceNote note, QObject *video)
{
    _note = std::move(note);
    _noteVideo = video;
    Q_EMIT changed();
}

// A note is handed out once, and only to the video it was left for. A question from another video
// leaves it in place.
std::optional<TvRecorder::SpaceNote> TvRecorder::takeSpaceNote(QObject *video)
{
    if (!_note || !video || video != _noteVideo)
        return std::nullopt;
    _noteVideo = nullptr;
    return std::exchange(_note, std::nullopt);
}

// The timer and the disk registry can both call while an earlier check still awaits something.
// _checking turns the second call away, so no capture is judged or stopped twice at the same time.
QCoro::Task<> TvRecorder::checkSpace()
{
    if (!_running && !_buffer && !_shiftRelay) {
        // This may run inside the timer's own signal.
        if (_watchTimer) {
            _watchTimer->stop();
            // Releasing the pointer leaves _watchTimer empty, which tells _startSpaceWatch() to
            // make a new timer for the next capture.
            _watchTimer.release()->deleteLater();
        }
        co_return;
    }
    if (_checking)
        co_return;
    _checking = true;
    QPointer<TvRecorder> self(this);
    try {
        QCoro::Task<> checks = _runChecks();
        co_await checks;
    } catch (...) {
        // Left set, the flag would keep every later check from running.
        if (self)
            _checking = false;
        throw;
    }
    if (self)
        _checking = false;
}

// One after the other, so that a capture one check stops is seen stopped
// by the checks after it.
QCoro::Task<> TvRecorder::_runChecks()
{
    QPointer<TvRecorder> self(this);
    QCoro::Task<> shift = _checkShift();
    co_await shift;
    if (!self)
        co_return;
    QCoro::Task<> replay = _checkReplay();
    co_await replay;
    if (!self)
        co_return;
    QCoro::Task<> recording = _checkRecording();
    co_await recording;
    if (!self)
        co_return;
    QCoro::Task<> buffer = _checkBuffer();
    co_await buffer;
}

// Either adjusts a healthy ring to the space there is, or ends the shift because the place is
// gone, the relay failed or free space fell below the floor.
QCoro::Task<> TvRecorder::_checkShift()
{
    if (!_shiftRelay || !_shiftPlace)
        co_return;
    LiveTee &tee = LiveTee::instance();
    const Place place = *_shiftPlace;
    const QString relay = *_shiftRelay;
    const bool gone = placeGone(place);
    const std::optional<qint64> free = gone ? std::nullopt : _free(place.folder);
    if (!gone && !tee.shiftFailed(relay) && (!free || *free >= kFloor)) {
        if (free) {
            // What the ring already holds counts as available to it. If it keeps 2 GB with 3 GB
            // free and a reserve of 1 GB, it may take 4 GB, unless the cap is lower.
            _shiftLimit = std::min(kRingCap, tee.shiftKept(relay) + *free - kReserve);
            tee.setShiftLimit(relay, _shiftLimit);
        }
        const qint64 received = tee.shiftReceived(relay);
        const qint64 elapsed = _shiftStartedAt ? _nowMs() - *_shiftStartedAt : 0;
        // Judged once per shift, after enough time for a fair average. Having received something
        // also keeps the rate, a divisor below, above zero.
        if (!_shiftNoted && _shiftStartedAt && received > 0 && elapsed >= ringJudgeDelayMs) {
            _shiftNoted = true;
            const double rate = double(received) * 1000.0 / double(elapsed);
            // Limit over rate gives seconds: 100 MB in 100 s is 1 MB/s, so a limit of 600 MB
            // reaches 600 s back.
            const qint64 reach = qint64(std::floor(double(_shiftLimit) / rate));
            if (reach < kShortRing)
                _noteSpace(SpaceNote {TvSpaceNote::shiftLimited, false, place.name, false, int(reach), {}},
                           _shiftVideo);
        }
        co_return;
    }
    // The note comes first because stopShift() clears _shiftVideo, and the note needs it.
    _noteSpace(SpaceNote {TvSpaceNote::shiftEnded, false, place.name, gone, 0, {}}, _shiftVideo);
    QCoro::Task<> stopping = stopShift();
    co_await stopping;
}

QCoro::Task<> TvRecorder::_checkReplay()
{
    _flushDeferred();
    LiveTee &tee = LiveTee::instance();
    if (!_relay || !_captureVideo || !tee.isReplaying(*_relay))
        co_return;
    const qint64 behindSeconds = replayBehind(_captureVideo).value_or(0) / 1000;
    // A replay is in the way if it holds up deferred work or lies further back than the buffer may
    // now reach, such as 90 s behind in a buffer cut to 60 s.
    const bool pressure = !_deferred.isEmpty() || (_buffer && _buffer->seconds < behindSeconds);
    std::optional<Place> place;
    if (_buffer)
        place = Place {_buffer->dir(), _buffer->diskId, _buffer->place};
    else if (_running)
        place = _place;
    if (!pressure || !place)
        co_return;
    const std::optional<qint64> free = placeGone(*place) ? std::nullopt : _free(place->folder);
    if (!free || *free >= kReserve + kMargin || !tee.isReplaying(*_relay))
        co_return;
    // The replay has to be over before the flush and the pruning, which are there to win back the
    // space it was holding. The video is noted so that its player can reopen through takeReopen().
    tee.replayToLive(*_relay);
    _reopenVideo = _captureVideo;
    _flushDeferred();
    if (_buffer)
        _prune(*_buffer, _nowMs());
    _noteSpace(SpaceNote {TvSpaceNote::replayEnded, false, place->name, false, 0, {}}, _captureVideo);
}

// Has three outcomes: stop when the place, the writing or the space fails; warn when a local
// recording is running short; or cut the part so that a closed one can go up.
QCoro::Task<> TvRecorder::_checkRecording()
{
    if (!_running || !_relay || !_place)
        co_return;
    QPointer<TvRecorder> self(this);
    LiveTee &tee = LiveTee::instance();
    const RecordingPtr recording = _running;
    const Place place = *_place;
    const QString relay = *_relay;
    const bool gone = placeGone(place);
    const std::optional<qint64> free = gone ? std::nullopt : _free(place.folder);
    if (gone || tee.writeFailed(relay) || (free && *free < kFloor)) {
        // Left before stop(), which clears _captureVideo.
        _noteSpace(SpaceNote {TvSpaceNote::recordStopped, recording->local(), place.name, gone, 0,
                              recording->targetName},
                   _captureVideo);
        QCoro::Task<> stopping = stop();
        co_await stopping;
        co_return;
    }
    const qint64 w = writtenOf ? writtenOf(relay) : tee.written(relay);
    // From the cap on, any recording is cut, even with unknown free space. Below it, a local
    // recording is at most warned about and a server's may be cut early.
    if (w < kPartCap) {
        if (!free)
            co_return;
        if (recording->local()) {
            const qint64 elapsed = _nowMs() - recording->started;
            if (elapsed < estimateDelayMs)
                co_return;
            qint64 sum = 0;
            for (const TvRecordingPart &part : std::as_const(recording->parts)) {
                const QFileInfo info(part.local.value_or(QString()));
                sum += part.local && info.isFile() ? info.size() : 0;
            }
            if (sum <= 0)
                co_return;
            // In doubles: milliseconds times bytes overflows 64 bits.
            const qint64 left =
                qint64(std::floor(double(elapsed) * double(*free - kFloor) / double(sum) / 1000.0));
            const int level = left <= kLowLine2 ? 2 : left <= kLowLine1 ? 1 : 0;
            // The level only rises during a recording, so each line is reported at most once even
            // if free space moves up and down around it.
            if (level > _lowLevel) {
                _lowLevel = level;
                _noteSpace(SpaceNote {TvSpaceNote::recordLow, true, place.name, false,
                                      int(std::max<qint64>(left, 0)), recording->targetName},
                           _captureVideo);
            }
            co_return;
        }
        // A server's part is cut once it takes half of what the work place
        // holds beyond the reserve, so that it can go up and be deleted.
        if (w < kEarlyPartMin || w < (*free + w - kReserve) / 2)
            co_return;
    }
    // For a server, with 4 GB written, 5 GB free and a reserve of 1 GB, half of the room is (5 + 4
    // - 1) / 2 = 4 GB, so the part is due for cutting.
    QCoro::Task<> next = _beginPart(recording);
    co_await next;
    // Starts the interval over, so that the timer does not cut the fresh part too soon.
    if (self && _running == recording && _partTimer)
        _partTimer->start(partIntervalMs);
}

// Stops the buffer when its place, the writing or the space fails; otherwise fits its length in
// seconds to the space, shrinking at once but growing back with care.
QCoro::Task<> TvRecorder::_checkBuffer()
{
    if (!_buffer)
        co_return;
    const BufferPtr buffer = _buffer;
    const bool gone = buffer->diskId && !TvStorage::instance().byId(*buffer->diskId);
    const std::optional<qint64> free = gone ? std::nullopt : _free(buffer->dir());
    const bool failed = _relay && LiveTee::instance().writeFailed(*_relay);
    if (gone || failed || (free && *free < kFloor)) {
        _noteSpace(SpaceNote {TvSpaceNote::bufferStopped, false, buffer->place, gone, 0, {}}, _captureVideo);
        QCoro::Task<> stopping = stopBuffer();
        co_await stopping;
        co_return;
    }
    if (!free)
        co_return;
    // The rate comes from ended segments only, so nothing can be judged before the first one has
    // ended.
    const BufferUse use = bufferUse();
    if (use.endedBytes <= 0 || use.endedMs <= 0)
        co_return;
    // Twice the bytes: saving a clip copies the buffer.
    const double rate = double(use.endedBytes) * 1000.0 / double(use.endedMs);
    // The buffer's own bytes count as room. With 4 GB free, 1 GB used, a reserve of 1 GB and 1
    // MB/s, 4 GB over 2 MB/s gives 2000 s.
    const qint64 fits = qint64(std::floor(double(*free + use.total - kReserve) / (2.0 * rate)));
    if (fits < kBufferStep) {
        _noteSpace(SpaceNote {TvSpaceNote::bufferStopped, false, buffer->place, false, 0, {}}, _captureVideo);
        QCoro::Task<> stopping = stopBuffer();
        co_await stopping;
        co_return;
    }
    const int n = int(std::min<qint64>(fits, buffer->wanted));
    if (n < buffer->seconds) {
        buffer->seconds = n;
        _prune(*buffer, _nowMs());
        // A further note is left only after the length has dropped by a whole step since the last
        // one, so a slow decline does not bring a message at every check.
        if (!buffer->notedSeconds || *buffer->notedSeconds - kBufferStep >= n) {
            buffer->notedSeconds = n;
            _noteSpace(SpaceNote {TvSpaceNote::bufferShort, false, buffer->place, false, n, {}}, _captureVideo);
        }
        Q_EMIT changed();
    } else if (n > buffer->seconds) {
        // Regrown only by a whole step, or straight to what was asked for.
        if (n == buffer->wanted || n >= buffer->seconds + kBufferStep) {
            buffer->seconds = n;
            Q_EMIT changed();
        }
    }
}

// A server target has no folder, so its room is that of the work place, where its parts are first
// written.
QString TvRecorder::_placeFolder(const std::optional<TvRecordTarget> &target, std::optional<QString> *place) const
{
    if (target && target->folder) {
        *place = target->diskName();
        return *target->folder;
    }
    const Place work = workPlace();
    *place = work.name;
    return work.folder;
}

// No value covers both enough space and unknown space. Otherwise the caller gets the figure and
// the name of the place to show.
std::optional<TvRecorder::Room> TvRecorder::lowSpace(std::optional<TvRecordTarget> target) const
{
    std::optional<QString> place;
    const QString folder = _placeFolder(target, &place);
    const std::optional<qint64> free = _free(folder);
    if (!free || *free - kReserve >= kMargin)
        return std::nullopt;
    return Room {free, place};
}

// Unlike lowSpace(), this always answers; the free figure inside is unset if it is unknown.
TvRecorder::Room TvRecorder::roomFor(std::optional<TvRecordTarget> target) const
{
    std::optional<QString> place;
    const QString folder = _placeFolder(target, &place);
    return Room {_free(folder), place};
}

} // namespace zelvo
