#pragma once

#include "data/jsonfile.h"
#include "data/servers/conndestination.h"
#include "features/downloads/backgrounddownloader.h"
#include "features/downloads/downloadrequest.h"
#include "features/downloads/offlineitem.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The download manager of both interfaces: every offline copy of every
// account, one queue per account, one transfer at a time for the whole
// program through the background downloader, mirrored to "offline.json".
// Members are virtual only so that view tests can put a recording fake in
// its place.
class DownloadService : public QObject {
    Q_OBJECT
public:
    using StreamUrlHook = std::function<std::optional<QString>(const OfflineItem &item)>;
    using BeforeStartHook = std::function<QCoro::Task<void>(OfflineItem item)>;
    using DestinationsHook = std::function<QList<ConnDestination>()>;
    // Pairs of a DLNA flag and a server name.
    using OtherServersHook = std::function<QList<QPair<bool, QString>>()>;
    using DestinationByIdHook = std::function<std::optional<ConnDestination>(const QString &serverId)>;
    // Why an upload there would be refused ("read-only", "auth", ...); none
    // when the server may be written to.
    using WriteCheckHook = std::function<QCoro::Task<std::optional<QString>>(ConnDestination destination)>;
    using Clock = std::function<qint64()>; // microseconds since the epoch

    // Without a downloader, init makes the HTTP one over the support folder.
    explicit DownloadService(std::shared_ptr<BackgroundDownloader> downloader = {}, Clock clock = {});
    ~DownloadService() override;

    static DownloadService &instance();
    // Tests: installs a fake; none makes a fresh manager on the next call.
    static void setInstance(std::unique_ptr<DownloadService> service);

    // ---- store and paths
    virtual QCoro::Task<void> init(QString root);
    virtual QCoro::Task<void> flush();
    static QString dir(const QString &root);
    // The folder of downloads without a disk of their own; none before init.
    const std::optional<QString> &downloadDir() const { return _downloadDir; }
    std::optional<QString> pathOf(const OfflineItem &item) const;
    std::optional<QString> fileOf(const OfflineItem &item) const;
    static DownloadTask taskFor(const OfflineItem &item, const QString &url);

    // ---- queue
    virtual bool enqueue(const DownloadRequest &request);
    virtual void pump();
    void move(const QString &id, int delta);
    std::optional<int> queuePosition(const OfflineItem &item) const;
    // The 1-based queue position of every queued item by id, in one pass
    // (a long list asks for all of them at once).
    QHash<QString, int> queuePositions() const;
    // The size a download is expected to have before its transfer reports
    // one, so that the space it will take is counted from the start.
    void setExpectedBytes(const QString &id, qint64 bytes);
    QCoro::Task<void> remove(QString id);
    QCoro::Task<void> removeAll();

    // ---- pausing, playback hold, detaching
    QCoro::Task<void> pause(QString id);
    QCoro::Task<void> resume(QString id);
    QCoro::Task<void> setQueuePaused(bool paused);
    virtual QCoro::Task<void> pauseForPlayback();
    virtual QCoro::Task<void> resumeAfterPlayback();
    virtual QCoro::Task<void> detachProfile(QString profile);
    virtual QCoro::Task<void> detachProfilesExcept(QStringList profiles);

    // ---- listings
    virtual QList<OfflineItem> itemsFor(const QString &profile) const;
    QList<OfflineItem> itemsOutside(const QStringList &profiles) const;
    QList<OfflineItem> allItems() const;
    std::optional<OfflineItem> itemFor(const QString &profile, const QString &key) const;
    virtual std::optional<QString> localPath(const QString &profile, const QString &key) const;
    std::optional<OfflineItem> byId(const QString &id) const;
    virtual bool hasActive() const;

    // ---- retention
    static std::chrono::milliseconds ttl();
    static void setTtl(std::chrono::milliseconds ttl);
    static std::chrono::milliseconds _ttlFrom(const QCborValue &value);
    int retentionDays() const;
    virtual void applyRetentionDays(int days);
    void purge();
    static QCoro::Task<void> purgeExpiredIn(QString root);

    // ---- destinations (answered through the hooks; empty without them)
    QList<ConnDestination> destinations() const;
    QList<QPair<bool, QString>> otherServers() const;
    // The check of writeCheckHook: a folder made and removed on the server.
    static QCoro::Task<std::optional<QString>> writeProblem(ConnDestination destination);
    // The stored default destination: a server id (empty: this device) and
    // a folder on it; empty before init.
    QString defaultDest() const;
    void setDefaultDest(const QString &serverId);
    QString defaultDestFolder() const;
    void setDefaultDestFolder(const QString &folder);
    // Uploads a failed copy again, or fetches it again first when the local
    // file is gone; nothing for an item without a destination.
    QCoro::Task<void> retryUpload(QString id);

    // ---- state
    const std::optional<QString> &currentProfile() const { return _currentProfile; }
    void setCurrentProfile(std::optional<QString> profile) { _currentProfile = std::move(profile); }
    virtual bool queuePaused() const { return _queuePaused; }
    bool playbackHold() const { return _playbackHold; }
    bool hasTask(const QString &id) const { return _tasks.contains(id); }
    BackgroundDownloader *downloader() const { return _downloader.get(); }
    // Tests: the purge period (60 s).
    void setPurgeIntervalMs(int ms) { _purgeIntervalMs = ms; }
    qint64 nowMs() const { return _now() / 1000; }

    StreamUrlHook streamUrlHook;
    BeforeStartHook beforeStartHook;
    DestinationsHook destinationsHook;
    OtherServersHook otherServersHook;
    DestinationByIdHook destinationByIdHook;
    // Unset: destinations are offered unchecked.
    WriteCheckHook writeCheckHook;

Q_SIGNALS:
    void changed();

private:
    int _indexOf(const QString &id) const;
    OfflineItem *_find(const QString &id);
    QList<OfflineItem> _queueOf(const QString &profile) const;
    QList<OfflineItem> _sorted(const std::function<bool(const OfflineItem &)> &test) const;
    qint64 _frontOrder() const;
    qint64 _backOrder() const;
    QString _newId();
    bool _anyRunning(bool withUploads) const;

    void _readStore();
    void _save();
    void _reconcile();
    void _onUpdate(const TaskUpdate &report);
    QCoro::Task<void> _handOver(QString id, DownloadTask task);
    QCoro::Task<void> _resumeHeld(QString id);
    QCoro::Task<void> _reconcileAsync();
    QCoro::Task<void> _startUpload(QString id);
    void _storeDefault(const char *key, const QString &value);
    QCoro::Task<void> _detachWhere(std::function<bool(const OfflineItem &)> test);
    QCoro::Task<bool> _cancel(QString id);
    void _deleteFiles(const OfflineItem &item) const;

    std::shared_ptr<BackgroundDownloader> _downloader;
    Clock _now;
    QList<OfflineItem> _items;
    std::unique_ptr<JsonFile> _store;
    std::optional<QString> _downloadDir;
    std::optional<QString> _currentProfile;
    bool _queuePaused = false;
    bool _playbackHold = false;
    qint64 _lastId = 0;
    QHash<QString, DownloadTask> _tasks;
    QSet<QString> _pausedForPlayback;
    QSet<QString> _queuePause;
    QSet<QString> _expectedCancel;
    QSet<QString> _uploadCancel;
    QTimer _purgeTimer;
    int _purgeIntervalMs = 60'000;
};

} // namespace zelvo
