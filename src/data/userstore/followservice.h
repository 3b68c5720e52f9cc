#pragma once

#include "data/catalog/catalog.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace zelvo {

// Followed series and programme reminders with their notifications. The
// service lives in a higher layer and writes into the open user store
// (followSeries, addReminder, ...); this is what the application state and
// the series pages call, with an inert stand-in until that layer installs
// the real one.
class FollowService {
public:
    virtual ~FollowService() = default;

    // Loads the time zones, sets up notifications and starts the periodic
    // check for new episodes.
    virtual QCoro::Task<void> init() = 0;
    // Cancels the notifications of a deleted account and forgets its
    // entries in the follow service's own files.
    virtual QCoro::Task<void> cancelRemindersOf(QString profileId, QList<qint64> reminderIds) = 0;
    virtual QCoro::Task<void> followSeries(SeriesPtr series) = 0;
    virtual void unfollowSeries(qint64 seriesId) = 0;
    virtual QCoro::Task<void> cancelReminder(qint64 notificationId) = 0;

    static FollowService &instance();
    // Installs the service (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<FollowService> service);
};

// Does nothing.
class InertFollowService : public FollowService {
public:
    QCoro::Task<void> init() override;
    QCoro::Task<void> cancelRemindersOf(QString profileId, QList<qint64> reminderIds) override;
    QCoro::Task<void> followSeries(SeriesPtr series) override;
    void unfollowSeries(qint64) override {}
    QCoro::Task<void> cancelReminder(qint64 notificationId) override;
};

} // namespace zelvo
