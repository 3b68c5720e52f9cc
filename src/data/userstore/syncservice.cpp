/*
 * Owns the installed sync service; instance() answers null while none is set, and setInstance
 * destroys the one before.
 */
#include "data/userstore/syncservice.h"

namespace zelvo {

namespace {
std::unique_ptr<SyncService> &syncSlot()
{
    static std::unique_ptr<SyncService> service;
    return service;
}
} // namespace

SyncService *SyncService::instance()
{
    return syncSlot().get();
}

void SyncService::setInstance(std::unique_ptr<SyncService> service)
{
    syncSlot() = std::move(service);
}


} // namespace zelvo
