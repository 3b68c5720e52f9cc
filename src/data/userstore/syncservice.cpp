#include "data/userstore/syncservice.h"

namespace zelvo {

namespace {
std::unique_ptr<SyncService> &syncSlot()
{
    static std::unique_ptr<SyncService> service;
    return service;
}
} // namespace

SyncService &SyncService::instance()
{
    auto &service = syncSlot();
    if (!service)
        service = std::make_unique<InertSyncService>();
    return *service;
}

void SyncService::setInstance(std::unique_ptr<SyncService> service)
{
    syncSlot() = std::move(service);
}

QCoro::Task<void> InertSyncService::syncNow()
{
    co_return;
}

} // namespace zelvo
