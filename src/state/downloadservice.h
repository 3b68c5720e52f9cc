#pragma once

#include "data/servers/conndestination.h"
#include "state/downloadrequest.h"
#include "state/offlineitem.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The download manager as the start-up, the application state and the exit
// handler reach it. The manager itself comes with the downloads; until it
// is installed an inert one keeps only the active account.
class DownloadService {
public:
    // The URL of a queued download that has none stored; none: it waits.
    using UrlResolver = std::function<std::optional<QString>(const OfflineItem &item)>;
    using DestinationsHook = std::function<QList<ConnDestination>()>;
    // Pairs of a DLNA flag and a server name.
    using OtherServersHook = std::function<QList<QPair<bool, QString>>()>;
    using DestinationLookup = std::function<std::optional<ConnDestination>(const QString &serverId)>;

    virtual ~DownloadService() = default;

    // Loads "offline.json" in the support folder and starts the manager.
    virtual QCoro::Task<void> init(QString supportDir) = 0;
    // Stops the transfers of downloads of every account not among ids (and
    // forgets the active account unless it is among them); nothing is
    // deleted, they stay listed as queued or paused.
    virtual QCoro::Task<void> detachProfilesExcept(QStringList ids) = 0;
    // The same for one account's downloads.
    virtual QCoro::Task<void> detachProfile(QString profileId) = 0;
    virtual std::optional<QString> activeProfile() const = 0;
    virtual void setActiveProfile(std::optional<QString> profileId) = 0;
    // Starts the next queued download of the active account when nothing
    // transfers.
    virtual void pump() = 0;
    // Writes "offline.json" now.
    virtual QCoro::Task<void> flush() = 0;
    virtual QList<OfflineItem> itemsFor(const QString &profileId) const = 0;
    // Any download runs or uploads, or is queued for the active account.
    virtual bool hasActive() const = 0;
    virtual bool paused() const = 0;
    // Clamped to 1..3650 days.
    virtual void applyRetentionDays(int days) = 0;
    // The local file of a finished, unexpired download of the account's
    // item key ("movie:<id>", "ep:<id>"); none by default.
    virtual std::optional<QString> localPath(const QString &profileId, const QString &itemKey) const
    {
        (void)profileId;
        (void)itemKey;
        return std::nullopt;
    }
    // A player screen of a single-connection account holds running
    // transfers paused while it is open; nothing to hold by default.
    virtual void pauseForPlayback() {}
    virtual void resumeAfterPlayback() {}
    // Queues a download of the account at the back of the queue; false when
    // the account has a download with that key already. Nothing is queued
    // by default.
    virtual bool enqueue(const DownloadRequest &request)
    {
        (void)request;
        return false;
    }

    // Answer through the hooks the start-up installs; empty without them.
    QList<ConnDestination> destinations() const;
    QList<QPair<bool, QString>> otherServers() const;
    std::optional<ConnDestination> destinationFor(const QString &serverId) const;

    UrlResolver urlResolver;
    DestinationsHook destinationsHook;
    OtherServersHook otherServersHook;
    DestinationLookup destinationLookup;

    static DownloadService &instance();
    // Installs the manager (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<DownloadService> service);
};

// Holds no downloads.
class InertDownloadService : public DownloadService {
public:
    QCoro::Task<void> init(QString supportDir) override;
    QCoro::Task<void> detachProfilesExcept(QStringList ids) override;
    QCoro::Task<void> detachProfile(QString profileId) override;
    std::optional<QString> activeProfile() const override { return _active; }
    void setActiveProfile(std::optional<QString> profileId) override { _active = std::move(profileId); }
    void pump() override {}
    QCoro::Task<void> flush() override;
    QList<OfflineItem> itemsFor(const QString &) const override { return {}; }
    bool hasActive() const override { return false; }
    bool paused() const override { return false; }
    void applyRetentionDays(int) override {}

private:
    std::optional<QString> _active;
};

} // namespace zelvo
