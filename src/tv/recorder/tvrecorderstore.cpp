// The recorder's persistent side: recordings.json, loading, removal, its
// folders, deferred deletion and the sweep of orphaned files.
#include "tv/recorder/tvrecorder.h"

#include "core/apppaths.h"
#include "core/fileworker.h"
#include "core/freespace.h"
#include "core/log.h"
#include "core/privatefile.h"
#include "features/adult/adultlock.h"
#include "features/livetee/livetee.h"
#include "features/mediasources/mediasourceservice.h"
#include "tv/storage/tvstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

namespace {
std::unique_ptr<TvRecorder> &slot()
{
    static std::unique_ptr<TvRecorder> recorder;
    return recorder;
}
} // namespace

TvRecorder &TvRecorder::instance()
{
    if (!slot())
        slot() = std::make_unique<TvRecorder>();
    return *slot();
}

void TvRecorder::resetInstanceForTest()
{
    slot().reset();
}

TvRecorder::TvRecorder()
    : freeBytes([](const QString &folder) { return freeBytesOf(folder); })
    , writtenOf([](const QString &relay) { return LiveTee::instance().written(relay); })
{
}
TvRecorder::~TvRecorder() = default;

QString TvRecorder::_root() const
{
    return AppPaths::supportDir();
}

QString TvRecorder::recordingsFolder() const
{
    return _root() + QStringLiteral("/recordings");
}

QStringList TvRecorder::workFolders() const
{
    QStringList folders {recordingsFolder()};
    const QList<TvVolume> disks = TvStorage::instance().writableDisks();
    for (const TvVolume &disk : disks)
        folders.append(disk.dir + QStringLiteral("/.work"));
    return folders;
}

TvRecorder::Place TvRecorder::workPlace() const
{
    if (const std::optional<TvVolume> disk = TvStorage::instance().workDisk())
        return Place {disk->dir + QStringLiteral("/.work"), disk->id, disk->label};
    return Place {recordingsFolder(), std::nullopt, std::nullopt};
}

bool TvRecorder::placeGone(const Place &place) const
{
    return place.diskId && !TvStorage::instance().byId(*place.diskId);
}

TvRecorder::RecordingPtr TvRecorder::_find(const QString &id) const
{
    for (const RecordingPtr &r : _recordings) {
        if (r->id == id)
            return r;
    }
    return nullptr;
}

QList<TvRecording> TvRecorder::recordings() const
{
    QList<TvRecording> list;
    list.reserve(_recordings.size());
    for (auto it = _recordings.rbegin(); it != _recordings.rend(); ++it)
        list.append(**it);
    return list;
}

namespace {

void writeRecordings(const QString &folder, const QByteArray &json)
{
    try {
        QDir().mkpath(folder);
        const QString path = folder + u'/' + QLatin1String(TvRecorder::kFile);
        const QString fresh = path + QStringLiteral(".new");
        QFile file(fresh);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        const bool written = file.write(json) == json.size() && file.flush();
        file.close();
        if (!written)
            return;
        syncFile(fresh);
        replaceFile(fresh, path);
    } catch (...) {
        // The list in memory stays authoritative; the next save tries again.
    }
}

} // namespace

QCoro::Task<> TvRecorder::_save()
{
    // The list as it stands now, written on the stores' file worker: its
    // fsync must not hold the event loop up, and the worker keeps the
    // writes in order, so the last one written is the newest list.
    QList<TvRecording> list;
    for (const RecordingPtr &r : std::as_const(_recordings))
        list.append(*r);
    QFuture<void> writing = QtConcurrent::run(fileWorker(), writeRecordings, recordingsFolder(), encodeRecordings(list));
    co_await writing;
}

QCoro::Task<> TvRecorder::load()
{
    if (_loaded)
        co_return;
    _loaded = true;
    QPointer<TvRecorder> self(this);
    const QString path = recordingsFolder() + u'/' + QLatin1String(kFile);
    QFile file(path);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const QList<TvRecording> read = decodeRecordings(file.readAll(), &ok);
        file.close();
        if (ok) {
            QList<RecordingPtr> loaded;
            for (const TvRecording &r : read)
                loaded.append(std::make_shared<TvRecording>(r));
            _recordings = loaded;
        } else {
            // Kept aside rather than overwritten by the next save; its part
            // files may still wait for upload, so this run sweeps nothing.
            const QString aside = path + QStringLiteral(".bad");
            QFile::remove(aside);
            QFile::rename(path, aside);
            _sweepHeld = true;
            zlog("disk", QStringLiteral("recordings.json unreadable, kept as ") + aside);
        }
    }
    const qint64 nowMs = now().toMSecsSinceEpoch();
    for (const RecordingPtr &r : std::as_const(_recordings)) {
        if (!r->ended)
            r->ended = nowMs;
        r->failed = false;
        if (r->adult)
            AdultLock::instance().addAdultFolder(r->folderName());
    }
    _sweep();
    const QStringList folders = workFolders();
    for (const QString &folder : folders) {
        QDir shift(folder + QStringLiteral("/shift"));
        if (shift.exists())
            shift.removeRecursively();
    }
    Q_EMIT changed();
    MediaSourceStore &servers = MediaSourceService::instance().store();
    if (!servers.loaded()) {
        QCoro::Task<> loading = servers.load();
        co_await loading;
        if (!self)
            co_return;
    }
    QCoro::Task<> pumping = _pump();
    co_await pumping;
}

QCoro::Task<> TvRecorder::remove(TvRecording recording)
{
    QPointer<TvRecorder> self(this);
    if (_running && _running->id == recording.id) {
        QCoro::Task<> stopping = stop();
        co_await stopping;
        if (!self)
            co_return;
    }
    if (_savingClip && _savingClip->id == recording.id)
        _savingClip.reset();
    const RecordingPtr held = _find(recording.id);
    const QList<TvRecordingPart> parts = held ? held->parts : recording.parts;
    for (const TvRecordingPart &part : parts) {
        if (part.local)
            QFile::remove(*part.local);
    }
    if (held)
        _recordings.removeAll(held);
    QCoro::Task<> saving = _save();
    co_await saving;
    if (self)
        Q_EMIT changed();
}

void TvRecorder::_delete(const QStringList &paths)
{
    LiveTee &relay = LiveTee::instance();
    for (const QString &path : paths) {
        const bool inUse = _clipInputs.contains(path) || (_relay && relay.replayNeeds(*_relay, path));
        if (inUse) {
            _deferred.insert(path);
            continue;
        }
        _deferred.remove(path);
        QFile::remove(path);
        relay.forget(path);
    }
}

void TvRecorder::_flushDeferred()
{
    if (!_deferred.isEmpty())
        _delete(QStringList(_deferred.begin(), _deferred.end()));
}

void TvRecorder::_sweep()
{
    if (_sweepHeld)
        return;
    QSet<QString> keep = _deferred + _clipInputs + _clipOutputs;
    for (const RecordingPtr &r : std::as_const(_recordings)) {
        for (const TvRecordingPart &part : r->parts) {
            if (part.local)
                keep.insert(*part.local);
        }
    }
    const QStringList segments = _bufferSegments();
    for (const QString &segment : segments)
        keep.insert(segment);
    const QStringList folders = workFolders();
    for (const QString &folder : folders) {
        for (const QString &place : {folder + QStringLiteral("/buffer"), folder}) {
            const QDir dir(place);
            if (!dir.exists())
                continue;
            const QFileInfoList entries = dir.entryInfoList(QDir::Files);
            for (const QFileInfo &entry : entries) {
                const QString path = entry.filePath();
                if (path.endsWith(QLatin1String(".ts")) && !keep.contains(path))
                    QFile::remove(path);
            }
        }
    }
}

} // namespace zelvo
