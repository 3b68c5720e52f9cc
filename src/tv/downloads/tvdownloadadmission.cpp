// Admission of new television downloads: what is already there is skipped,
// sizes are probed, files a FAT32 disk cannot hold are left out, and the
// queue stops at the first file that does not fit the space left.
#include "tv/downloads/downloadsizeprobe.h"
#include "tv/downloads/tvdownloadsadapter.h"

#include "features/downloads/downloadrequest.h"
#include "state/appstate.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

QString keyOf(const TvDownloadRequest &request)
{
    return request.episode ? QStringLiteral("ep:") + request.episode->id : request.item->key;
}

bool unfinished(OfflineStatus status)
{
    return status == OfflineStatus::queued || status == OfflineStatus::running || status == OfflineStatus::paused
        || status == OfflineStatus::uploading;
}

} // namespace

std::optional<qint64> TvDownloadsAdapter::freeBytes() const
{
    if (!freeBytesOf || !_downloads)
        return std::nullopt;
    const std::optional<TvVolume> disk = _disk();
    const std::optional<QString> folder = disk ? std::optional<QString>(disk->dir) : _downloads->downloadDir();
    if (!folder)
        return std::nullopt;
    try {
        return freeBytesOf(*folder);
    } catch (...) {
        return std::nullopt;
    }
}

qint64 TvDownloadsAdapter::_pendingBytes(const std::optional<QString> &diskId) const
{
    if (!_downloads)
        return 0;
    double pending = 0;
    for (const OfflineItem &item : _downloads->allItems()) {
        if (!unfinished(item.st) || item.dst || item.b <= 0 || item.rtD != diskId)
            continue;
        pending += double(item.b) * (1.0 - std::clamp(item.p, 0.0, 1.0));
    }
    return qint64(std::llround(pending));
}

QCoro::Task<TvDownloadResult> TvDownloadsAdapter::enqueue(QString profileId, QList<TvDownloadRequest> requests)
{
    QPointer<TvDownloadsAdapter> self(this);
    TvDownloadResult result;
    const std::optional<TvVolume> disk = _disk();
    if (disk) {
        result.diskLabel = disk->label;
        QDir().mkpath(diskFolder(*disk));
    }
    std::optional<qint64> budget = freeBytes();
    if (budget)
        *budget -= _pendingBytes(disk ? std::optional<QString>(disk->id) : std::nullopt) + kReserveBytes;
    const std::optional<qint64> limit = disk ? disk->maxFileBytes() : std::nullopt;

    struct Accepted {
        TvDownloadRequest request;
        QString key;
        std::optional<qint64> size;
    };
    QList<Accepted> accepted;
    bool probing = true;
    bool outOfRoom = false;
    for (const TvDownloadRequest &request : std::as_const(requests)) {
        if (!request.item)
            continue;
        const QString key = keyOf(request);
        if (_downloads->itemFor(profileId, key))
            continue;
        if (outOfRoom) {
            ++result.noRoom;
            continue;
        }
        std::optional<qint64> size;
        if (probing && ((budget && *budget >= 1) || (!budget && limit))) {
            std::optional<QString> url;
            const auto *movie = dynamic_cast<const Movie *>(request.item.get());
            if (request.episode)
                url = _streamUrl(profileId, request.episode->id, request.episode->extension, std::nullopt);
            else if (movie)
                url = _streamUrl(profileId, std::nullopt, movie->extension, movie->streamId);
            if (url) {
                QCoro::Task<std::optional<qint64>> probe = probeDownloadSize(*url, probeTimeoutMs);
                size = co_await probe;
                if (!self || !_downloads)
                    co_return result;
            }
            if (!size)
                probing = false;
        }
        if (limit && size && *size > *limit) {
            ++result.tooBig;
            if (!result.tooBigBytes)
                result.tooBigBytes = size;
            continue;
        }
        if (!budget || (*budget > 0 && (!size || *size <= *budget))) {
            if (budget && size)
                *budget -= *size;
            accepted.append({request, key, size});
            continue;
        }
        outOfRoom = true;
        result.noRoom = 1;
        result.needBytes = size;
        result.roomBytes = std::max<qint64>(*budget, 0);
    }

    for (const Accepted &entry : std::as_const(accepted)) {
        QStringList failedTwins;
        for (const OfflineItem &item : _downloads->allItems()) {
            if (item.profile == profileId && item.key == entry.key && item.st == OfflineStatus::failed)
                failedTwins.append(item.id);
        }
        for (const QString &id : std::as_const(failedTwins)) {
            QCoro::Task<void> removing = _downloads->remove(id);
            co_await removing;
            if (!self || !_downloads)
                co_return result;
        }
        const CatalogPtr catalog = AppState::instance().catalog();
        DownloadRequest request = downloadRequestFor(catalog.get(), *entry.request.item, entry.request.episode,
                                                     profileId, entry.request.sub);
        if (disk) {
            request.root = diskFolder(*disk);
            request.rootDisk = disk->id;
            request.rootName = disk->label;
        }
        if (!_downloads->enqueue(request)) {
            ++result.failed;
            continue;
        }
        ++result.queued;
        if (entry.size) {
            if (const std::optional<OfflineItem> item = _downloads->itemFor(profileId, entry.key))
                _downloads->setExpectedBytes(item->id, *entry.size);
        }
    }
    co_return result;
}

} // namespace zelvo
