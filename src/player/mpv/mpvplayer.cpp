#include "player/mpv/mpvplayer.h"

#include "core/log.h"
#include "core/redact.h"
#include "player/mpv/mpvnode.h"
#include "player/mpv/mpvoptions.h"
#include "player/playererror.h"
#include "player/subtitles/subtitleencoding.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace zelvo {

namespace {

std::atomic<int> liveInstances{0};

// glibc raises its trim threshold to twice the largest block freed (a
// decoded picture, a demuxer buffer), and lets every decoder thread's arena
// keep that much free memory, out of malloc_trim's reach: each zap left
// megabytes behind until every arena had its share. Fixed thresholds give
// it back; set once the process plays video, so that start-up and the
// catalogue keep the allocator's defaults until then.
void boundFreedMemory()
{
#ifdef __GLIBC__
    static const bool bounded = [] {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024);
        return true;
    }();
    Q_UNUSED(bounded);
#endif
}

// What the destroyed instance's threads left free inside the arenas, given
// back on the worker that destroyed it.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Resumes never run inside the drain or the call that answered them: the
// resumed code may destroy the player.
void resumeLater(std::coroutine_handle<> waiter)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QString withoutLineBreaks(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

QByteArray encodeJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 85))
        return {};
    return bytes;
}

bool reportsStreamFailure(const QString &module, const QString &text)
{
    static const QStringList modules = {QStringLiteral("file"), QStringLiteral("vd"), QStringLiteral("ad"),
                                        QStringLiteral("cplayer"), QStringLiteral("stream")};
    // The player's own line about a missing sound output is no failure of
    // the stream: the picture plays on without sound.
    if (module == u"cplayer" && text.contains(u"audio device"))
        return false;
    return modules.contains(module);
}

// libav has one log callback for the process. The first libmpv instance
// takes it over and gives it back to libav's default when it is destroyed,
// even while other players still play; from then on libav wrote its lines
// (stream links with their credentials) straight to standard error. This
// instance takes it over before any player, plays nothing and is never
// destroyed, so libav's lines always reach libmpv; they come back to it and
// are logged redacted like every other line of the program.
class LibavLog {
public:
    static void ensure() { static LibavLog log; }

private:
    LibavLog()
    {
        mpv_handle *handle = mpv_create();
        if (!handle) {
            zlog("player", QStringLiteral("libmpv could not create the instance that keeps libav's log"),
                 LogLevel::warning);
            return;
        }
        const char *const options[][2] = {
            {"config", "no"}, {"terminal", "no"}, {"idle", "yes"},     {"vo", "null"},
            {"ao", "null"},   {"osc", "no"},      {"ytdl", "no"},      {"load-scripts", "no"},
            {"video", "no"},  {"audio", "no"},    {"input-default-bindings", "no"},
        };
        for (const auto &option : options)
            mpv_set_option_string(handle, option[0], option[1]);
        mpv_request_log_messages(handle, "error");
        if (mpv_initialize(handle) < 0) {
            mpv_terminate_destroy(handle);
            zlog("player", QStringLiteral("libmpv could not start the instance that keeps libav's log"),
                 LogLevel::warning);
            return;
        }
        _handle = handle;
        mpv_set_wakeup_callback(handle, &LibavLog::wakeup, this);
        // Nothing is queued onto an application that is gone.
        static mpv_handle *kept = handle;
        qAddPostRoutine([] { mpv_set_wakeup_callback(kept, nullptr, nullptr); });
    }

    static void wakeup(void *context)
    {
        auto *self = static_cast<LibavLog *>(context);
        QCoreApplication *app = QCoreApplication::instance();
        if (app && !self->_drainQueued.exchange(true))
            QMetaObject::invokeMethod(app, [self] { self->drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        _drainQueued = false;
        for (int i = 0; i < 500; ++i) {
            mpv_event *event = mpv_wait_event(_handle, 0);
            if (event->event_id == MPV_EVENT_NONE)
                return;
            if (event->event_id != MPV_EVENT_LOG_MESSAGE)
                continue;
            const auto *message = static_cast<const mpv_event_log_message *>(event->data);
            const QString text = QString::fromUtf8(message->text).trimmed();
            if (!text.isEmpty())
                zlog("libav", QLatin1Char('[') + QString::fromUtf8(message->prefix) + QStringLiteral("] ") + text);
        }
        wakeup(this);
    }

    mpv_handle *_handle = nullptr;
    std::atomic<bool> _drainQueued{false};
};

} // namespace

struct MpvPlayer::Event {
    mpv_event_id id = MPV_EVENT_NONE;
    quint64 replyId = 0;
    int error = 0;
    QVariant value;
    QString module;
    QString text;
    int logLevel = 0;
    int endReason = 0;
};

MpvPlayer::MpvPlayer(const Config &config, QObject *parent)
    : QObject(parent)
{
    boundFreedMemory();
    LibavLog::ensure();
    mpv_handle *handle = mpv_create();
    if (!handle)
        throw PlayerError(QStringLiteral("libmpv could not create a player"));
    ++liveInstances;
    // mpv_terminate_destroy waits for the core's threads: never on the UI
    // thread, and only after the video output freed its render context
    // (it holds the other reference).
    _core = std::shared_ptr<mpv_handle>(handle, [destroyed = _destroyed](mpv_handle *h) {
        QThreadPool::globalInstance()->start([h, destroyed] {
            mpv_terminate_destroy(h);
            giveBackFreedMemory();
            --liveInstances;
            *destroyed = true;
        });
    });
    _handle = handle;
    mpvoptions::applyBaseOptions(handle, config.cacheBytes, config.muted, config.localFile);
    // The video output draws through the render API; the track stays off
    // until it is attached.
    mpv_set_option_string(handle, "vo", "libmpv");
    // Every player draws on the window's one render thread. By default a
    // render call waits there until its frame's display time (up to 50 ms),
    // so the playing channel held up the first frame of the one opening
    // beside it. Without the offset libmpv hands the frame over at that
    // time and the call returns once drawn.
    mpv_set_option_string(handle, "video-timing-offset", "0");
    mpv_set_option_string(handle, "hwdec", "auto");
    for (const auto &option : std::as_const(extraOptions))
        mpv_set_option_string(handle, option.first.toUtf8().constData(), option.second.toUtf8().constData());
    mpv_request_log_messages(handle, "error");
    const int started = mpv_initialize(handle);
    if (started < 0)
        throw PlayerError(QStringLiteral("libmpv could not start a player: %1")
                              .arg(QString::fromUtf8(mpv_error_string(started))));
    observe(Prop::pause, "pause", MPV_FORMAT_FLAG);
    observe(Prop::pausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    observe(Prop::coreIdle, "core-idle", MPV_FORMAT_FLAG);
    observe(Prop::timePos, "time-pos", MPV_FORMAT_DOUBLE);
    observe(Prop::duration, "duration", MPV_FORMAT_DOUBLE);
    observe(Prop::eofReached, "eof-reached", MPV_FORMAT_FLAG);
    observe(Prop::videoParams, "video-params", MPV_FORMAT_NODE);
    observe(Prop::trackList, "track-list", MPV_FORMAT_NODE);
    // As bytes: text in a legacy code page must reach the overlay unreplaced.
    observe(Prop::subText, "sub-text", MPV_FORMAT_STRING);
    mpv_set_wakeup_callback(handle, &MpvPlayer::wakeup, this);
}

MpvPlayer::~MpvPlayer()
{
    // After this returns libmpv calls no more into this object.
    mpv_set_wakeup_callback(_handle, nullptr, nullptr);
    const auto pending = std::exchange(_pending, {});
    for (const auto &state : pending) {
        state->done = true;
        state->reply = {MPV_ERROR_UNINITIALIZED, {}};
        resume(state);
    }
    _core.reset();
}

int MpvPlayer::liveCount()
{
    return liveInstances.load();
}

void MpvPlayer::observe(Prop prop, const char *name, mpv_format format)
{
    mpv_observe_property(_handle, quint64(prop), name, format);
}

void MpvPlayer::wakeup(void *context)
{
    auto *self = static_cast<MpvPlayer *>(context);
    if (!self->_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, &MpvPlayer::drain, Qt::QueuedConnection);
}

MpvPlayer::Request MpvPlayer::enqueue(quint64 &id)
{
    id = _nextId++;
    auto state = std::make_shared<Request::State>();
    _pending.insert(id, state);
    return Request(state);
}

void MpvPlayer::resume(const std::shared_ptr<Request::State> &state)
{
    if (state->waiter)
        resumeLater(std::exchange(state->waiter, nullptr));
}

void MpvPlayer::complete(quint64 id, MpvReply reply)
{
    const std::shared_ptr<Request::State> state = _pending.take(id);
    if (!state)
        return;
    state->done = true;
    state->reply = std::move(reply);
    resume(state);
}

MpvPlayer::Request MpvPlayer::setProperty(const QString &name, const QVariant &value)
{
    quint64 id = 0;
    Request request = enqueue(id);
    MpvNode node(value);
    const int error = mpv_set_property_async(_handle, id, name.toUtf8().constData(), MPV_FORMAT_NODE, node.node());
    if (error < 0)
        complete(id, {error, {}});
    return request;
}

MpvPlayer::Request MpvPlayer::getProperty(const QString &name)
{
    quint64 id = 0;
    Request request = enqueue(id);
    const int error = mpv_get_property_async(_handle, id, name.toUtf8().constData(), MPV_FORMAT_NODE);
    if (error < 0)
        complete(id, {error, {}});
    return request;
}

MpvPlayer::Request MpvPlayer::command(const QVariantList &arguments, int timeoutMs)
{
    quint64 id = 0;
    Request request = enqueue(id);
    MpvNode node(arguments);
    const int error = mpv_command_node_async(_handle, id, node.node());
    if (error < 0) {
        complete(id, {error, {}});
    } else if (timeoutMs > 0) {
        QTimer::singleShot(timeoutMs, this, [this, id] {
            if (!_pending.contains(id))
                return;
            mpv_abort_async_command(_handle, id);
            complete(id, {MPV_ERROR_GENERIC, {}});
        });
    }
    return request;
}

QCoro::Task<> MpvPlayer::load(QString url, std::optional<double> start, std::optional<IptvSource::Headers> headers)
{
    QPointer<MpvPlayer> self(this);
    QStringList fields;
    if (headers) {
        for (auto it = headers->cbegin(); it != headers->cend(); ++it) {
            const QString name = withoutLineBreaks(it.key()).trimmed();
            if (!name.isEmpty())
                fields.append(name + QStringLiteral(": ") + withoutLineBreaks(it.value()));
        }
    }
    // Set on every load (empty when none), so a reopened URL never sends the
    // headers of the one before.
    const MpvReply headersSet = co_await setProperty(QStringLiteral("http-header-fields"), fields);
    if (!self)
        throw PlayerError(QStringLiteral("the player was closed"));
    QVariantList arguments = {QStringLiteral("loadfile"), url, QStringLiteral("replace")};
    if (start)
        arguments.append(QVariantMap{{QStringLiteral("start"), QString::number(*start, 'f', 3)}});
    // Not at the end before the command goes: its answer is handled after
    // the events that came with it, and a file that failed at once has
    // started and ended by then.
    const bool wasEnded = std::exchange(_ended, false);
    // The old file's place and length go with the request; read until libmpv
    // reports the new one's, they would be taken for the new file's (a resume
    // point saved under its key, a seek bar, an early end). Not after the
    // answer: that can come after the new file's length, which libmpv then
    // never sends again.
    const std::optional<double> oldPosition = std::exchange(_position, std::nullopt);
    const std::optional<double> oldDuration = std::exchange(_duration, std::nullopt);
    _starting = true;
    const MpvReply loaded = co_await command(arguments);
    if (!self)
        throw PlayerError(QStringLiteral("the player was closed"));
    if (!loaded.ok()) {
        _ended = wasEnded;
        _starting = false;
        _position = oldPosition;
        _duration = oldDuration;
        throw PlayerError::aboutLink(QStringLiteral("libmpv refused %1: %2"), url,
                                     QString::fromUtf8(mpv_error_string(loaded.error)));
    }
    Q_UNUSED(headersSet);
    _playRequested = true;
    setProperty(QStringLiteral("pause"), false);
    emit stateChanged();
}

void MpvPlayer::stop()
{
    command({QStringLiteral("stop")});
}

QCoro::Task<std::optional<QByteArray>> MpvPlayer::screenshotJpeg(int timeoutMs)
{
    // Arguments built outside the co_await: g++ 12 cannot keep string
    // literal temporaries in the coroutine frame.
    const QVariantList arguments = {QStringLiteral("screenshot-raw"), QStringLiteral("video")};
    const MpvReply shot = co_await command(arguments, timeoutMs);
    if (!shot.ok())
        co_return std::nullopt;
    const QVariantMap map = shot.value.toMap();
    const int width = map.value(QStringLiteral("w")).toInt();
    const int height = map.value(QStringLiteral("h")).toInt();
    const qsizetype stride = map.value(QStringLiteral("stride")).toLongLong();
    const QByteArray data = map.value(QStringLiteral("data")).toByteArray();
    const QString format = map.value(QStringLiteral("format")).toString();
    if (width <= 0 || height <= 0 || stride < width * 4 || data.size() < stride * height
        || (format != QLatin1String("bgr0") && format != QLatin1String("bgra")))
        co_return std::nullopt;
    const QImage image = QImage(reinterpret_cast<const uchar *>(data.constData()), width, height, stride,
                                QImage::Format_RGB32)
                             .copy();
    QFuture<QByteArray> encoding = QtConcurrent::run(&encodeJpeg, image);
    const QByteArray jpeg = co_await encoding;
    if (jpeg.isEmpty())
        co_return std::nullopt;
    co_return jpeg;
}

void MpvPlayer::drain()
{
    _drainQueued = false;
    // Every event becomes Qt values before the next mpv_wait_event.
    QList<Event> events;
    for (int i = 0; i < 500; ++i) {
        mpv_event *raw = mpv_wait_event(_handle, 0);
        if (raw->event_id == MPV_EVENT_NONE)
            break;
        Event event;
        event.id = raw->event_id;
        event.replyId = raw->reply_userdata;
        event.error = raw->error;
        switch (raw->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE:
        case MPV_EVENT_GET_PROPERTY_REPLY: {
            const auto *property = static_cast<const mpv_event_property *>(raw->data);
            if (property->format == MPV_FORMAT_FLAG)
                event.value = *static_cast<const int *>(property->data) != 0;
            else if (property->format == MPV_FORMAT_DOUBLE)
                event.value = *static_cast<const double *>(property->data);
            else if (property->format == MPV_FORMAT_NODE)
                event.value = MpvNode::toVariant(*static_cast<const mpv_node *>(property->data));
            else if (property->format == MPV_FORMAT_STRING)
                event.value = QByteArray(*static_cast<const char *const *>(property->data));
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            event.value = MpvNode::toVariant(static_cast<const mpv_event_command *>(raw->data)->result);
            break;
        case MPV_EVENT_LOG_MESSAGE: {
            const auto *message = static_cast<const mpv_event_log_message *>(raw->data);
            event.module = QString::fromUtf8(message->prefix);
            event.text = QString::fromUtf8(message->text).trimmed();
            event.logLevel = message->log_level;
            break;
        }
        case MPV_EVENT_END_FILE:
            event.endReason = static_cast<const mpv_event_end_file *>(raw->data)->reason;
            break;
        default:
            break;
        }
        events.append(event);
        if (i == 499)
            wakeup(this);
    }
    QPointer<MpvPlayer> self(this);
    for (const Event &event : std::as_const(events)) {
        handle(event);
        if (!self)
            return;
    }
}

void MpvPlayer::handle(const Event &event)
{
    switch (event.id) {
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY:
        complete(event.replyId, {event.error, event.value});
        return;
    case MPV_EVENT_LOG_MESSAGE:
        // Stream URLs in libmpv's texts carry credentials: redacted here,
        // before anything logs, keeps or shows them.
        if (event.logLevel <= MPV_LOG_LEVEL_ERROR && !event.text.isEmpty()
            && reportsStreamFailure(event.module, event.text))
            emit errorMessage(redactUrls(event.text));
        return;
    case MPV_EVENT_START_FILE:
        // A new file is not at its end (libmpv reports eof-reached anew
        // only once it plays). Changes of place and length come after the
        // events before them, each with the value of its moment: from here
        // they are the new file's.
        _ended = false;
        _eofReached = false;
        _starting = false;
        _position.reset();
        _duration.reset();
        emit stateChanged();
        return;
    case MPV_EVENT_END_FILE:
        if (event.endReason == MPV_END_FILE_REASON_EOF || event.endReason == MPV_END_FILE_REASON_ERROR) {
            _ended = true;
            emit stateChanged();
        }
        return;
    case MPV_EVENT_SEEK:
        emit seekStarted();
        return;
    case MPV_EVENT_PLAYBACK_RESTART:
        emit playbackRestarted();
        return;
    case MPV_EVENT_PROPERTY_CHANGE:
        break;
    default:
        return;
    }
    const QVariant &value = event.value;
    switch (Prop(event.replyId)) {
    case Prop::pause:
        _paused = !value.isValid() || value.toBool();
        break;
    case Prop::pausedForCache:
        _pausedForCache = value.toBool();
        break;
    case Prop::coreIdle:
        _coreIdle = !value.isValid() || value.toBool();
        break;
    case Prop::timePos:
        if (!_starting)
            _position = value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        break;
    case Prop::duration:
        if (!_starting)
            _duration = value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        break;
    case Prop::eofReached:
        _eofReached = value.toBool();
        break;
    case Prop::videoParams: {
        const QVariantMap params = value.toMap();
        _videoWidth = params.value(QStringLiteral("w")).toInt();
        _videoHeight = params.value(QStringLiteral("h")).toInt();
        break;
    }
    case Prop::trackList: {
        _trackList = value.toList();
        // The overlay draws text tracks; an image track only libmpv can draw.
        const bool mpvDraws = mpvoptions::drawsSubtitlesItself(_trackList);
        if (mpvDraws != _mpvDrawsSubtitles) {
            _mpvDrawsSubtitles = mpvDraws;
            setProperty(QStringLiteral("sub-visibility"), mpvDraws);
        }
        break;
    }
    case Prop::subText:
        _subtitleText = subtitleTextFromBytes(value.toByteArray());
        emit subtitleTextChanged();
        return;
    }
    emit stateChanged();
}

} // namespace zelvo
