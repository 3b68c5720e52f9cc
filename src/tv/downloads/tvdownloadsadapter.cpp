#include "tv/downloads/tvdownloadsadapter.h"

#include "core/freespace.h"
#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "features/downloads/openaccounturl.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "tv/storage/tvstorage.h"

#include <QDir>
#include <QFileInfo>

namespace zelvo {

namespace {

std::shared_ptr<TvDownloadsAdapter> &activeSlot()
{
    static std::shared_ptr<TvDownloadsAdapter> adapter;
    return adapter;
}

} // namespace

TvDownloadsAdapter::TvDownloadsAdapter(DownloadService &downloads)
    : freeBytesOf(&zelvo::freeBytesOf)
    , _downloads(&downloads)
{
    connect(&downloads, &DownloadService::changed, this, &TvDownloadsAdapter::changed);
}

TvDownloadsAdapter::~TvDownloadsAdapter() = default;

TvDownloadsAdapter *TvDownloadsAdapter::active()
{
    return activeSlot().get();
}

void TvDownloadsAdapter::setActive(std::shared_ptr<TvDownloadsAdapter> adapter)
{
    activeSlot() = std::move(adapter);
}

// ---- start-up ----------------------------------------------------------------

void TvDownloadsAdapter::_configure(const std::optional<QString> &partFolder, qint64 minimumFree)
{
    BackgroundDownloader *downloader = _downloads ? _downloads->downloader() : nullptr;
    if (!downloader)
        throw std::runtime_error("no background downloader");
    downloader->setTemporaryFolder(partFolder);
    downloader->setMinimumFreeSpace(minimumFree);
}

QCoro::Task<void> TvDownloadsAdapter::init()
{
    QPointer<TvDownloadsAdapter> self(this);
    AppState &state = AppState::instance();
    // The manager makes its downloader in its own init when none was given:
    // the space check is set on it right after then.
    const bool early = _downloads->downloader() != nullptr;
    const auto spaceCheck = [this] {
        try {
            _configure(std::nullopt, kReserveBytes);
        } catch (const std::exception &e) {
            zlog("offline", QStringLiteral("tv space check: ") + QString::fromLocal8Bit(e.what()), LogLevel::warning);
        }
    };
    if (early)
        spaceCheck();
    QCoro::Task<void> starting = _downloads->init(state.root());
    co_await starting;
    if (!self || !_downloads)
        co_return;
    if (!early)
        spaceCheck();

    _downloads->beforeStartHook = [self](OfflineItem item) -> QCoro::Task<void> {
        if (self)
            self->_configureFor(item);
        co_return;
    };
    state.onProfileOpened = [self](const QString &profileId) {
        if (!self || !self->_downloads)
            return;
        self->_downloads->setCurrentProfile(profileId);
        self->_downloads->pump();
    };
    state.onProfileRemoved = [self](QString profileId, QList<qint64>) -> QCoro::Task<void> {
        if (!self || !self->_downloads)
            co_return;
        QCoro::Task<void> detaching = self->_downloads->detachProfile(profileId);
        co_await detaching;
    };
    _downloads->streamUrlHook = [](const OfflineItem &item) { return openAccountStreamUrl(item); };

    QStringList ids;
    for (const Profile &profile : state.profiles().profiles())
        ids.append(profile.id());
    if (!ids.isEmpty()) {
        QCoro::Task<void> detaching = _downloads->detachProfilesExcept(ids);
        co_await detaching;
        if (!self || !_downloads)
            co_return;
    }
    QPointer<DownloadService> downloads = _downloads;
    DeviceIdentity::retentionDaysHook = [downloads](int days) {
        if (downloads)
            downloads->applyRetentionDays(days);
    };
}

void TvDownloadsAdapter::_configureFor(const OfflineItem &item)
{
    try {
        if (item.rt) {
            // Partial files stay on the disk they are for; the disk's own
            // space is what the admission counted.
            const QString part = *item.rt + QLatin1Char('/') + QLatin1String(kPartFolder);
            _configure(part, 0);
            QDir().mkpath(part);
        } else {
            _configure(std::nullopt, kReserveBytes);
        }
    } catch (const std::exception &e) {
        zlog("offline", QStringLiteral("tv space check: ") + QString::fromLocal8Bit(e.what()), LogLevel::warning);
    }
}

std::optional<QString> TvDownloadsAdapter::_streamUrl(const QString &profileId, const std::optional<QString> &episodeId,
                                                      const QString &extension, std::optional<qint64> movieId)
{
    return openAccountStreamUrl(profileId, episodeId, extension, movieId);
}

// ---- rows --------------------------------------------------------------------

TvDownload TvDownloadsAdapter::_view(const OfflineItem &item, const QHash<QString, int> &positions) const
{
    TvDownload row;
    row.id = item.id;
    row.profileId = item.profile;
    row.key = item.key;
    row.itemKey = item.item;
    row.title = item.title;
    row.sub = item.sub;
    row.image = item.img;
    if (item.ep)
        row.episode = tvEpisodeOf(*item.ep, item.img);
    row.state = tvDownloadStateOf(item.st);
    row.progress = item.p;
    row.bytes = item.b;
    if (item.st == OfflineStatus::done && item.b < 1) {
        if (const std::optional<QString> path = _downloads->pathOf(item)) {
            auto cached = _sizes.constFind(*path);
            if (cached != _sizes.cend()) {
                row.bytes = *cached;
            } else {
                const QFileInfo file(*path);
                if (file.isFile()) {
                    row.bytes = file.size();
                    _sizes.insert(*path, row.bytes);
                }
            }
        }
    }
    if (item.st == OfflineStatus::queued) {
        const auto at = positions.constFind(item.id);
        if (at != positions.cend())
            row.queuePosition = *at;
    }
    row.expiresAt = item.expiresAt();
    row.diskName = item.rtN;
    row.diskId = item.rtD;
    row.diskMissing = item.rtD && !TvStorage::instance().byId(*item.rtD);
    row.adult = item.ad;
    return row;
}

QList<TvDownload> TvDownloadsAdapter::items() const
{
    QList<TvDownload> rows;
    if (!_downloads)
        return rows;
    const QHash<QString, int> positions = _downloads->queuePositions();
    const QList<OfflineItem> all = _downloads->allItems();
    rows.reserve(all.size());
    for (const OfflineItem &item : all) {
        if (!item.dst)
            rows.append(_view(item, positions));
    }
    return rows;
}

std::optional<TvDownload> TvDownloadsAdapter::itemFor(const QString &profileId, const QString &key) const
{
    if (!_downloads)
        return std::nullopt;
    const std::optional<OfflineItem> item = _downloads->itemFor(profileId, key);
    if (!item || item->dst)
        return std::nullopt;
    return _view(*item, _downloads->queuePositions());
}

std::optional<QString> TvDownloadsAdapter::fileOf(const TvDownload &row) const
{
    const std::optional<OfflineItem> item = _downloads ? _downloads->byId(row.id) : std::nullopt;
    return item ? _downloads->fileOf(*item) : std::nullopt;
}

std::optional<QString> TvDownloadsAdapter::localPath(const QString &profileId, const QString &key) const
{
    return _downloads ? _downloads->localPath(profileId, key) : std::nullopt;
}

// ---- forwards ----------------------------------------------------------------

QCoro::Task<void> TvDownloadsAdapter::remove(QString id)
{
    return _downloads->remove(std::move(id));
}

QCoro::Task<void> TvDownloadsAdapter::removeAll()
{
    return _downloads->removeAll();
}

QCoro::Task<void> TvDownloadsAdapter::pause(QString id)
{
    return _downloads->pause(std::move(id));
}

QCoro::Task<void> TvDownloadsAdapter::resume(QString id)
{
    return _downloads->resume(std::move(id));
}

QCoro::Task<void> TvDownloadsAdapter::pauseForPlayback()
{
    return _downloads->pauseForPlayback();
}

QCoro::Task<void> TvDownloadsAdapter::resumeAfterPlayback()
{
    return _downloads->resumeAfterPlayback();
}

bool TvDownloadsAdapter::hasActive() const
{
    return _downloads && _downloads->hasActive();
}

int TvDownloadsAdapter::retentionDays() const
{
    return _downloads ? _downloads->retentionDays() : int(DownloadService::ttl().count() / 86'400'000);
}

// ---- the target disk ---------------------------------------------------------

std::optional<TvVolume> TvDownloadsAdapter::_disk() const
{
    AppState &state = AppState::instance();
    if (!state.hasSettings())
        return std::nullopt;
    const std::optional<QString> id = state.settings().tvDownloadTarget();
    if (!id)
        return std::nullopt;
    std::optional<TvVolume> volume = TvStorage::instance().byId(*id);
    if (!volume || volume->readOnly)
        return std::nullopt;
    return volume;
}

std::optional<QString> TvDownloadsAdapter::targetDisk() const
{
    const std::optional<TvVolume> disk = _disk();
    return disk ? std::optional<QString>(disk->label) : std::nullopt;
}

QString TvDownloadsAdapter::diskFolder(const TvVolume &volume)
{
    return volume.dir + QLatin1Char('/') + removableDownloadFolderName();
}

} // namespace zelvo
