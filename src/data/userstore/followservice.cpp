/*
 * Owns the installed follow service and keeps the targets of notification taps until they are
 * taken. An empty slot is filled with a service that does nothing, so instance() can always answer
 * a reference.
 */
#include "data/userstore/followservice.h"

namespace zelvo {

namespace {
std::unique_ptr<FollowService> &followSlot()
{
    static std::unique_ptr<FollowService> service;
    return service;
}
} // namespace

FollowService &FollowService::instance()
{
    auto &service = followSlot();
    if (!service)
        service = std::make_unique<InertFollowService>();
    return *service;
}

void FollowService::setPendingOpen(FollowTargetPtr target)
{
    if (target == _pendingOpen)
        return;
    _pendingOpen = std::move(target);
    Q_EMIT pendingOpenChanged();
}

void FollowService::setPendingScreen(std::optional<QString> screen)
{
    // Compared by value, unlike the target above: asking for the same screen again signals only
    // after it was reset.
    if (screen == _pendingScreen)
        return;
    _pendingScreen = std::move(screen);
    Q_EMIT pendingScreenChanged();
}

void FollowService::setInstance(std::unique_ptr<FollowService> service)
{
    // Destroys the service installed before, so references from instance() must not be kept across
    // this call.
    followSlot() = std::move(service);
}

QCoro::Task<void> InertFollowService::init()
{
    co_return;
}

QCoro::Task<void> InertFollowService::cancelRemindersOf(QString, QList<qint64>)
{
    co_return;
}

QCoro::Task<void> InertFollowService::followSeries(SeriesPtr)
{
    co_return;
}

QCoro::Task<void> InertFollowService::cancelReminder(qint64)
{
    co_return;
}

} // namespace zelvo
