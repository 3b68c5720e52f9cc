/*
 * Implements the television playback engine: a small base that keeps aspect, subtitle inset and
 * the disposed flag, and a version that drives one libmpv player. Commands become property writes
 * or libmpv commands, while state is read back from the player when asked for. Player signals
 * refresh the cached track list and track ids and are passed on as a change notification. The view
 * is built on the first request, and the video track is switched on once its item is ready.
 * Suspended operations hold a guarded pointer to the engine, because it may be deleted or disposed
 * of before the reply arrives.
 */
#include "player/slots/tvvideo.h"

#include "player/mpv/mpvoptions.h"
#include "player/mpv/mpvplayer.h"
#include "player/mpv/mpvvideoitem.h"
#include "player/slots/playerslot.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// Turns the selection words "auto" and "no" into no id, so callers get either a concrete track id
// or nothing.
std::optional<QString> realId(const std::optional<QString> &id)
{
    if (!id || id->isEmpty() || *id == u"auto" || *id == u"no")
        return std::nullopt;
    return id;
}

std::optional<QString> textOf(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// "aid" and "sid" read as a node: a track number, "auto", or false for "no".
QString trackIdText(const QVariant &value)
{
    // A node can carry the "no" choice as a boolean, so false becomes "no" and true "auto"; a
    // numeric id such as 2 becomes "2".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("auto") : QStringLiteral("no");
    return value.toString();
}

// Keeps item the size of its parent.
void fillParent(QQuickItem *item)
{
    QQuickItem *parent = item->parentItem();
    // The item is the context of both connections, so they end with it and the captured pointer is
    // not used after its deletion.
    const auto resize = [item, parent] { item->setSize(parent->size()); };
    QObject::connect(parent, &QQuickItem::widthChanged, item, resize);
    QObject::connect(parent, &QQuickItem::heightChanged, item, resize);
    resize();
}

} // namespace

void TvVideo::setAspect(VideoAspect aspect)
{
    // An unchanged value sends no notification, so listeners that write the same value back do not
    // loop.
    if (aspect == _aspect)
        return;
    _aspect = aspect;
    notifyListeners();
}

void TvVideo::setSubtitleInset(double inset)
{
    if (inset == _subtitleInset)
        return;
    _subtitleInset = inset;
    notifyListeners();
}

void TvVideo::notifyListeners()
{
    if (!_disposed)
        emit changed();
}

void TvVideo::dispose()
{
    _disposed = true;
}

MediaKitVideo::MediaKitVideo(bool localFile, QObject *parent)
    : TvVideo(parent)
    , _localFile(localFile)
{
    MpvPlayer::Config config;
    config.cacheBytes = kCacheBytes;
    config.localFile = localFile;
    _player = std::make_unique<MpvPlayer>(config);
    connect(_player.get(), &MpvPlayer::stateChanged, this, [this] {
        const QVariantList tracks = _player->trackList();
        // The ids are asked for again just when the track list differs. The notification below
        // goes out at once, and refreshIds sends another when the ids have arrived.
        if (tracks != _tracks) {
            _tracks = tracks;
            refreshIds();
        }
        notifyListeners();
    });
    connect(_player.get(), &MpvPlayer::errorMessage, this, [this](const QString &text) {
        _error = text;
        notifyListeners();
    });
}

MediaKitVideo::~MediaKitVideo()
{
    dispose();
}

MpvPlayer *MediaKitVideo::player() const
{
    return _player.get();
}

QStringList MediaKitVideo::subtitleFiles() const
{
    QStringList names;
    for (const auto &file : _subtitleFiles)
        names.append(file->fileName());
    return names;
}

void MediaKitVideo::setAspect(VideoAspect aspect)
{
    // Compared before the base call, which overwrites the stored aspect. Without a change the
    // player is left alone.
    const bool change = aspect != this->aspect();
    TvVideo::setAspect(aspect);
    if (change && _player && !disposed())
        VideoAspectFit::apply(_player.get(), aspect);
}

QCoro::Task<> MediaKitVideo::open(QString url, bool live, std::optional<double> start)
{
    if (disposed() || !_player)
        co_return;
    QPointer<MediaKitVideo> self(this);
    // A new attempt clears the previous error first, so a later error belongs to this address.
    _error.reset();
    if (!mpvoptions::acceptsUrl(url, _localFile)) {
        _error = QStringLiteral("not a stream address");
        notifyListeners();
        co_return;
    }
    // Tuning is awaited before the load so that the options are in place when the stream opens.
    // Hardware decoding is passed as off here.
    co_await PlayerSlot::tune(_player.get(), live, false);
    if (!self || disposed())
        co_return;
    const PlayerSlot::Media media = PlayerSlot::media(url, start);
    // A refused load is kept as the error text and announced, so callers of open learn of it
    // through error() and not through an exception.
    try {
        co_await _player->load(media.url, media.start, media.headers);
    } catch (const std::exception &failure) {
        if (self && !disposed()) {
            _error = QString::fromUtf8(failure.what());
            notifyListeners();
        }
    }
}

void MediaKitVideo::play()
{
    if (!disposed() && _player)
        _player->setProperty(QStringLiteral("pause"), false);
}

void MediaKitVideo::pause()
{
    if (!disposed() && _player)
        _player->setProperty(QStringLiteral("pause"), true);
}

void MediaKitVideo::stop()
{
    if (disposed() || !_player)
        return;
    _player->stop();
    notifyListeners();
}

QCoro::Task<> MediaKitVideo::seekTo(double seconds)
{
    if (disposed() || !_player)
        co_return;
    // The absolute mode makes the value a position counted from the start, not an offset from the
    // current one.
    const QVariantList arguments = {QStringLiteral("seek"), seconds, QStringLiteral("absolute")};
    const MpvReply reply = co_await _player->command(arguments);
    Q_UNUSED(reply);
}

std::optional<double> MediaKitVideo::position() const
{
    return _player ? _player->position() : std::nullopt;
}

std::optional<double> MediaKitVideo::duration() const
{
    return _player ? _player->duration() : std::nullopt;
}

bool MediaKitVideo::completed() const
{
    return _player && _player->completed();
}

bool MediaKitVideo::playing() const
{
    return _player && _player->playing();
}

bool MediaKitVideo::buffering() const
{
    return _player && _player->buffering();
}

QCoro::Task<> MediaKitVideo::setAndNotify(QString property, QVariant value)
{
    if (disposed() || !_player)
        co_return;
    // The engine may be deleted while the reply is pending, so the pointer is tested before
    // notifying. A disposed engine stays silent through notifyListeners itself.
    QPointer<MediaKitVideo> self(this);
    const MpvReply reply = co_await _player->setProperty(property, value);
    Q_UNUSED(reply); // a refused value still notifies
    if (self)
        notifyListeners();
}

QCoro::Task<> MediaKitVideo::setVolume(double level)
{
    if (disposed() || !_player)
        co_return;
    // The level is kept as 0 to 1 and sent as a percentage: 0.35 goes out as 35, 1.7 is clamped
    // and goes out as 100, and NaN or infinity becomes 0.
    _volume = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    co_await setAndNotify(QStringLiteral("volume"), _volume * 100.0);
}

QCoro::Task<> MediaKitVideo::setSpeed(double rate)
{
    co_await setAndNotify(QStringLiteral("speed"), rate);
}

QList<TvTrack> MediaKitVideo::tracksOf(const QString &type) const
{
    QList<TvTrack> tracks;
    for (const QVariant &entry : _tracks) {
        const QVariantMap track = entry.toMap();
        if (track.value(QStringLiteral("type")).toString() != type)
            continue;
        // Entries without a concrete id are dropped, so each listed track can be handed to the
        // select methods.
        const QString id = track.value(QStringLiteral("id")).toString();
        if (id.isEmpty() || id == u"auto" || id == u"no")
            continue;
        tracks.append({id, textOf(track.value(QStringLiteral("lang"))), textOf(track.value(QStringLiteral("title")))});
    }
    return tracks;
}

std::optional<QString> MediaKitVideo::selectedId(const QString &type) const
{
    for (const QVariant &entry : _tracks) {
        const QVariantMap track = entry.toMap();
        // libmpv can have two subtitle tracks selected at once; main-selection 0 marks the primary
        // one. A missing value counts as 0.
        if (track.value(QStringLiteral("type")).toString() == type && track.value(QStringLiteral("selected")).toBool()
            && track.value(QStringLiteral("main-selection"), 0).toInt() == 0)
            return track.value(QStringLiteral("id")).toString();
    }
    return std::nullopt;
}

QList<TvTrack> MediaKitVideo::audioTracks() const
{
    return tracksOf(QStringLiteral("audio"));
}

QList<TvTrack> MediaKitVideo::subtitleTracks() const
{
    return tracksOf(QStringLiteral("sub"));
}

std::optional<QString> MediaKitVideo::audioTrackId() const
{
    // The track list has priority; the last "aid" read fills in when no listed track is marked
    // selected.
    const std::optional<QString> current = selectedId(QStringLiteral("audio"));
    return realId(current ? current : _lastAid);
}

std::optional<QString> MediaKitVideo::subtitleTrackId() const
{
    // Until refreshIds has stored a first "sid", no subtitle is reported, even if the list already
    // marks one as selected.
    if (!_lastSid)
        return std::nullopt;
    const std::optional<QString> current = selectedId(QStringLiteral("sub"));
    return realId(current ? current : _lastSid);
}

QCoro::Task<> MediaKitVideo::selectAudio(QString id)
{
    const QList<TvTrack> tracks = audioTracks();
    // An id that is not in the current list is ignored without a notification, so a stale panel
    // entry cannot change the selection.
    if (std::none_of(tracks.cbegin(), tracks.cend(), [&id](const TvTrack &t) { return t.id == id; }))
        co_return;
    co_await setAndNotify(QStringLiteral("aid"), id);
}

QCoro::Task<> MediaKitVideo::selectSubtitle(std::optional<QString> id)
{
    if (!id) {
        co_await setAndNotify(QStringLiteral("sid"), QStringLiteral("no"));
        co_return;
    }
    const QList<TvTrack> tracks = subtitleTracks();
    if (std::none_of(tracks.cbegin(), tracks.cend(), [&id](const TvTrack &t) { return t.id == *id; }))
        co_return;
    co_await setAndNotify(QStringLiteral("sid"), *id);
}

QCoro::Task<> MediaKitVideo::addSubtitle(QString text, std::optional<QString> language, std::optional<QString> title)
{
    if (disposed() || !_player)
        co_return;
    QPointer<MediaKitVideo> self(this);
    // A random name in the temporary folder, readable by the owner only:
    // the subtitle's own name never becomes a path.
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("zelvo-sub-XXXXXX.srt")));
    if (!file->open())
        co_return;
    const QByteArray bytes = text.toUtf8();
    // Flushing makes a failed disk write show up here, before libmpv is given the path.
    const bool written = file->write(bytes) == bytes.size() && file->flush();
    const QString path = file->fileName();
    file->close();
    // The temporary file is deleted with its object, so the engine keeps it until dispose. A file
    // whose write failed is kept and listed as well, but not loaded.
    _subtitleFiles.push_back(std::move(file));
    if (!written)
        co_return;
    // The order is fixed by the sub-add command: path, flag, title, language. The flag selects the
    // new track at once.
    const QVariantList arguments = {QStringLiteral("sub-add"), path, QStringLiteral("select"),
                                    title.value_or(QStringLiteral("external")),
                                    language.value_or(QStringLiteral("auto"))};
    const MpvReply reply = co_await _player->command(arguments);
    Q_UNUSED(reply);
    if (self)
        notifyListeners();
}

QCoro::Task<> MediaKitVideo::setDelay(QString property, double seconds, double limit)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    // Clamps first, then rounds to tenths: 0.26 gives 2.6, rounds to 3 and is sent as "0.3"; 75
    // with a limit of 60 is sent as "60.0". A non-finite delay has already become 0.
    const double rounded = std::round(std::clamp(seconds, -limit, limit) * 10.0) / 10.0;
    co_await setAndNotify(property, QString::number(rounded, 'f', 1));
}

QCoro::Task<> MediaKitVideo::setAudioDelay(double seconds)
{
    co_await setDelay(QStringLiteral("audio-delay"), seconds, 10.0);
}

QCoro::Task<> MediaKitVideo::setSubtitleDelay(double seconds)
{
    co_await setDelay(QStringLiteral("sub-delay"), seconds, 60.0);
}

QCoro::Task<QList<MediaChapter>> MediaKitVideo::chapters()
{
    // After dispose the player pointer is null, and the reader then answers an empty list.
    co_return co_await readMpvChapters(_player.get());
}

QCoro::Task<StreamInfo> MediaKitVideo::streamInfo()
{
    co_return co_await readMpvStreamInfo(_player.get());
}

QCoro::Task<> MediaKitVideo::refreshIds()
{
    if (disposed() || !_player)
        co_return;
    QPointer<MediaKitVideo> self(this);
    // Runs unawaited from the state handler, so the engine is checked again after each reply. The
    // two ids are stored together, and just when both reads succeed; otherwise the previous pair
    // stays.
    const MpvReply aid = co_await _player->getProperty(QStringLiteral("aid"));
    if (!self || disposed())
        co_return;
    if (aid.ok()) {
        const MpvReply sid = co_await _player->getProperty(QStringLiteral("sid"));
        if (!self || disposed())
            co_return;
        if (sid.ok()) {
            _lastAid = trackIdText(aid.value);
            _lastSid = trackIdText(sid.value);
        }
    }
    notifyListeners();
}

QQuickItem *MediaKitVideo::view(QQuickItem *parent)
{
    // A second call ignores its parent argument and returns the first view. The guarded pointer
    // turns null if that view is deleted from outside, and then a new one is built.
    if (_view || disposed() || !_player || !parent)
        return _view;
    auto *stack = new QQuickItem(parent);
    fillParent(stack);
    _view = stack;
    _controller = new MpvVideoItem(_player->core(), stack);
    // The picture track stays off until the render context exists: libmpv
    // fails a video it cannot draw.
    QPointer<MpvPlayer> player(_player.get());
    // Captures guarded pointers, since the signal may come after the player or the item has gone.
    const auto attach = [player, controller = _controller] {
        if (player && controller && controller->ready())
            player->setProperty(QStringLiteral("vid"), QStringLiteral("auto"));
    };
    connect(_controller, &MpvVideoItem::readyChanged, this, attach);
    // Called once directly as well, in case the item is already ready and its signal would not
    // come again.
    attach();
    VideoAspectFit::apply(_player.get(), aspect());
    if (overlayFactory) {
        // Raised above the video item, which keeps the default z of 0, so subtitles are drawn over
        // the picture.
        if (QQuickItem *overlay = overlayFactory(this, stack))
            overlay->setZ(1);
    }
    return _view;
}

void MediaKitVideo::dispose()
{
    if (disposed())
        return;
    // Disconnected first, so signals sent during the teardown do not reach a half-cleared engine.
    if (_player)
        disconnect(_player.get(), nullptr, this, nullptr);
    if (_view) {
        // The window is fetched before the view is deleted, because it is reached through the
        // view. The view goes before the player, since its video item draws from the player's
        // core.
        QQuickWindow *window = _view->window();
        delete _view.data();
        if (window)
            window->update();
    }
    // The core goes on a worker thread once the video output let go of it.
    _player.reset();
    _subtitleFiles.clear();
    _tracks.clear();
    // The flag is set last; from here on notifications stop and later calls return early.
    TvVideo::dispose();
}

} // namespace zelvo
