#pragma once

#include "features/downloads/downloadservice.h"
#include "tv/downloads/tvdownload.h"
#include "tv/storage/tvvolume.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// One title to download as the television screens ask for it: a movie, or
// an episode with its series as the item.
struct TvDownloadRequest {
    ItemPtr item;
    std::optional<Episode> episode;
    std::optional<QString> sub;
};

// What one enqueue call did, for the screens' result message.
struct TvDownloadResult {
    int queued = 0;
    int noRoom = 0;
    int failed = 0;
    std::optional<qint64> needBytes;
    std::optional<qint64> roomBytes;
    int tooBig = 0;
    std::optional<qint64> tooBigBytes;
    std::optional<QString> diskLabel;
};

// The television's facade over the download manager: downloads may go to
// the USB disk the setting "tvDownloadTarget" names, rows know the disk
// their download lives on, and new downloads are admitted by size and free
// space before they are queued. It keeps no state of its own besides a cache
// of finished files' sizes: every read reflects the manager, the settings
// and the disk registry at that moment. changed() is the manager's.
class TvDownloadsAdapter : public QObject {
    Q_OBJECT
public:
    // Free space kept on the target beyond what is queued, and the
    // downloader's minimum free space on the television's own storage.
    static constexpr qint64 kReserveBytes = 104'857'600;
    static constexpr const char *kPartFolder = ".part";

    explicit TvDownloadsAdapter(DownloadService &downloads);
    ~TvDownloadsAdapter() override;

    // The adapter the television start-up registered once "downloads.init"
    // ran; null before.
    static TvDownloadsAdapter *active();
    static void setActive(std::shared_ptr<TvDownloadsAdapter> adapter);

    DownloadService &downloads() const { return *_downloads; }

    // Start-up wiring of the manager for the television.
    QCoro::Task<void> init();

    // ---- rows
    QList<TvDownload> items() const;
    std::optional<TvDownload> itemFor(const QString &profileId, const QString &key) const;
    std::optional<QString> fileOf(const TvDownload &row) const;
    std::optional<QString> localPath(const QString &profileId, const QString &key) const;

    // ---- forwards
    QCoro::Task<void> remove(QString id);
    QCoro::Task<void> removeAll();
    QCoro::Task<void> pause(QString id);
    QCoro::Task<void> resume(QString id);
    QCoro::Task<void> pauseForPlayback();
    QCoro::Task<void> resumeAfterPlayback();
    bool hasActive() const;
    int retentionDays() const;

    // ---- the target disk
    std::optional<QString> targetDisk() const;
    // The target disk when it is plugged in and writable.
    std::optional<TvVolume> _disk() const;
    static QString diskFolder(const TvVolume &volume);

    // ---- admission
    QCoro::Task<TvDownloadResult> enqueue(QString profileId, QList<TvDownloadRequest> requests);
    std::optional<qint64> freeBytes() const;
    qint64 _pendingBytes(const std::optional<QString> &diskId) const;

    // Seams: the free bytes of a folder, and the probe's wait.
    std::function<std::optional<qint64>(const QString &folder)> freeBytesOf;
    int probeTimeoutMs = 6000;

    static std::optional<QString> _streamUrl(const QString &profileId, const std::optional<QString> &episodeId,
                                             const QString &extension, std::optional<qint64> movieId);

Q_SIGNALS:
    void changed();

private:
    TvDownload _view(const OfflineItem &item, const QHash<QString, int> &positions) const;
    void _configureFor(const OfflineItem &item);
    void _configure(const std::optional<QString> &partFolder, qint64 minimumFree);

    QPointer<DownloadService> _downloads;
    // Lengths of finished files by path: a finished file does not change.
    mutable QHash<QString, qint64> _sizes;
};

} // namespace zelvo
