#include "features/sync/syncactions.h"

#include "core/log.h"
#include "data/userstore/ratingservice.h"
#include "features/sync/usersync.h"

#include <QCoroTask>
#include <exception>

namespace zelvo {

namespace {

QCoro::Task<void> syncUserDataOnce()
{
    try {
        SyncService *sync = SyncService::instance();
        if (!sync)
            co_return;
        QCoro::Task<void> synced = sync->syncNow();
        co_await synced;
    } catch (const std::exception &e) {
        zlog("settings", QStringLiteral("sync failed: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    }
}

QCoro::Task<void> flushRatingsQuietly()
{
    RatingService *ratings = RatingService::instance();
    if (!ratings)
        co_return;
    try {
        QCoro::Task<void> flushing = ratings->flush();
        co_await flushing;
    } catch (const std::exception &e) {
        zlog("ratings", QStringLiteral("rating sync failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

std::optional<QDateTime> lastUserSyncAt()
{
    const auto *sync = dynamic_cast<const UserDataSync *>(SyncService::instance());
    return sync ? sync->lastSyncAt() : std::nullopt;
}

void syncUserDataNow()
{
    syncUserDataOnce();
}

void flushRatingsNow()
{
    flushRatingsQuietly();
}

} // namespace zelvo
