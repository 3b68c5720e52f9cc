#include "features/downloads/downloadservice.h"

#include "core/log.h"
#include "features/downloads/transfer/httpdownloader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zelvo {

namespace {

std::unique_ptr<DownloadService> &serviceSlot()
{
    static std::unique_ptr<DownloadService> service;
    return service;
}

qint64 systemMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const QLatin1String kItems("items");

} // namespace

DownloadService::DownloadService(std::shared_ptr<BackgroundDownloader> downloader, Clock clock)
    : _downloader(std::move(downloader))
    , _now(clock ? std::move(clock) : Clock(&systemMicros))
{
    connect(&_purgeTimer, &QTimer::timeout, this, &DownloadService::purge);
}

DownloadService::~DownloadService() = default;

DownloadService &DownloadService::instance()
{
    auto &service = serviceSlot();
    if (!service)
        service = std::make_unique<DownloadService>();
    return *service;
}

void DownloadService::setInstance(std::unique_ptr<DownloadService> service)
{
    serviceSlot() = std::move(service);
}

// ---- store -------------------------------------------------------------------

QString DownloadService::dir(const QString &root)
{
    return root + QStringLiteral("/Library") + QLatin1Char('/') + QStringLiteral("Caches/offline");
}

QCoro::Task<void> DownloadService::init(QString root)
{
    QPointer<DownloadService> self(this);
    _downloadDir = dir(root);
    _store = std::make_unique<JsonFile>(root + QStringLiteral("/offline.json"));
    // Every progress report saves: without a limit the debounce would hold
    // the file back for as long as a download runs.
    _store->setMaxWaitMs(1000);
    QCoro::Task<void> loading = _store->load();
    co_await loading;
    if (!self)
        co_return;
    _readStore();
    try {
        if (!_downloader)
            _downloader = std::make_shared<HttpDownloader>(root);
        connect(_downloader.get(), &BackgroundDownloader::update, this, &DownloadService::_onUpdate);
        QCoro::Task<void> starting = _downloader->start();
        co_await starting;
    } catch (const std::exception &e) {
        zlog("offline", QStringLiteral("init: ") + QString::fromLocal8Bit(e.what()), LogLevel::warning);
    }
    if (!self)
        co_return;
    QCoro::Task<void> reconciling = _reconcileAsync();
    co_await reconciling;
    if (!self)
        co_return;
    purge();
    _purgeTimer.start(_purgeIntervalMs);
}

void DownloadService::_readStore()
{
    const QCborMap &data = _store->data();
    setTtl(_ttlFrom(data.value(QLatin1String("retentionDays"))));
    _items.clear();
    const QCborValue items = data.value(kItems);
    if (items.isMap()) {
        const QCborMap map = items.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            std::optional<OfflineItem> item = OfflineItem::fromJson(it.value());
            if (!item)
                continue;
            _lastId = std::max(_lastId, item->id.mid(3).toLongLong());
            const int at = _indexOf(item->id);
            if (at >= 0)
                _items[at] = *item;
            else
                _items.append(*item);
        }
    }
    _queuePaused = data.value(QLatin1String("paused")).isTrue();
}

void DownloadService::_save()
{
    if (_store) {
        const QCborMap &old = _store->data();
        QCborMap next;
        next.insert(QLatin1String("paused"), _queuePaused);
        for (const char *key : {"defaultDest", "defaultDestFolder", "retentionDays"}) {
            const QCborValue value = old.value(QLatin1String(key));
            if (!value.isUndefined() && !value.isNull())
                next.insert(QLatin1String(key), value);
        }
        QCborMap items;
        for (const OfflineItem &item : std::as_const(_items))
            items.insert(item.id, item.toJson());
        next.insert(kItems, items);
        _store->data() = next;
        _store->save();
    }
    Q_EMIT changed();
}

QCoro::Task<void> DownloadService::flush()
{
    if (!_store)
        co_return;
    QCoro::Task<bool> writing = _store->flush();
    co_await writing;
}

std::optional<QString> DownloadService::pathOf(const OfflineItem &item) const
{
    if (!item.hasSafePath())
        return std::nullopt;
    if (item.rt)
        return *item.rt + QLatin1Char('/') + item.file;
    if (!_downloadDir)
        return std::nullopt;
    return *_downloadDir + QLatin1Char('/') + item.file;
}

std::optional<QString> DownloadService::fileOf(const OfflineItem &item) const
{
    if (item.st != OfflineStatus::done || item.dst || item.expired(nowMs()))
        return std::nullopt;
    const std::optional<QString> path = pathOf(item);
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}

DownloadTask DownloadService::taskFor(const OfflineItem &item, const QString &url)
{
    DownloadTask task;
    task.url = url;
    task.taskId = item.id;
    task.filename = item.file;
    if (item.rt) {
        task.directory = *item.rt;
        task.base = DownloadTask::Base::root;
    } else {
        task.directory = QStringLiteral("Library/Caches/offline");
        task.base = DownloadTask::Base::applicationSupport;
    }
    task.group = QStringLiteral("offline");
    task.statusAndProgressUpdates = true;
    task.allowPause = true;
    task.retries = 3;
    task.displayName = item.title;
    return task;
}

void DownloadService::_deleteFiles(const OfflineItem &item) const
{
    const std::optional<QString> path = pathOf(item);
    if (!path)
        return;
    QFile::remove(*path);
    HttpDownloader::removePartial(*path);
    // A removable disk's partial files wait in a folder of their own.
    if (item.rt)
        HttpDownloader::removePartial(*item.rt + QStringLiteral("/.part/") + item.file);
}

// ---- lookups ---------------------------------------------------------------

int DownloadService::_indexOf(const QString &id) const
{
    for (int i = 0; i < _items.size(); ++i) {
        if (_items[i].id == id)
            return i;
    }
    return -1;
}

OfflineItem *DownloadService::_find(const QString &id)
{
    const int at = _indexOf(id);
    return at < 0 ? nullptr : &_items[at];
}

std::optional<OfflineItem> DownloadService::byId(const QString &id) const
{
    const int at = _indexOf(id);
    if (at < 0)
        return std::nullopt;
    return _items[at];
}

QList<OfflineItem> DownloadService::_queueOf(const QString &profile) const
{
    QList<OfflineItem> queue;
    for (const OfflineItem &item : _items) {
        if (item.profile == profile && item.st == OfflineStatus::queued)
            queue.append(item);
    }
    std::stable_sort(queue.begin(), queue.end(),
                     [](const OfflineItem &a, const OfflineItem &b) { return a.ord < b.ord; });
    return queue;
}

qint64 DownloadService::_frontOrder() const
{
    qint64 least = 0;
    for (const OfflineItem &item : _items)
        least = std::min(least, item.ord);
    return least - 1;
}

qint64 DownloadService::_backOrder() const
{
    qint64 most = 0;
    for (const OfflineItem &item : _items)
        most = std::max(most, item.ord);
    return most + 1;
}

bool DownloadService::_anyRunning(bool withUploads) const
{
    return std::any_of(_items.cbegin(), _items.cend(), [withUploads](const OfflineItem &item) {
        return item.st == OfflineStatus::running || (withUploads && item.st == OfflineStatus::uploading);
    });
}

QList<OfflineItem> DownloadService::_sorted(const std::function<bool(const OfflineItem &)> &test) const
{
    const qint64 now = nowMs();
    QList<OfflineItem> list;
    for (const OfflineItem &item : _items) {
        if (!item.expired(now) && test(item))
            list.append(item);
    }
    std::stable_sort(list.begin(), list.end(), [](const OfflineItem &a, const OfflineItem &b) {
        const int ra = offlineStatusRank(a.st);
        const int rb = offlineStatusRank(b.st);
        if (ra != rb)
            return ra < rb;
        if (a.st == OfflineStatus::queued)
            return a.ord < b.ord;
        // Ids grow with time: newest first.
        const qint64 ia = a.id.mid(3).toLongLong();
        const qint64 ib = b.id.mid(3).toLongLong();
        return ia != ib ? ia > ib : a.id > b.id;
    });
    return list;
}

QList<OfflineItem> DownloadService::itemsFor(const QString &profile) const
{
    return _sorted([&profile](const OfflineItem &item) { return item.profile == profile; });
}

QList<OfflineItem> DownloadService::itemsOutside(const QStringList &profiles) const
{
    return _sorted([&profiles](const OfflineItem &item) { return !profiles.contains(item.profile); });
}

QList<OfflineItem> DownloadService::allItems() const
{
    return _sorted([](const OfflineItem &) { return true; });
}

std::optional<OfflineItem> DownloadService::itemFor(const QString &profile, const QString &key) const
{
    const qint64 now = nowMs();
    for (const OfflineItem &item : _items) {
        if (item.profile != profile || item.key != key || item.expired(now) || item.st == OfflineStatus::failed
            || (item.st == OfflineStatus::done && item.dst))
            continue;
        return item;
    }
    return std::nullopt;
}

std::optional<QString> DownloadService::localPath(const QString &profile, const QString &key) const
{
    const std::optional<OfflineItem> item = itemFor(profile, key);
    return item ? fileOf(*item) : std::nullopt;
}

bool DownloadService::hasActive() const
{
    return std::any_of(_items.cbegin(), _items.cend(), [this](const OfflineItem &item) {
        return item.st == OfflineStatus::running || item.st == OfflineStatus::uploading
            || (item.st == OfflineStatus::queued && _currentProfile && item.profile == *_currentProfile);
    });
}

std::optional<int> DownloadService::queuePosition(const OfflineItem &item) const
{
    if (item.st != OfflineStatus::queued)
        return std::nullopt;
    const QList<OfflineItem> queue = _queueOf(item.profile);
    for (int i = 0; i < queue.size(); ++i) {
        if (queue[i].id == item.id)
            return i + 1;
    }
    return std::nullopt;
}

QHash<QString, int> DownloadService::queuePositions() const
{
    QList<OfflineItem> queued;
    for (const OfflineItem &item : _items) {
        if (item.st == OfflineStatus::queued)
            queued.append(item);
    }
    std::stable_sort(queued.begin(), queued.end(),
                     [](const OfflineItem &a, const OfflineItem &b) { return a.ord < b.ord; });
    QHash<QString, int> positions;
    QHash<QString, int> counts; // by account
    for (const OfflineItem &item : std::as_const(queued))
        positions.insert(item.id, ++counts[item.profile]);
    return positions;
}

void DownloadService::setExpectedBytes(const QString &id, qint64 bytes)
{
    OfflineItem *item = _find(id);
    if (!item || item->b == bytes)
        return;
    item->b = bytes;
    _save();
}

// ---- queue -------------------------------------------------------------------

QString DownloadService::_newId()
{
    // Strictly increasing even when the clock stands still between calls or
    // steps back: a repeated id would overwrite an item.
    qint64 us = _now();
    if (us <= _lastId)
        us = _lastId + 1;
    _lastId = us;
    return QStringLiteral("off") + QString::number(us);
}

bool DownloadService::enqueue(const DownloadRequest &request)
{
    if (itemFor(request.profile, request.key))
        return false;
    OfflineItem item;
    item.id = _newId();
    item.ext = isPlainExtension(request.ext) ? request.ext : QStringLiteral("mp4");
    item.file = item.id + QLatin1Char('.') + item.ext;
    item.profile = request.profile;
    item.key = request.key;
    item.item = request.item;
    item.title = request.title;
    item.sub = request.sub;
    item.img = request.img;
    item.ep = request.ep;
    item.ord = _backOrder();
    item.st = OfflineStatus::queued;
    item.kd = retentionDays();
    item.dst = request.destId;
    item.dstF = request.destFolder;
    item.dstN = request.destName;
    item.rt = request.root;
    item.rtD = request.rootDisk;
    item.rtN = request.rootName;
    item.ad = request.ad;
    _items.append(item);
    _save();
    pump();
    return true;
}

void DownloadService::pump()
{
    if (_queuePaused || _playbackHold || _anyRunning(true) || !_currentProfile)
        return;
    const QList<OfflineItem> queue = _queueOf(*_currentProfile);
    if (queue.isEmpty())
        return;
    OfflineItem &first = *_find(queue.first().id);
    if (_tasks.contains(first.id)) {
        first.st = OfflineStatus::running;
        _queuePause.remove(first.id);
        _save();
        _resumeHeld(first.id);
        return;
    }
    std::optional<QString> url;
    // A stored source counts only as a web address: anything else (a
    // file: URL of a tampered store) is never fetched.
    if (first.src && (first.src->startsWith(QLatin1String("http://")) || first.src->startsWith(QLatin1String("https://"))))
        url = first.src;
    else if (streamUrlHook)
        url = streamUrlHook(first);
    if (!url || url->isEmpty())
        return;
    if (!pathOf(first)) {
        // A record whose file or folder names no safe path is never handed
        // over; it stays listed.
        first.st = OfflineStatus::failed;
        _save();
        pump();
        return;
    }
    const DownloadTask task = taskFor(first, *url);
    _tasks.insert(first.id, task);
    first.st = OfflineStatus::running;
    _save();
    _handOver(first.id, task);
}

QCoro::Task<void> DownloadService::_handOver(QString id, DownloadTask task)
{
    QPointer<DownloadService> self(this);
    if (beforeStartHook) {
        std::optional<OfflineItem> item = byId(id);
        if (item) {
            try {
                QCoro::Task<void> before = beforeStartHook(*item);
                co_await before;
            } catch (...) {
            }
        }
        if (!self)
            co_return;
    }
    bool accepted = false;
    if (_downloader) {
        try {
            QCoro::Task<bool> enqueued = _downloader->enqueue(task);
            accepted = co_await enqueued;
        } catch (...) {
            accepted = false;
        }
    }
    if (!self || accepted)
        co_return;
    _tasks.remove(id);
    if (OfflineItem *item = _find(id)) {
        item->st = OfflineStatus::failed;
        _save();
    }
    pump();
}

QCoro::Task<void> DownloadService::_resumeHeld(QString id)
{
    QPointer<DownloadService> self(this);
    bool resumed = false;
    try {
        if (!_downloader)
            throw std::runtime_error("no downloader");
        QCoro::Task<bool> resuming = _downloader->resume(id);
        resumed = co_await resuming;
    } catch (...) {
        resumed = false;
    }
    if (!self || resumed)
        co_return;
    _expectedCancel.insert(id);
    QCoro::Task<bool> cancelling = _cancel(id);
    co_await cancelling;
    if (!self)
        co_return;
    _tasks.remove(id);
    if (OfflineItem *item = _find(id)) {
        item->st = OfflineStatus::queued;
        item->p = 0;
    }
    _save();
    pump();
}

QCoro::Task<bool> DownloadService::_cancel(QString id)
{
    if (!_downloader)
        co_return false;
    try {
        QCoro::Task<bool> cancelling = _downloader->cancelTaskWithId(id);
        const bool ok = co_await cancelling;
        co_return ok;
    } catch (...) {
        co_return false;
    }
}

void DownloadService::move(const QString &id, int delta)
{
    const int at = _indexOf(id);
    if (at < 0 || _items[at].st != OfflineStatus::queued)
        return;
    const QList<OfflineItem> queue = _queueOf(_items[at].profile);
    int index = -1;
    for (int i = 0; i < queue.size(); ++i) {
        if (queue[i].id == id)
            index = i;
    }
    const int target = index + delta;
    if (index < 0 || target < 0 || target >= queue.size())
        return;
    OfflineItem *a = _find(id);
    OfflineItem *b = _find(queue[target].id);
    std::swap(a->ord, b->ord);
    _save();
}

QCoro::Task<void> DownloadService::remove(QString id)
{
    QPointer<DownloadService> self(this);
    const int at = _indexOf(id);
    std::optional<OfflineItem> item;
    if (at >= 0)
        item = _items.takeAt(at);
    _tasks.remove(id);
    _pausedForPlayback.remove(id);
    _uploadCancel.insert(id);
    if (!item)
        co_return;
    if (item->st == OfflineStatus::running || item->st == OfflineStatus::paused) {
        QCoro::Task<bool> cancelling = _cancel(id);
        co_await cancelling;
        if (!self)
            co_return;
    }
    _deleteFiles(*item);
    _save();
    pump();
}

QCoro::Task<void> DownloadService::removeAll()
{
    QPointer<DownloadService> self(this);
    const QList<OfflineItem> all = _items;
    _items.clear();
    for (const OfflineItem &item : all) {
        const bool hadTask = _tasks.remove(item.id) > 0;
        _pausedForPlayback.remove(item.id);
        _queuePause.remove(item.id);
        _expectedCancel.remove(item.id);
        _uploadCancel.insert(item.id);
        if (hadTask || item.st == OfflineStatus::running || item.st == OfflineStatus::paused) {
            QCoro::Task<bool> cancelling = _cancel(item.id);
            co_await cancelling;
            if (!self)
                co_return;
        }
        _deleteFiles(item);
    }
    _save();
}

// ---- reports ---------------------------------------------------------------

QCoro::Task<void> DownloadService::_reconcileAsync()
{
    QPointer<DownloadService> self(this);
    for (OfflineItem &item : _items) {
        if (item.st == OfflineStatus::uploading) {
            item.st = OfflineStatus::failed;
            item.up = 0;
        }
    }
    QStringList ids;
    for (const OfflineItem &item : std::as_const(_items)) {
        if (item.st == OfflineStatus::running || item.st == OfflineStatus::paused)
            ids.append(item.id);
    }
    for (const QString &id : std::as_const(ids)) {
        std::optional<DownloadTask> task;
        if (_downloader) {
            try {
                QCoro::Task<std::optional<DownloadTask>> looking = _downloader->taskForId(id);
                task = co_await looking;
            } catch (...) {
                task.reset();
            }
        }
        if (!self)
            co_return;
        OfflineItem *item = _find(id);
        if (!item)
            continue;
        if (task) {
            _tasks.insert(id, *task);
            continue;
        }
        const std::optional<QString> path = pathOf(*item);
        const QFileInfo file(path.value_or(QString()));
        if (item->p >= 1.0 && path && file.isFile()) {
            item->st = OfflineStatus::done;
            if (!item->done)
                item->done = file.lastModified().toMSecsSinceEpoch();
        } else if (item->st == OfflineStatus::running) {
            item->st = OfflineStatus::queued;
            item->p = 0;
            item->ord = _frontOrder();
        }
    }
    _save();
}

void DownloadService::_onUpdate(const TaskUpdate &report)
{
    OfflineItem *item = _find(report.task.taskId);
    if (!item)
        return;
    const QString id = item->id;
    if (report.task.group == QLatin1String("offline") || _tasks.contains(id))
        _tasks.insert(id, report.task);
    bool pumpAfter = false;
    if (!report.isStatus) {
        if (report.progress >= 0)
            item->p = report.progress;
        if (report.expectedFileSize > 0)
            item->b = report.expectedFileSize;
        _save();
        return;
    }
    switch (report.status) {
    case TaskStatus::enqueued:
    case TaskStatus::running:
    case TaskStatus::waitingToRetry:
        if (item->st != OfflineStatus::paused)
            item->st = OfflineStatus::running;
        break;
    case TaskStatus::complete:
        item->p = 1.0;
        _tasks.remove(id);
        if (item->dst) {
            _save();
            _startUpload(id);
            return;
        }
        item->st = OfflineStatus::done;
        item->done = nowMs();
        pumpAfter = true;
        break;
    case TaskStatus::notFound:
    case TaskStatus::failed:
        item->st = OfflineStatus::failed;
        _tasks.remove(id);
        pumpAfter = true;
        break;
    case TaskStatus::canceled:
        _tasks.remove(id);
        if (_expectedCancel.remove(id)) {
            if (item->st == OfflineStatus::running) {
                item->st = OfflineStatus::queued;
                item->p = 0;
            }
        } else {
            // Nobody here asked for it: the item goes, and with it whatever
            // it had on disk.
            const OfflineItem gone = *item;
            _items.removeAt(_indexOf(id));
            _deleteFiles(gone);
            pumpAfter = true;
        }
        break;
    case TaskStatus::paused:
        if (_queuePause.contains(id)) {
            item->st = OfflineStatus::queued;
        } else {
            item->st = OfflineStatus::paused;
            pumpAfter = !_playbackHold && !_pausedForPlayback.contains(id);
        }
        break;
    }
    _save();
    if (pumpAfter)
        pump();
}

} // namespace zelvo
