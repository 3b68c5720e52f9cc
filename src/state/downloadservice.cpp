/*
 * Holds the process-wide download manager and the lookups shared by its implementations, which
 * answer through installed hooks. instance() creates the inert manager when the slot is empty.
 * setInstance destroys the manager it replaces, so a reference from instance() must not be kept
 * across it.
 */
#include "state/downloadservice.h"

namespace zelvo {

namespace {
std::unique_ptr<DownloadService> &downloadServiceSlot()
{
    static std::unique_ptr<DownloadService> service;
    return service;
}
} // namespace

DownloadService &DownloadService::instance()
{
    auto &service = downloadServiceSlot();
    if (!service)
        service = std::make_unique<InertDownloadService>();
    return *service;
}

void DownloadService::setInstance(std::unique_ptr<DownloadService> service)
{
    downloadServiceSlot() = std::move(service);
}

QList<ConnDestination> DownloadService::destinations() const
{
    return destinationsHook ? destinationsHook() : QList<ConnDestination>();
}

QList<QPair<bool, QString>> DownloadService::otherServers() const
{
    return otherServersHook ? otherServersHook() : QList<QPair<bool, QString>>();
}

std::optional<ConnDestination> DownloadService::destinationFor(const QString &serverId) const
{
    return destinationLookup ? destinationLookup(serverId) : std::nullopt;
}

QCoro::Task<void> InertDownloadService::init(QString)
{
    co_return;
}

QCoro::Task<void> InertDownloadService::detachProfilesExcept(QStringList ids)
{
    // With ids a and b, an active c is reset and an active a stays.
    if (_active && !ids.contains(*_active))
        _active.reset();
    co_return;
}

QCoro::Task<void> InertDownloadService::detachProfile(QString profileId)
{
    // An unset optional equals no string, so nothing happens without an active account.
    if (_active == profileId)
        _active.reset();
    co_return;
}

QCoro::Task<void> InertDownloadService::flush()
{
    co_return;
}

} // namespace zelvo
