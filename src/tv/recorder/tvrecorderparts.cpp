// Recording in parts through the relay, the targets, and the upload pump
// that checks or uploads each closed part.
#include "tv/recorder/tvrecorder.h"

#include "data/catalog/catalog.h"
#include "data/servers/conndestination.h"
#include "features/adult/adultlock.h"
#include "features/livetee/livetee.h"
#include "features/mediasources/mediasourceservice.h"
#include "homenet/upload/defaultnetworkuploader.h"
#include "state/appstate.h"
#include "tv/storage/tvstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace zelvo {

namespace {

// An unset path, a missing file, a directory and a file of zero bytes all give false, so
// _transfer() can treat them alike as a part that holds nothing.
bool nonEmptyFile(const std::optional<QString> &path)
{
    if (!path)
        return false;
    const QFileInfo info(*path);
    return info.isFile() && info.size() > 0;
}

// An empty file counts here, unlike in nonEmptyFile(). Together the two tell an empty leftover,
// which has to be deleted, from a file that does not exist.
bool fileThere(const std::optional<QString> &path)
{
    return path && QFileInfo(*path).isFile();
}

MediaSourceStore &servers()
{
    return MediaSourceService::instance().store();
}

} // namespace

// A dot stands between hours and minutes because some disk file systems refuse a colon in file
// names. Seconds are left out, so two recordings of one channel begun in the same minute share a
// name until uniquePath() tells them apart.
QString TvRecorder::stamp(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm"));
}

// Each part carries the start of the whole recording, not its own. Part 1 of "News" becomes "News
// 2030-05-01 20.15.ts" and part 2 becomes "News 2030-05-01 20.15 (2).ts".
QString TvRecorder::partName(const QString &channelName, const QDateTime &start, int number)
{
    const QString base = channelName + u' ' + stamp(start);
    return number <= 1 ? base + QStringLiteral(".ts") : base + QStringLiteral(" (%1).ts").arg(number);
}

QString TvRecorder::uniquePath(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot counts as an extension only after the last slash. In "/disk.1/clip" the dot is at 5
    // and the slash at 7, so the whole path is the stem and the next candidate is "/disk.1/clip
    // (2)".
    const bool hasExtension = dot > path.lastIndexOf(u'/');
    const QString stem = hasExtension ? path.left(dot) : path;
    const QString extension = hasExtension ? path.mid(dot) : QString();
    for (int n = 2;; ++n) {
        // The number goes on top of one that partName() may have added already: if "News (2).ts"
        // is taken, the next try is "News (2) (2).ts".
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
        if (!QFileInfo::exists(candidate) || n > 100000)
            return candidate;
    }
}

// Disks come first, then servers, then the television itself. The last entry is added without a
// condition, so the list is never empty, and onlyTvToRecord() counts on that.
QList<TvRecordTarget> TvRecorder::targets() const
{
    QList<TvRecordTarget> list;
    const QList<TvVolume> disks = TvStorage::instance().writableDisks();
    for (const TvVolume &disk : disks)
        list.append(TvRecordTarget {disk.id, disk.label, false, disk.dir});
    const QList<MediaConnection> saved = servers().servers();
    for (const MediaConnection &server : saved) {
        // A server is listed at most once. The direct connection wins where the type takes
        // uploads; otherwise the server can still appear through its outside view. Neither entry
        // has a folder, which is how start() knows to collect the parts in the work place.
        const bool uploads = server.type == MediaSourceType::webdav || server.type == MediaSourceType::ftp;
        if (uploads && server.reach != MediaReach::outside)
            list.append(TvRecordTarget {server.id, server.name, false, std::nullopt});
        else if (server.outside && server.reach != MediaReach::inside && server.outsideView())
            list.append(TvRecordTarget {server.id, server.name, true, std::nullopt});
    }
    list.append(TvRecordTarget {QStringLiteral("tv"), QString(), false, _root()});
    return list;
}

// targets() reads the server store as it stands, so a caller that needs the saved servers has to
// come through here first. The list is empty if the recorder goes away during loading.
QCoro::Task<QList<TvRecordTarget>> TvRecorder::loadTargets()
{
    QPointer<TvRecorder> self(this);
    if (!servers().loaded()) {
        QCoro::Task<> loading = servers().load();
        co_await loading;
    }
    co_return self ? targets() : QList<TvRecordTarget>();
}

// targets() always ends with the television, so a size of one means that neither a disk nor a
// server is on offer.
bool TvRecorder::onlyTvToRecord() const
{
    return targets().size() == 1;
}

// The caller gets a copy, which does not follow later changes. retry() and partUrl() therefore
// find the stored recording again by its id.
std::optional<TvRecording> TvRecorder::running() const
{
    return _running ? std::optional<TvRecording>(*_running) : std::nullopt;
}

// A recording and a buffer share the relay, source and capture video members, so whatever captures
// now is ended before these are set anew. The result is the URL the player should open, or an
// empty string when no relay could be made or the recorder is gone.
QCoro::Task<QString> TvRecorder::start(QObject *video, QString channel, std::optional<QString> channelKey,
                                       TvRecordTarget target, QString source)
{
    QPointer<TvRecorder> self(this);
    QPointer<QObject> videoHeld(video);
    QCoro::Task<> stopping = stop();
    co_await stopping;
    QCoro::Task<> buffer = stopBuffer();
    co_await buffer;
    if (!self)
        co_return QString();
    QDir().mkpath(recordingsFolder());
    const QDateTime startTime = now();
    const QString name = recordingChannelName(channel);
    const QString folder = QString::fromUtf8(TvRecording::kFolder) + u'/' + name;
    Place place = workPlace();
    // A target with a folder is written in place. The television gets no disk id, since it has no
    // disk that could be unplugged. Server targets keep the work place, where parts wait for their
    // upload.
    if (target.folder)
        place = Place {*target.folder + u'/' + folder, target.isTv() ? std::nullopt : std::optional<QString>(target.id),
                       target.diskName()};
    _place = place;
    QDir().mkpath(place.folder);
    _resetLowLevel();

    auto recording = std::make_shared<TvRecording>();
    recording->id = QString::number(startTime.toMSecsSinceEpoch());
    recording->channel = channel;
    recording->channelKey = channelKey;
    const CatalogPtr catalog = AppState::instance().catalog();
    recording->adult = catalog && channelKey && catalog->isAdultKey(*channelKey);
    recording->folder = folder;
    recording->outside = target.outside;
    recording->target = target.id;
    recording->targetName = target.name;
    recording->started = startTime.toMSecsSinceEpoch();

    _running = recording;
    // _beginPart() counts up before it uses the number, so the first part is number 1.
    _partNumber = 0;
    _captureVideo = videoHeld;
    _source = source;
    QCoro::Task<QString> relaying = LiveTee::instance().urlFor(source);
    const QString relay = co_await relaying;
    if (!self)
        co_return QString();
    // The other methods test whether _relay is set and not whether its text is empty, so an empty
    // URL has to be stored as unset.
    _relay = relay.isEmpty() ? std::nullopt : std::optional<QString>(relay);
    _rememberRelay(videoHeld, relay);
    _recordings.append(recording);
    if (recording->adult)
        AdultLock::instance().addAdultFolder(name);
    QCoro::Task<> first = _beginPart(recording);
    co_await first;
    if (!self)
        co_return QString();
    // The recording may have been stopped or replaced during the awaits above. A timer is set up
    // only if it still runs, and the timer's own handler asks the same question again.
    if (_running == recording) {
        _partTimer = std::make_unique<QTimer>();
        _partTimer->setInterval(partIntervalMs);
        connect(_partTimer.get(), &QTimer::timeout, this, [this, recording] {
            if (_running == recording)
                _beginPart(recording);
        });
        _partTimer->start();
        _startSpaceWatch();
    }
    QCoro::Task<> saving = _save();
    co_await saving;
    if (self)
        Q_EMIT changed();
    co_return relay;
}

// Called by start(), the part timer, wrap() after a change of source, and _checkRecording(). The
// number is raised before the first await, so overlapping calls get different names. Once the
// relay writes to the new file the part before it is closed, and the pump is called for that one.
QCoro::Task<> TvRecorder::_beginPart(RecordingPtr recording)
{
    QPointer<TvRecorder> self(this);
    const int number = ++_partNumber;
    const QString name =
        partName(recording->folderName(), QDateTime::fromMSecsSinceEpoch(recording->started), number);
    const QString folder = _place ? _place->folder : recordingsFolder();
    TvRecordingPart part;
    // A local part gets its final name at once. A part bound for a server lies in the work place
    // under the recording's id and its number, and keeps the readable name for the upload.
    if (recording->local()) {
        const QString path = uniquePath(folder + u'/' + name);
        part.name = QFileInfo(path).fileName();
        part.local = path;
    } else {
        part.name = name;
        part.local = folder + u'/' + recording->id + u'-' + QString::number(number) + QStringLiteral(".ts");
    }
    const bool hadParts = !recording->parts.isEmpty();
    recording->parts.append(part);
    if (_relay) {
        QCoro::Task<> switching = LiveTee::instance().recordTo(*_relay, part.local);
        co_await switching;
        if (!self)
            co_return;
    }
    QCoro::Task<> saving = _save();
    co_await saving;
    // The first part has none before it, so there is nothing closed to move yet.
    if (self && hadParts)
        _schedulePump();
}

// _running is cleared before the first await, so a second call returns at once and the space
// checks no longer see a recording. The local copies of the recording and the relay carry the rest
// of the work.
QCoro::Task<> TvRecorder::stop()
{
    if (!_running)
        co_return;
    QPointer<TvRecorder> self(this);
    const RecordingPtr recording = _running;
    _partTimer.reset();
    _running.reset();
    LiveTee &tee = LiveTee::instance();
    // This reads _relay, so it has to come before the reset below.
    _endReplayOfStopping(_captureVideo);
    const std::optional<QString> relay = _relay;
    _captureVideo = nullptr;
    _relay.reset();
    _source.reset();
    if (relay) {
        QCoro::Task<> closing = tee.recordTo(*relay, std::nullopt);
        co_await closing;
        if (!self)
            co_return;
    }
    // Set only after the relay has closed the file. Until then the recording counts as not ended,
    // and _pump() leaves its last part alone.
    recording->ended = now().toMSecsSinceEpoch();
    QCoro::Task<> saving = _save();
    co_await saving;
    if (!self)
        co_return;
    Q_EMIT changed();
    _schedulePump();
}

// The delayed call is tied to this object and lapses with it. Calls may pile up, since _pump()
// turns away those that arrive while it works.
void TvRecorder::_schedulePump()
{
    QTimer::singleShot(pumpDelayMs, this, [this] { _pump(); });
}

void TvRecorder::_dropRecording(const RecordingPtr &recording)
{
    _recordings.removeAll(recording);
}

// Only one loop runs at a time. Every pass searches _recordings from the front again, because
// recordings and parts can come and go during an await. A failed recording is passed over until
// retry() clears its mark.
QCoro::Task<> TvRecorder::_pump()
{
    if (_pumping)
        co_return;
    _pumping = true;
    QPointer<TvRecorder> self(this);
    for (;;) {
        RecordingPtr next;
        int index = -1;
        for (const RecordingPtr &r : std::as_const(_recordings)) {
            if (r->failed)
                continue;
            // Takes the first part that is not up yet. With parts [up, not up] an ended recording
            // yields index 1, while one still being written yields nothing, as index 1 is its
            // last.
            for (int i = 0; i < r->parts.size(); ++i) {
                // The last part of a recording that has not ended is still
                // being written: the running one's, and while a stop closes it.
                if (!r->parts.at(i).up && !(!r->ended && i == r->parts.size() - 1)) {
                    index = i;
                    break;
                }
            }
            if (index >= 0) {
                next = r;
                break;
            }
        }
        if (!next)
            break;
        bool ok = false;
        try {
            QCoro::Task<bool> moving = _transfer(next, index);
            ok = co_await moving;
        } catch (...) {
            // Without this reset an exception would leave the flag set, and each later _pump()
            // would return at once.
            if (self)
                _pumping = false;
            throw;
        }
        if (!self)
            co_return;
        if (!_recordings.contains(next))
            continue; // removed meanwhile
        // When a clip is being saved, _savingClip names it until the clip fails, turns out to hold
        // nothing or is complete. Each of these three endings below clears it.
        const bool clip = _savingClip && _savingClip->id == next->id;
        if (!ok) {
            // The mark also keeps the loop finite: without it the next pass would pick the same
            // part again.
            next->failed = true;
            if (clip)
                _savingClip.reset();
            QCoro::Task<> saving = _save();
            co_await saving;
            if (!self)
                co_return;
            Q_EMIT changed();
            Q_EMIT events(TvRecordEvent::failed, *next);
            continue;
        }
        // _transfer() removes parts that hold nothing. An ended recording that has lost all its
        // parts this way leaves the list without a saved or failed event.
        if (next->ended && next->parts.isEmpty()) {
            _dropRecording(next);
            if (clip)
                _savingClip.reset();
            QCoro::Task<> saving = _save();
            co_await saving;
            if (!self)
                co_return;
            Q_EMIT changed();
            continue;
        }
        const bool complete = next->ended && next->allUp();
        if (complete && clip)
            _savingClip.reset();
        QCoro::Task<> saving = _save();
        co_await saving;
        if (!self)
            co_return;
        Q_EMIT changed();
        if (complete)
            Q_EMIT events(TvRecordEvent::saved, *next);
    }
    _pumping = false;
}

// Looked up afresh for each use, so a server edited since the recording began is used as it is
// now. Nothing is returned if the server is gone or has no outside view any more, and _transfer()
// then reports a failure.
std::optional<MediaConnection> TvRecorder::_serverOf(const TvRecording &recording) const
{
    const std::optional<MediaConnection> server = servers().byId(recording.target);
    if (!server)
        return std::nullopt;
    return recording.outside ? server->outsideView() : server;
}

// True means that the part is settled, be it marked up or removed as empty. False makes _pump()
// mark the whole recording as failed. The index must be valid on entry.
QCoro::Task<bool> TvRecorder::_transfer(RecordingPtr recording, int index)
{
    TvRecordingPart &part = recording->parts[index];
    if (recording->local()) {
        if (nonEmptyFile(part.local)) {
            // A local part is already where it belongs, so a non-empty file is all that is
            // checked.
            part.up = true;
        } else if (!fileThere(part.local) && recording->onDisk() && !TvStorage::instance().byId(recording->target)) {
            part.up = true; // on the unplugged disk
        } else {
            if (fileThere(part.local))
                QFile::remove(*part.local);
            // Reached for an empty file, and for a missing one whose disk is present or that was
            // not on a disk.
            recording->parts.removeAt(index);
        }
        co_return true;
    }
    if (!nonEmptyFile(part.local)) {
        if (fileThere(part.local))
            QFile::remove(*part.local);
        recording->parts.removeAt(index);
        co_return true;
    }
    const std::optional<MediaConnection> server = _serverOf(*recording);
    if (!server)
        co_return false;
    QPointer<TvRecorder> self(this);
    // Copied out because a part appended during the upload can move the list's storage, which
    // would leave the reference above dangling.
    const QString file = *part.local;
    const QString name = part.name;
    try {
        auto destination = std::make_shared<ConnDestination>(*server, &servers());
        DefaultNetworkUploader uploader;
        QCoro::Task<> uploading = uploader.upload(destination, file, name, recording->folder);
        co_await uploading;
    } catch (...) {
        // The local file and its path stay as they are, so retry() can send the same part again.
        co_return false;
    }
    if (!self)
        co_return false;
    // Parts are only appended meanwhile: the index still names this part.
    TvRecordingPart &done = recording->parts[index];
    done.up = true;
    // Cleared before the file is deleted, so partUrl() turns to the server from here on.
    done.local.reset();
    _delete({file});
    co_return true;
}

// No restart is needed if the pump is already busy: its next pass finds the recording again, now
// that the mark is gone.
void TvRecorder::retry(const TvRecording &recording)
{
    const RecordingPtr held = _find(recording.id);
    if (!held)
        return;
    held->failed = false;
    Q_EMIT changed();
    _pump();
}

// The stored recording is preferred to the caller's copy, whose local path may be out of date once
// a part has gone up. A file still on disk wins over the server.
QCoro::Task<std::optional<QString>> TvRecorder::partUrl(TvRecording recording, int index)
{
    const RecordingPtr held = _find(recording.id);
    const TvRecording r = held ? *held : recording;
    if (index < 0 || index >= r.parts.size())
        co_return std::nullopt;
    const TvRecordingPart part = r.parts.at(index);
    if (fileThere(part.local))
        co_return *part.local;
    if (r.local())
        co_return std::nullopt;
    const std::optional<MediaConnection> server = _serverOf(r);
    if (!server)
        co_return std::nullopt;
    // Splitting drops empty pieces, so stray slashes do no harm: "/media/", "TV/News" and "a.ts"
    // join to "/media/TV/News/a.ts".
    QStringList pieces;
    for (const QString &piece : {server->basePath.value_or(QString()), r.folder, part.name})
        pieces += piece.split(u'/', Qt::SkipEmptyParts);
    const QString path = u'/' + pieces.join(u'/');
    MediaEntry entry;
    entry.id = path;
    entry.name = part.name;
    if (server->type == MediaSourceType::webdav) {
        QUrl url;
        // Port 443 selects https even when the connection is not marked as secure.
        url.setScheme(server->secure || server->port == 443 ? QStringLiteral("https") : QStringLiteral("http"));
        url.setHost(server->host);
        url.setPort(server->port);
        url.setPath(path);
        // The path was set in plain form; full encoding escapes the spaces that every part name
        // contains.
        entry.url = url.toString(QUrl::FullyEncoded);
    }
    QPointer<TvRecorder> self(this);
    try {
        QCoro::Task<std::optional<QString>> reading = servers().password(*server);
        const std::optional<QString> password = co_await reading;
        QCoro::Task<Playback> resolving = MediaSourceService::instance().playbackFor(*server, entry, password);
        const Playback playback = co_await resolving;
        co_return playback.url;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Gives the disk's name for display if the recording lies on a disk that the registry does not
// know at present, and nothing in all other cases.
std::optional<QString> TvRecorder::diskMissing(const TvRecording &recording) const
{
    if (recording.onDisk() && !TvStorage::instance().byId(recording.target))
        return recording.targetName;
    return std::nullopt;
}

} // namespace zelvo
