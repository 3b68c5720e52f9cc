#pragma once

#include "data/catalog/catalog.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace zelvo {

// The item a tapped follow notification asks to open: "series:<id>" or
// "live:<id>", and the account that scheduled it (none for notifications
// older than that field). Held by pointer: a second tap on an equal
// notification is a new target.
struct FollowTarget {
    QString key;
    std::optional<QString> profileId;
};
using FollowTargetPtr = std::shared_ptr<const FollowTarget>;

// Followed series and programme reminders with their notifications. The
// service lives in a higher layer and writes into the open user store
// (followSeries, addReminder, ...); this is what the application state and
// the series pages call, with an inert stand-in until that layer installs
// the real one.
//
// The taps on its notifications wait here until the desktop shell takes
// them: pendingOpen for an item, pendingScreen ("devices" or
// "devices@<account id>") for the device list.
class FollowService : public QObject {
    Q_OBJECT
public:
    ~FollowService() override = default;

    const FollowTargetPtr &pendingOpen() const { return _pendingOpen; }
    void setPendingOpen(FollowTargetPtr target);
    const std::optional<QString> &pendingScreen() const { return _pendingScreen; }
    void setPendingScreen(std::optional<QString> screen);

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

Q_SIGNALS:
    void pendingOpenChanged();
    void pendingScreenChanged();

private:
    FollowTargetPtr _pendingOpen;
    std::optional<QString> _pendingScreen;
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
