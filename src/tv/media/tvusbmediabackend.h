#pragma once

#include "features/mediasources/tv/tvmediabackend.h"
#include "tv/storage/tvstorage.h"

#include <QHash>
#include <memory>

namespace zelvo {

class AdultLock;

// Whether the television may read a disk's folders, and how it could.
struct TvReadAccess {
    bool granted = false;
    TvReadMode mode = TvReadMode::permission;
    bool operator==(const TvReadAccess &) const = default;
};

// The media backend the television screens hold: one connection per
// mounted USB disk of the disk registry, in front of the saved servers.
// Disks are answered here and read only; every other connection goes to
// the inner backend unchanged. A disk is read through the local file system
// with broad read access, else through the document tree the user picked,
// and its application folder is always shown.
class TvUsbMediaBackend : public TvMediaBackend {
public:
    static constexpr qint64 kSubtitleMaxBytes = 8388608;
    static inline const QString kOwnFolderName = QStringLiteral("Zelvo Player");
    static inline const QString kDiskHost = QStringLiteral("USB");
    static inline const QString kDefaultOwnFolder = QStringLiteral("Android/data/tv.zelvo.iptv/files");

    // `inner` serves every connection that is not a disk and must be set;
    // `storage` and `lock` default to the process-wide ones, looked up on
    // each call.
    explicit TvUsbMediaBackend(std::shared_ptr<TvMediaBackend> inner, TvStorage *storage = nullptr,
                               AdultLock *lock = nullptr);

    static TvServerConnection connectionOf(const TvVolume &volume);
    static bool isDisk(const TvServerConnection &connection) { return connection.kind == TvServerKind::usb; }
    // A picked tree naming a whole volume ("tree/<volume>:"), not a folder on it.
    static bool isDiskTop(const QString &treeUri);

    QList<TvServerConnection> connections() const override;
    QCoro::Task<void> loadConnections() override;
    QCoro::Task<QList<TvDiscoveredServer>> discover(std::chrono::milliseconds window) override;
    QCoro::Task<TvServerConnection> addDiscovered(TvDiscoveredServer server) override;
    QCoro::Task<TvSignInResult> addDiscoveredSignIn(TvDiscoveredServer server, QString user, QString password,
                                                    QString share) override;
    QCoro::Task<TvServerConnection> addDiscoveredWith(TvDiscoveredServer server, TvServerReach reach,
                                                      std::optional<TvOutsideLogin> login) override;
    QCoro::Task<TvServerConnection> addManual(TvManualServer server) override;
    QCoro::Task<TvServerConnection> update(TvServerConnection connection, TvManualServer server) override;
    QCoro::Task<void> remove(TvServerConnection connection) override;

    QCoro::Task<QList<TvServerEntry>> list(TvServerConnection connection, std::optional<QString> path) override;
    QCoro::Task<std::optional<QString>> resolveUrl(TvServerConnection connection, TvServerEntry entry) override;
    QCoro::Task<bool> openSession(TvServerConnection connection) override;

    QCoro::Task<QList<TvSubtitleFile>> subtitlesFor(TvServerConnection connection, QString folder,
                                                    QString videoName, QStringList languages) override;
    QCoro::Task<QList<TvServerEntry>> listSubtitles(TvServerConnection connection,
                                                    std::optional<QString> path) override;
    QCoro::Task<std::optional<TvSubtitleFile>> readSubtitle(TvServerConnection connection,
                                                            TvServerEntry entry) override;

    bool canManage(const TvServerConnection &connection) const override;
    bool canMoveInto(const TvServerConnection &connection, const TvServerEntry &entry,
                     const std::optional<QString> &folder) const override;
    QCoro::Task<void> deleteEntry(TvServerConnection connection, TvServerEntry entry) override;
    QCoro::Task<QString> moveEntry(TvServerConnection connection, TvServerEntry entry,
                                   std::optional<QString> folder) override;

    QCoro::Task<TvServerConnection> setReach(TvServerConnection connection, TvServerReach reach,
                                             std::optional<TvOutsideLogin> login) override;
    QCoro::Task<TvOutsideCheck> checkOutside(TvOutsideLogin login) override;
    QCoro::Task<std::optional<TvOutsideOffer>> findOutside(QString host, std::function<bool()> cancelled,
                                                           bool fresh = false) override;
    QCoro::Task<QList<TvServerConnection>> sameDeviceAs(TvServerConnection connection) override;

    // For the Home Media page only.

    // The application's folder on the disk, relative to its root.
    QString ownFolderOf(const TvServerConnection &disk) const;
    // None once a tree was picked (the next top listing asks for it), else why not.
    QCoro::Task<std::optional<TvPickFailure>> pickFolder(TvServerConnection disk);
    QCoro::Task<TvReadAccess> readAccess(TvServerConnection disk);
    QCoro::Task<bool> requestReadAccess();

    // The tree last seen at each disk's top, by connection id.
    const QHash<QString, QString> &trees() const { return _trees; }

private:
    TvStorage &_storage() const;
    AdultLock &_lock() const;
    QList<TvServerEntry> _entries(const QString &path, bool top, const std::optional<QString> &ownDir = {}) const;
    QCoro::Task<QList<TvServerEntry>> _documents(QString uri, bool top);
    bool _shown(const QString &path, const QString &name, bool isDir, bool top) const;
    std::optional<QString> _folderFor(const TvServerConnection &disk, const std::optional<QString> &folder) const;
    QCoro::Task<QList<TvSubtitleFile>> _diskSubtitles(TvServerConnection disk, QString folder, QString videoName,
                                                      QStringList languages);
    QCoro::Task<QList<TvServerEntry>> _diskSubtitleList(TvServerConnection disk, std::optional<QString> path);

    std::shared_ptr<TvMediaBackend> _inner;
    TvStorage *_storagePtr;
    AdultLock *_lockPtr;
    QHash<QString, QString> _trees;
};

} // namespace zelvo
