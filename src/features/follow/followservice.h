#pragma once

#include "data/catalog/catalog.h"
#include "data/epgprogram.h"
#include "data/jsonfile.h"
#include "features/follow/notifier.h"

#include <QCborMap>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zelvo {

class UserStore;

// The item a tapped notification asks to open: "series:<id>" or
// "live:<id>", and the account that scheduled it (none for notifications
// without one). Held by pointer: a second tap on an equal notification is
// a new target.
struct FollowTarget {
    QString key;
    std::optional<QString> profileId;
    bool operator==(const FollowTarget &) const = default;
};
using FollowTargetPtr = std::shared_ptr<const FollowTarget>;

// A programme too close to its start (or begun) to remind of.
class ReminderTooLate : public std::runtime_error {
public:
    // "<title> is starting", in the platform's language.
    explicit ReminderTooLate(const QString &title);
    QString text() const { return QString::fromUtf8(what()); }
};

// The number of episodes in a series-information answer: the lists under
// "episodes" (an object of seasons, or a list), each list's length.
qint64 countEpisodes(const QJsonObject &info);

// Followed series that announce new episodes, and programme reminders,
// through local notifications. Runs on the open account of the
// application state: the new-episode check every 6 hours and on every new
// catalogue, reminders one minute before a programme starts. Reminders of
// adult channels are held back while adult content is hidden. Taps come
// back as pendingOpen (an item) or pendingScreen ("devices",
// "devices@<account id>"), which the desktop shell takes.
class FollowService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kCheckPeriodMs = 6 * 3600 * 1000;
    static constexpr qint64 kEpisodeIdBase = 100000;

    // Null: notifications through the session bus, the system clock.
    explicit FollowService(std::unique_ptr<Notifier> notifier = nullptr, Clock clock = {});
    ~FollowService() override;

    const FollowTargetPtr &pendingOpen() const { return _pendingOpen; }
    void setPendingOpen(FollowTargetPtr target);
    const std::optional<QString> &pendingScreen() const { return _pendingScreen; }
    void setPendingScreen(std::optional<QString> screen);

    // Notifications with the tap routed here, the 6-hourly check, and the
    // check and adult-reminder pass on every new catalogue.
    virtual QCoro::Task<void> init();
    bool ready() const { return _ready; }
    Notifier &notifier();

    virtual QCoro::Task<void> followSeries(SeriesPtr series);
    virtual void unfollowSeries(qint64 seriesId);
    // Desktop notification servers need no permission.
    QCoro::Task<bool> ensurePermission();
    QCoro::Task<void> checkNewEpisodes();

    // The channel's coming programmes: the short guide of the variant at
    // index playing, or of the first other one that has guide data
    // (channelShortEpg), at most 24 entries, those not yet ended, by
    // start. Throws std::runtime_error without a source.
    QCoro::Task<QList<EpgProgram>> upcoming(ChannelPtr channel, int playing = 0);
    bool hasReminder(const Channel &channel, const EpgProgram &programme) const;
    // True when a reminder is now set, false when the programme's were
    // removed. Throws std::runtime_error("no open profile") without an
    // open account, ReminderTooLate when it starts too soon.
    virtual QCoro::Task<bool> toggleReminder(ChannelPtr channel, EpgProgram programme);
    virtual QCoro::Task<void> cancelReminder(qint64 notificationId);
    // A deleted account's reminders, sparing a pending notification that
    // names another account.
    virtual QCoro::Task<void> cancelRemindersOf(QString profileId, QList<qint64> reminderIds);
    QCoro::Task<void> syncAdultReminders();
    // Arms the open account's stored reminders again: the notifier's timers
    // last only while the app runs. One whose programme has begun is
    // dropped without a notification; one held back while adult content
    // is hidden waits for the adult pass. Runs at init and whenever
    // another account's data opens.
    QCoro::Task<void> rearmReminders();

    struct ReminderPlan {
        QList<qint64> cancel;
        QList<std::pair<QCborMap, QDateTime>> schedule; // entry (with "id") and time
        QCborMap entries;
        bool changed = false;
    };
    static ReminderPlan adultReminderPlan(const QCborMap &entries, bool hide, const QDateTime &now);
    static std::optional<FollowTarget> openTargetFor(const std::optional<QString> &payload);
    // start - 60 s, or 5 s from now when that is later, or none when the
    // programme starts within 5 s.
    static std::optional<QDateTime> reminderTime(const QDateTime &start, const QDateTime &now);
    static QString reminderPayload(const QString &key, const std::optional<QString> &accountId);
    // 0 to 99999 from the channel key's 30-bit one-at-a-time hash and the
    // start minute.
    static qint64 reminderId(const QString &channelKey, qint64 startMs);
    static qint64 episodeNoteId(qint64 seriesId);
    // The new-episode notification: title "New Episode" when empty, the
    // body by the number of new episodes, the platform's language.
    static Notifier::Note episodeNote(qint64 seriesId, const QString &title, qint64 added, const QString &accountId);
    void _onTap(const QString &payload);

    static FollowService &instance();
    // Tests put in their own; none makes a fresh one on next use.
    static void setInstance(std::unique_ptr<FollowService> service);

Q_SIGNALS:
    void pendingOpenChanged();
    void pendingScreenChanged();
    void checkEnded();

private:
    QCoro::Task<void> _check();
    QCoro::Task<void> _syncAdult();
    QCoro::Task<void> _adultFile();
    QCoro::Task<void> _flushAdult();
    QCoro::Task<std::optional<qint64>> _episodeCount(qint64 seriesId);
    void _scheduleReminder(qint64 id, const QDateTime &at, const QString &title, const QString &channelName,
                           const QString &payload);
    void _onCatalog();
    void _onAccount();
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }
    qint64 _freeReminderId(qint64 id, const QString &channelKey, qint64 startMs) const;

    std::unique_ptr<Notifier> _notifier;
    Clock _clock;
    bool _ready = false;
    FollowTargetPtr _pendingOpen;
    std::optional<QString> _pendingScreen;
    bool _checking = false;
    bool _asked = false;
    bool _adultSyncing = false;
    bool _adultAgain = false;
    std::unique_ptr<JsonFile> _adult;
    QPointer<UserStore> _armedFor;
    QTimer _period;
};

} // namespace zelvo
