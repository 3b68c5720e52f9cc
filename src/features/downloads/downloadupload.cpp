// The upload of a finished copy to a saved home-network server, its retry,
// the servers it can go to and the stored default destination.
#include "features/downloads/downloadservice.h"

#include "core/log.h"
#include "homenet/upload/defaultnetworkuploader.h"
#include "homenet/upload/uploadexception.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zelvo {

namespace {

// A missing store, a missing key and a value that is not text all come back as the same empty
// string, so callers cannot tell them from a stored empty text.
QString storeText(const JsonFile *store, const char *key)
{
    if (!store)
        return {};
    const QCborValue value = store->data().value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

QList<ConnDestination> DownloadService::destinations() const
{
    return destinationsHook ? destinationsHook() : QList<ConnDestination>();
}

QList<QPair<bool, QString>> DownloadService::otherServers() const
{
    return otherServersHook ? otherServersHook() : QList<QPair<bool, QString>>();
}

QCoro::Task<std::optional<QString>> DownloadService::writeProblem(ConnDestination destination)
{
    // The uploader is a local of the coroutine, so it stays alive in the coroutine's frame until
    // the awaited check has ended.
    DefaultNetworkUploader uploader;
    auto target = std::make_shared<const ConnDestination>(std::move(destination));
    QCoro::Task<std::optional<QString>> checking = uploader.writeProblem(target);
    const std::optional<QString> problem = co_await std::move(checking);
    co_return problem;
}

QString DownloadService::defaultDest() const
{
    return storeText(_store.get(), "defaultDest");
}

QString DownloadService::defaultDestFolder() const
{
    return storeText(_store.get(), "defaultDestFolder");
}

void DownloadService::_storeDefault(const char *key, const QString &value)
{
    // Without a store the value is dropped, and the getters go on answering with an empty text.
    if (!_store)
        return;
    // An empty text stays in the file: for the server it reads as this device.
    _store->data().insert(QLatin1String(key), value);
    _save();
}

void DownloadService::setDefaultDest(const QString &serverId)
{
    _storeDefault("defaultDest", serverId);
}

void DownloadService::setDefaultDestFolder(const QString &folder)
{
    _storeDefault("defaultDestFolder", folder);
}

QCoro::Task<void> DownloadService::retryUpload(QString id)
{
    OfflineItem *item = _find(id);
    if (!item || !item->dst)
        co_return;
    const std::optional<QString> path = pathOf(*item);
    // With the local file still there, only the upload runs again and the item never goes back to
    // the queue.
    if (path && QFileInfo(*path).isFile()) {
        QCoro::Task<void> uploading = _startUpload(id);
        co_await uploading;
        co_return;
    }
    // The local copy is gone: fetch it again, first in the queue; it goes
    // up when it completes.
    item->st = OfflineStatus::queued;
    item->ord = _frontOrder();
    item->p = 0;
    _save();
    pump();
}

// Takes the item from uploading to done or failed. Upload errors are caught here, so a caller that
// awaits this learns the outcome from st and upE, not from an exception.
QCoro::Task<void> DownloadService::_startUpload(QString id)
{
    QPointer<DownloadService> self(this);
    OfflineItem *item = _find(id);
    if (!item)
        co_return;
    item->st = OfflineStatus::uploading;
    item->up = 0;
    item->upE.reset();
    // A mark left from an earlier attempt would make the cancelled callback stop this one at once.
    _uploadCancel.remove(id);
    _save();
    std::optional<ConnDestination> destination;
    if (item->dst && destinationByIdHook)
        destination = destinationByIdHook(*item->dst);
    const std::optional<QString> path = pathOf(*item);
    if (!destination || !path || !QFileInfo(*path).isFile()) {
        item->st = OfflineStatus::failed;
        // This code is set only when the hook was there and no server was found. A missing local
        // file alone fails the item with upE empty.
        if (!destination && destinationByIdHook)
            item->upE = QStringLiteral("no-server");
        _save();
        pump();
        co_return;
    }
    // The name and folder are copied before the wait, because the item pointer may not outlast
    // changes to the list while the upload runs.
    const QString remote = item->remoteFileName();
    const QString folder = item->dstF.value_or(QString());
    auto progress = [self, id](double fraction) {
        if (!self)
            return;
        OfflineItem *it = self->_find(id);
        if (!it)
            return;
        const double v = std::clamp(fraction, 0.0, 1.0);
        // Listeners hear each whole percent once; the store is not written
        // for upload progress.
        if (qRound(v * 100) != qRound(it->up * 100) || v == 1.0) {
            // Silent steps are not stored, so each report is compared with the last one announced:
            // after 0.50, a report of 0.504 still rounds to 50 and is skipped, while 0.506 rounds
            // to 51 and is signalled.
            it->up = v;
            Q_EMIT self->changed();
        }
    };
    // The upload counts as cancelled when the service is destroyed, when its id is marked, or when
    // the item has left the list.
    auto cancelled = [self, id] { return !self || self->_uploadCancel.contains(id) || !self->_find(id); };
    std::optional<QString> failure;
    try {
        DefaultNetworkUploader uploader;
        auto target = std::make_shared<const ConnDestination>(*destination);
        QCoro::Task<void> uploading = uploader.upload(target, *path, remote, folder, progress, cancelled);
        co_await uploading;
    } catch (const UploadException &e) {
        failure = e.code();
    } catch (...) {
        failure = QStringLiteral("error");
    }
    // The service may have been destroyed during the wait, so this test must come before any
    // member is touched.
    if (!self)
        co_return;
    _uploadCancel.remove(id);
    // Looked up afresh, since the item may have been moved or removed meanwhile.
    item = _find(id);
    if (!item)
        co_return;
    if (failure) {
        zlog("offline", QStringLiteral("upload failed: ") + *failure, LogLevel::warning);
        item->st = OfflineStatus::failed;
        item->upE = failure;
    } else {
        // Only a successful upload gives up the local copy; after a failure it stays, so
        // retryUpload can send it without fetching it again.
        QFile::remove(*path);
        item->st = OfflineStatus::done;
        item->done = nowMs();
        item->up = 1.0;
    }
    _save();
    pump();
}

} // namespace zelvo
