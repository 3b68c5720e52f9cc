// The rolling buffer: the last seconds of the shown channel as short
// segment files written by the relay, and clips saved from them.
#include "tv/recorder/tvrecorder.h"

#include "data/catalog/catalog.h"
#include "features/adult/adultlock.h"
#include "features/livetee/livetee.h"
#include "state/appstate.h"
#include "tv/recorder/tvclipassembly.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <stdexcept>

namespace zelvo {

namespace {

bool adultChannel(const std::optional<QString> &key)
{
    const CatalogPtr catalog = AppState::instance().catalog();
    return catalog && key && catalog->isAdultKey(*key);
}

qint64 sizeOnDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

int TvRecorder::bufferSegment(int seconds)
{
    return std::clamp(int(std::lround(seconds / 8.0)), 5, 15);
}

QCoro::Task<QString> TvRecorder::startBuffer(QObject *video, QString channel, std::optional<QString> channelKey,
                                             int seconds, TvRecordTarget target, QString source)
{
    if (_running)
        throw std::runtime_error("a recording runs");
    QPointer<TvRecorder> self(this);
    QPointer<QObject> held(video);
    QCoro::Task<> stopping = stopBuffer();
    co_await stopping;
    if (!self)
        co_return QString();
    _sweep();
    const Place place = workPlace();
    auto buffer = std::make_shared<Buffer>();
    buffer->wanted = buffer->seconds = std::clamp(seconds, 1, 120);
    buffer->target = target;
    buffer->base = place.folder;
    buffer->diskId = place.diskId;
    buffer->place = place.name;
    buffer->channel = channel;
    buffer->channelKey = channelKey;
    buffer->adult = adultChannel(channelKey);
    _buffer = buffer;
    QDir().mkpath(buffer->dir());

    _captureVideo = held;
    _source = source;
    QCoro::Task<QString> relaying = LiveTee::instance().urlFor(source);
    const QString relay = co_await relaying;
    if (!self)
        co_return QString();
    _relay = relay.isEmpty() ? std::nullopt : std::optional<QString>(relay);
    _rememberRelay(held, relay);
    QCoro::Task<> first = _segmentSwitch();
    co_await first;
    if (!self)
        co_return QString();
    if (_buffer == buffer) {
        buffer->timer = std::make_unique<QTimer>();
        buffer->timer->setInterval(segmentMsOverride > 0 ? segmentMsOverride : bufferSegment(buffer->seconds) * 1000);
        const std::weak_ptr<Buffer> weak = buffer;
        connect(buffer->timer.get(), &QTimer::timeout, this, [this, weak] {
            if (weak.lock() == _buffer)
                _segmentSwitch();
        });
        buffer->timer->start();
        _startSpaceWatch();
    }
    Q_EMIT changed();
    co_return relay;
}

QStringList TvRecorder::_bufferSegments() const
{
    QStringList paths;
    if (_buffer) {
        for (const Seg &segment : std::as_const(_buffer->segments))
            paths.append(segment.path);
    }
    return paths;
}

// Switches queue behind each other, so that the timer's switch and a
// clip's own never interleave; a failed one is dropped, the next tick
// tries again.
QCoro::Task<> TvRecorder::_segmentSwitch()
{
    QPointer<TvRecorder> self(this);
    const BufferPtr buffer = _buffer;
    const std::shared_ptr<Completer> previous = _segChain;
    const auto mine = std::make_shared<Completer>();
    _segChain = mine;
    if (previous) {
        QCoro::Task<> waiting = previous->wait(previous);
        co_await waiting;
    }
    if (self && buffer) {
        try {
            QCoro::Task<> switching = _switchOnce(buffer);
            co_await switching;
        } catch (...) {
        }
    }
    mine->complete();
}

QCoro::Task<> TvRecorder::_switchOnce(BufferPtr buffer)
{
    if (_buffer != buffer)
        co_return;
    QPointer<TvRecorder> self(this);
    const qint64 t = _nowMs();
    const QString path = buffer->dir() + u'/' + QString::number(buffer->nextNumber++) + QStringLiteral(".ts");
    if (!buffer->segments.isEmpty())
        buffer->segments.last().ended = t;
    buffer->segments.append(Seg {path, t, std::nullopt});
    if (_relay) {
        QCoro::Task<> moving = LiveTee::instance().recordTo(*_relay, path);
        co_await moving;
        if (!self)
            co_return;
    }
    if (_buffer == buffer)
        _prune(*buffer, t);
}

void TvRecorder::_prune(Buffer &buffer, qint64 nowMs)
{
    const qint64 cutOff = nowMs - qint64(buffer.seconds) * 1000;
    const LiveTee &tee = LiveTee::instance();
    QStringList going;
    buffer.segments.removeIf([&](const Seg &segment) {
        const bool old = segment.ended && (buffer.channelChanged || *segment.ended < cutOff);
        if (!old || (_relay && tee.replayNeeds(*_relay, segment.path)))
            return false;
        going.append(segment.path);
        return true;
    });
    _delete(going);
}

void TvRecorder::bufferChannel(const QString &channel, std::optional<QString> channelKey)
{
    if (!_buffer || channel == _buffer->channel)
        return;
    _buffer->channel = channel;
    _buffer->channelKey = channelKey;
    _buffer->adult = adultChannel(channelKey);
    _buffer->channelChanged = true;
    Q_EMIT changed();
}

QCoro::Task<> TvRecorder::stopBuffer()
{
    if (!_buffer)
        co_return;
    QPointer<TvRecorder> self(this);
    const BufferPtr buffer = _buffer;
    buffer->timer.reset();
    _endReplayOfStopping(_captureVideo);
    _buffer.reset();
    const std::optional<QString> relay = _relay;
    if (!_running) {
        _captureVideo = nullptr;
        _relay.reset();
        _source.reset();
    }
    if (relay) {
        QCoro::Task<> closing = LiveTee::instance().recordTo(*relay, std::nullopt);
        co_await closing;
        if (!self)
            co_return;
    }
    QStringList paths;
    for (const Seg &segment : std::as_const(buffer->segments))
        paths.append(segment.path);
    buffer->segments.clear();
    _delete(paths);
    _sweep();
    Q_EMIT changed();
}

std::optional<int> TvRecorder::bufferSeconds(QObject *video) const
{
    if (!_buffer || !video || video != _captureVideo)
        return std::nullopt;
    return _buffer->seconds;
}

TvRecorder::BufferUse TvRecorder::bufferUse() const
{
    BufferUse use;
    if (!_buffer)
        return use;
    for (const Seg &segment : std::as_const(_buffer->segments)) {
        const qint64 size = sizeOnDisk(segment.path);
        use.total += size;
        if (segment.ended) {
            use.endedBytes += size;
            use.endedMs += std::max<qint64>(*segment.ended - segment.started, 0);
        }
    }
    return use;
}

std::optional<TvRecording> TvRecorder::savingClip() const
{
    return _savingClip ? std::optional<TvRecording>(*_savingClip) : std::nullopt;
}

QCoro::Task<TvRecorder::Clip> TvRecorder::saveClip()
{
    if (!_buffer)
        co_return Clip {TvClipResult::empty, 0};
    const qint64 t = _nowMs();
    const bool spaced = !_lastClipAt || t - *_lastClipAt >= 5000;
    if (_savingClip || _clipBusy || !spaced)
        co_return Clip {TvClipResult::busy, 0};
    QPointer<TvRecorder> self(this);
    _clipBusy = true;
    Clip result {TvClipResult::empty, 0};
    try {
        QCoro::Task<Clip> starting = _clipStart(_buffer, t);
        result = co_await starting;
    } catch (...) {
        if (self)
            _clipBusy = false;
        throw;
    }
    if (self)
        _clipBusy = false;
    co_return result;
}

QCoro::Task<TvRecorder::Clip> TvRecorder::_clipStart(BufferPtr buffer, qint64 t)
{
    QPointer<TvRecorder> self(this);
    // The segment being written ends at about the press.
    QCoro::Task<> switching = _segmentSwitch();
    co_await switching;
    if (!self)
        co_return Clip {TvClipResult::empty, 0};
    const qint64 w = t - qint64(buffer->seconds) * 1000;
    QList<ClipSeg> picks;
    qint64 bytes = 0;
    for (const Seg &segment : std::as_const(buffer->segments)) {
        const qint64 size = sizeOnDisk(segment.path);
        if (segment.ended && *segment.ended > w && size >= 188) {
            picks.append(ClipSeg {segment.path, segment.started, *segment.ended});
            bytes += size;
        }
    }
    if (picks.isEmpty())
        co_return Clip {TvClipResult::empty, 0};
    const qint64 s = picks.first().started >= w ? picks.first().started : w;
    if (t - s < std::min<qint64>(1000, qint64(buffer->seconds) * 500))
        co_return Clip {TvClipResult::empty, 0};
    const int n = std::max(1, int(std::llround(double(t - s) / 1000.0)));
    for (const ClipSeg &pick : std::as_const(picks))
        _clipInputs.insert(pick.path);

    const QString name = recordingChannelName(buffer->channel);
    const QString id = QStringLiteral("clip-") + QString::number(t);
    const QString stamped = QDateTime::fromMSecsSinceEpoch(t).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString clipName = name + u' ' + stamped + QStringLiteral(" (-%1s).ts").arg(n);
    const QString folder = QString::fromUtf8(TvRecording::kFolder) + u'/' + name;
    const TvRecordTarget &target = buffer->target;
    const QString path = target.folder ? uniquePath(*target.folder + u'/' + folder + u'/' + clipName)
                                       : buffer->base + u'/' + id + QStringLiteral(".ts");

    const std::optional<qint64> free = _free(target.folder ? *target.folder : buffer->base);
    if (free && *free - bytes < kFloor) {
        for (const ClipSeg &pick : std::as_const(picks))
            _clipInputs.remove(pick.path);
        _flushDeferred();
        _noSpacePlace = target.folder ? target.diskName() : buffer->place;
        co_return Clip {TvClipResult::noSpace, n};
    }
    _lastClipAt = t;

    auto clip = std::make_shared<TvRecording>();
    TvRecordingPart part;
    part.name = target.folder ? QFileInfo(path).fileName() : clipName;
    part.local = path;
    clip->parts.append(part);
    clip->id = id;
    clip->channel = buffer->channel;
    clip->channelKey = buffer->channelKey;
    clip->adult = buffer->adult;
    clip->started = s;
    clip->ended = t;
    clip->target = target.id;
    clip->targetName = target.name;
    clip->outside = target.outside;
    clip->folder = folder;
    clip->clipSeconds = n;
    _savingClip = clip;
    _clipOutputs.insert(path);
    Q_EMIT changed();
    _assemble(clip, picks, w, path);
    co_return Clip {TvClipResult::saving, n};
}

QCoro::Task<> TvRecorder::_assemble(RecordingPtr clip, QList<ClipSeg> segments, qint64 windowStart, QString path)
{
    QPointer<TvRecorder> self(this);
    QStringList inputs;
    QList<TvClipInput> jobs;
    for (const ClipSeg &segment : std::as_const(segments)) {
        inputs.append(segment.path);
        jobs.append(TvClipInput {segment.path, segment.started, segment.ended});
    }
    if (onClipInputs)
        onClipInputs(inputs);
    // The copy can be hundreds of megabytes: it runs on a worker.
    QFuture<bool> joining = QtConcurrent::run(assembleClip, jobs, windowStart, path);
    const bool good = co_await joining;
    if (!self)
        co_return;
    for (const QString &input : std::as_const(inputs))
        _clipInputs.remove(input);
    _flushDeferred();
    _clipOutputs.remove(path);
    if (!good) {
        QFile::remove(path);
        if (_savingClip == clip)
            _savingClip.reset();
        Q_EMIT changed();
        Q_EMIT events(TvRecordEvent::clipFailed, *clip);
        co_return;
    }
    _recordings.append(clip);
    if (clip->adult)
        AdultLock::instance().addAdultFolder(clip->folderName());
    QCoro::Task<> saving = _save();
    co_await saving;
    if (!self)
        co_return;
    Q_EMIT changed();
    _pump();
}

} // namespace zelvo
