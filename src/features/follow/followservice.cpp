/*
 * Watches followed series for new episodes and keeps programme reminders armed as notifications.
 * After init(), a catalogue change starts the episode check and the adult reminder pass, and a
 * change of user store re-arms that account's reminders. Reminders live in the user store; those
 * for adult channels are also copied to a separate file, where they can be held back while adult
 * content is hidden. The account can change or the service can go away during a co_await, so
 * several coroutines compare the store or a QPointer again before going on. A tapped notification
 * comes back as payload text and becomes a pending target or screen.
 */
#include "features/follow/followservice.h"

#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "data/sources/channelguide.h"
#include "data/sources/iptvsource.h"
#include "data/userstore/userstore.h"
#include "l10n/applocalizations.h"
#include "state/appstate.h"

#include <QCborArray>
#include <QCoroSignal>
#include <QJsonArray>
#include <QPointer>
#include <QTimeZone>

namespace zelvo {

namespace {

constexpr qint64 kGuideEntries = 24;
constexpr qint64 kReminderIds = 100000;
constexpr qint64 kEpisodeIdSpan = 800000;

QString text(const QCborValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// The whole text has to be a number: "42" gives 42, while "42a" and an empty text give none.
std::optional<qint64> integerKey(const QString &key)
{
    bool whole = false;
    const qint64 value = key.toLongLong(&whole);
    return whole ? std::optional<qint64>(value) : std::nullopt;
}

// Tells whether an entry was there, so that callers write the file only after a real change.
bool dropEntry(QCborMap &entries, qint64 id)
{
    const QString key = QString::number(id);
    if (!entries.contains(key))
        return false;
    entries.remove(key);
    return true;
}

QString accountIdOf(const AppState &state)
{
    return state.profile() ? state.profile()->id() : QString();
}

QString reminderTitle(const QString &title)
{
    return deviceL10n()->pick(QStringLiteral("%1 is starting"), QStringLiteral("%1 başlıyor")).arg(title);
}

} // namespace

// The message is the same localized sentence the notification would have had as its title.
ReminderTooLate::ReminderTooLate(const QString &title)
    : std::runtime_error(reminderTitle(title).toStdString())
{
}

// Accepts seasons as an object or as an array, each season being an array of episodes: {"1": [a,
// b], "2": [c]} and [[a, b], [c]] both give 3. A season that isn't an array adds nothing, and a
// missing list gives 0.
qint64 countEpisodes(const QJsonObject &info)
{
    const QJsonValue episodes = info.value(QStringLiteral("episodes"));
    QJsonArray seasons;
    if (episodes.isObject()) {
        for (const QJsonValue &season : episodes.toObject())
            seasons.append(season);
    } else if (episodes.isArray()) {
        seasons = episodes.toArray();
    }
    qint64 count = 0;
    for (const QJsonValue &season : seasons) {
        if (season.isArray())
            count += season.toArray().size();
    }
    return count;
}

// ---- the instance ----------------------------------------------------------

namespace {
std::unique_ptr<FollowService> &followSlot()
{
    static std::unique_ptr<FollowService> service;
    return service;
}
} // namespace

FollowService &FollowService::instance()
{
    // Bound by reference, so the service made here is stored in the slot and found by later calls.
    auto &service = followSlot();
    if (!service)
        service = std::make_unique<FollowService>();
    return *service;
}

void FollowService::setInstance(std::unique_ptr<FollowService> service)
{
    // Destroys the service held before; references obtained from instance() are no longer valid
    // after this.
    followSlot() = std::move(service);
}

FollowService::FollowService(std::unique_ptr<Notifier> notifier, Clock clock)
    : _notifier(std::move(notifier))
    , _clock(std::move(clock))
{
    // The timer is only set up here. It starts in init(), because checks return early until the
    // service is ready.
    _period.setInterval(kCheckPeriodMs);
    connect(&_period, &QTimer::timeout, this, [this] { checkNewEpisodes(); });
}

FollowService::~FollowService() = default;

Notifier &FollowService::notifier()
{
    // Made on first use: a service that never notifies never joins the bus.
    if (!_notifier)
        _notifier = std::make_unique<DbusNotifier>(_clock);
    return *_notifier;
}

void FollowService::setPendingOpen(FollowTargetPtr target)
{
    // Compares pointers, not contents: a second tap on the same series brings a new object and so
    // signals again.
    if (target == _pendingOpen)
        return;
    _pendingOpen = std::move(target);
    Q_EMIT pendingOpenChanged();
}

void FollowService::setPendingScreen(std::optional<QString> screen)
{
    // Compares the text itself, so setting the same screen again signals nothing until the value
    // has been changed or cleared.
    if (screen == _pendingScreen)
        return;
    _pendingScreen = std::move(screen);
    Q_EMIT pendingScreenChanged();
}

QCoro::Task<void> FollowService::init()
{
    // Times are converted through the system's zone, which Qt reads from
    // the platform; nothing to load.
    if (!QTimeZone::systemTimeZone().isValid())
        zlog("follow", QStringLiteral("no local time zone, UTC used"));
    try {
        // The unique connection keeps a repeated init() from delivering one tap twice. Calling
        // notifier() here also creates the notifier if none was passed in.
        connect(&notifier(), &Notifier::tapped, this, &FollowService::_onTap, Qt::UniqueConnection);
        // A desktop notification server does not start the application on a
        // tap: there are no launch details to read.
    } catch (const std::exception &e) {
        zlog("follow", QStringLiteral("notifications init: %1").arg(QString::fromUtf8(e.what())));
    }
    // Set even when the notifier failed, and before the signals are connected, since the check and
    // the adult pass do nothing while it is false.
    _ready = true;
    _period.start();
    connect(&AppState::instance(), &AppState::catalogChanged, this, &FollowService::_onCatalog, Qt::UniqueConnection);
    connect(&AppState::instance(), &AppState::changed, this, &FollowService::_onAccount, Qt::UniqueConnection);
    // Covers an account that was already open before the signal was connected.
    _onAccount();
    co_return;
}

void FollowService::_onAccount()
{
    UserStore *store = AppState::instance().userStore();
    // The signal may come without a change of account; remembering the store re-arms once per
    // opened store. Closing the account resets this to null, so opening it again arms its
    // reminders again.
    if (store == _armedFor)
        return;
    _armedFor = store;
    if (store)
        rearmReminders();
}

void FollowService::_onCatalog()
{
    // Neither task is awaited: each runs up to its first suspension and goes on from the event
    // loop, so the two can overlap.
    checkNewEpisodes();
    syncAdultReminders();
}

QCoro::Task<bool> FollowService::ensurePermission()
{
    co_return true;
}

// ---- follows ---------------------------------------------------------------

QCoro::Task<void> FollowService::followSeries(SeriesPtr series)
{
    // Turns null if the store is destroyed during the awaits below. The later comparison with the
    // current store also keeps the follow out of an account that is no longer the open one.
    QPointer<UserStore> store = AppState::instance().userStore();
    if (!store || !series)
        co_return;
    QCoro::Task<bool> asking = ensurePermission();
    co_await asking;
    QCoro::Task<std::optional<qint64>> counting = _episodeCount(series->seriesId);
    const std::optional<qint64> count = co_await counting;
    if (!store || store != AppState::instance().userStore())
        co_return;
    // A failed count is passed as 0. The check announces nothing against a known count of 0, so
    // the first successful count serves as the baseline.
    store->followSeries(series->seriesId, series->title, count.value_or(0), series->added);
}

void FollowService::unfollowSeries(qint64 seriesId)
{
    if (UserStore *store = AppState::instance().userStore())
        store->unfollowSeries(seriesId);
}

// None means that there was no source or the request failed, which callers must keep apart from a
// true count of 0.
QCoro::Task<std::optional<qint64>> FollowService::_episodeCount(qint64 seriesId)
{
    IptvSource *source = AppState::instance().source();
    if (!source)
        co_return std::nullopt;
    try {
        QCoro::Task<QJsonObject> asking = source->seriesInfo(seriesId);
        const QJsonObject info = co_await asking;
        co_return countEpisodes(info);
    } catch (const std::exception &e) {
        zlog("follow", QStringLiteral("series %1: %2").arg(seriesId).arg(QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

qint64 FollowService::episodeNoteId(qint64 seriesId)
{
    // The remainder keeps the sign in C++, hence the correction: -5 becomes 799995, and 800007
    // becomes 7. A series gets the same id each time, and two series whose ids differ by a
    // multiple of 800000 share one.
    qint64 rest = seriesId % kEpisodeIdSpan;
    if (rest < 0)
        rest += kEpisodeIdSpan;
    return kEpisodeIdBase + rest;
}

QCoro::Task<void> FollowService::checkNewEpisodes()
{
    AppState &state = AppState::instance();
    const CatalogPtr catalog = state.catalog();
    // A call during a running check is dropped, not queued. _check() relies on the store and the
    // catalogue having been tested here.
    if (!_ready || _checking || !state.userStore() || !catalog || catalog->isEmpty())
        co_return;
    _checking = true;
    QPointer<FollowService> self(this);
    // Kept aside so that the flag is cleared and checkEnded is sent before the failure reaches the
    // caller; otherwise one error would block later checks.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> checking = _check();
        co_await checking;
    } catch (...) {
        failure = std::current_exception();
    }
    // The service was destroyed while the check was suspended, so no member may be touched from
    // here on.
    if (!self)
        co_return;
    _checking = false;
    Q_EMIT checkEnded();
    if (failure)
        std::rethrow_exception(failure);
}

Notifier::Note FollowService::episodeNote(qint64 seriesId, const QString &title, qint64 added, const QString &accountId)
{
    const L10nPtr l10n = deviceL10n();
    Notifier::Note note;
    note.id = episodeNoteId(seriesId);
    note.title = title.isEmpty() ? l10n->pick(QStringLiteral("New Episode"), QStringLiteral("Yeni Bölüm")) : title;
    note.body = added == 1 ? l10n->pick(QStringLiteral("New episode added"), QStringLiteral("Yeni bölüm eklendi"))
                           : l10n->pick(QStringLiteral("%1 new episodes added"), QStringLiteral("%1 yeni bölüm eklendi"))
                                 .arg(added);
    // Read back by openTargetFor(): series 42 of account "abc" gives "series:42@abc". Without an
    // account the part from "@" on is left out.
    note.payload = QStringLiteral("series:") + QString::number(seriesId);
    if (!accountId.isEmpty())
        note.payload += QLatin1Char('@') + accountId;
    return note;
}

QCoro::Task<void> FollowService::_check()
{
    QPointer<FollowService> self(this);
    AppState &state = AppState::instance();
    QPointer<UserStore> store = state.userStore();
    const CatalogPtr catalog = state.catalog();
    // A copy of its own, so updating the store's counts in the loop below doesn't disturb the
    // iteration.
    const QCborMap followed = store->followedSeries();
    if (!followed.isEmpty() && !_asked) {
        _asked = true;
        ensurePermission();
    }
    FollowBgState bg(state.root());
    QCoro::Task<void> loading = bg.load();
    co_await loading;
    if (!self)
        co_return;
    const QString account = accountIdOf(state);
    QSet<QString> adult;
    for (auto it = followed.cbegin(); it != followed.cend(); ++it) {
        const QString id = it.key().toString();
        if (catalog->isAdultKey(QStringLiteral("series:") + id))
            adult.insert(id);
    }
    // Replaces the account's whole list, so unfollowed series drop out. It is stored even while
    // adult content is shown, because the background check applies the setting as it stands when
    // it runs.
    bg.setAdult(account, adult);
    const bool showAdult = state.hasSettings() && state.settings().showAdult();

    std::exception_ptr failure;
    try {
        for (auto it = followed.cbegin(); it != followed.cend(); ++it) {
            const QString key = it.key().toString();
            const std::optional<qint64> seriesId = integerKey(key);
            if (!seriesId || !it.value().isMap())
                continue;
            if (adult.contains(key) && !showAdult)
                continue;
            const QCborMap entry = it.value().toMap();
            const ItemPtr item = catalog->item(QStringLiteral("series:") + key);
            // Null when the catalogue has no such item or it is of another type. Without a stamp
            // to compare, the provider is then asked on every check.
            const auto *series = dynamic_cast<const Series *>(item.get());
            const qint64 modified = series ? series->added : 0;
            // The provider's stamp has not moved: nothing to ask for.
            if (series && modified == entry.value(QStringLiteral("m")).toInteger())
                continue;
            QCoro::Task<std::optional<qint64>> counting = _episodeCount(*seriesId);
            const std::optional<qint64> count = co_await counting;
            // Another account opened meanwhile: its follows are not these.
            if (!self || !store || store != state.userStore())
                break;
            // Leaves the stored count and stamp alone, so the series is asked for again at the
            // next check.
            if (!count)
                continue;
            // The background check may have announced episodes already. With "c" at 8, a
            // background count of 10 and 11 reported, the note speaks of 1 new episode.
            const qint64 known = std::max(entry.value(QStringLiteral("c")).toInteger(0), bg.count(account, *seriesId));
            if (known > 0 && known < *count) {
                QString title = text(entry.value(QStringLiteral("n")));
                if (title.isEmpty() && series)
                    title = series->title;
                notifier().show(episodeNote(*seriesId, title, *count - known, account));
            }
            // The stamp is saved only together with a successful count; saving it after a failure
            // would make the next check skip the series.
            store->setFollowCounts(*seriesId, *count, modified);
            // If the provider's list shrinks from 12 to 10 and grows to 11, this count stays at 12
            // and nothing is announced.
            bg.raise(account, *seriesId, *count);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Also reached after a break or a failure, so counts raised so far are kept. The state object
    // is local and doesn't need the service to be alive.
    QCoro::Task<void> writing = bg.flush();
    co_await writing;
    if (failure)
        std::rethrow_exception(failure);
}

// ---- reminders -------------------------------------------------------------

std::optional<QDateTime> FollowService::reminderTime(const QDateTime &start, const QDateTime &now)
{
    // The aim is one minute before the start, or five seconds from now if that is too close. At
    // 20:00:00, a start at 20:10:00 gives 20:09:00, a start at 20:00:30 gives 20:00:05, and a
    // start at 20:00:05 or earlier gives none.
    const QDateTime soon = now.addSecs(5);
    const QDateTime before = start.addSecs(-60);
    if (before > soon)
        return before;
    if (start > soon)
        return soon;
    return std::nullopt;
}

QString FollowService::reminderPayload(const QString &key, const std::optional<QString> &accountId)
{
    if (!accountId || accountId->isEmpty())
        return key;
    // Key "live:5" and account "abc" give "live:5@@abc", which openTargetFor() takes apart again.
    return key + QStringLiteral("@@") + *accountId;
}

qint64 FollowService::reminderId(const QString &channelKey, qint64 startMs)
{
    // The Jenkins one-at-a-time hash over the key's UTF-16 units. It relies on unsigned 32-bit
    // wrap-around, so the type must not be widened.
    quint32 h = 0;
    for (const QChar c : channelKey) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3fffffffu;
    if (h == 0)
        h = 1;
    // The start counts in whole minutes: a hash of 7 and a start of 1800000 ms give 30 + 7 = 37.
    // The result lies between 0 and 99999, and different programmes can share it, which
    // _freeReminderId() sorts out.
    return std::abs(startMs / 60000 + qint64(h)) % kReminderIds;
}

qint64 FollowService::_freeReminderId(qint64 id, const QString &channelKey, qint64 startMs) const
{
    // Another programme's reminder may hash to the same id: its
    // notification would be replaced, so this one takes the next free id.
    QSet<qint64> taken;
    if (UserStore *store = AppState::instance().userStore()) {
        for (const QCborValue &value : store->reminders()) {
            const QCborMap entry = value.toMap();
            const QCborValue held = entry.value(QStringLiteral("id"));
            // An entry for this very channel and start doesn't block the id, so the same reminder
            // can keep it.
            if (held.isInteger()
                && !(text(entry.value(QStringLiteral("ch"))) == channelKey
                     && entry.value(QStringLiteral("s")).toInteger(-1) == startMs))
                taken.insert(held.toInteger());
        }
    }
    // Wraps around at the end of the range: if 99999 is taken, 0 is tried next. With no id left,
    // the wanted one is returned although it is in use.
    for (qint64 step = 0; step < kReminderIds; ++step) {
        const qint64 candidate = (id + step) % kReminderIds;
        if (!taken.contains(candidate))
            return candidate;
    }
    return id;
}

bool FollowService::hasReminder(const Channel &channel, const EpgProgram &programme) const
{
    UserStore *store = AppState::instance().userStore();
    if (!store)
        return false;
    const qint64 start = programme.start.toMSecsSinceEpoch();
    for (const QCborValue &value : store->reminders()) {
        const QCborMap entry = value.toMap();
        // An entry without an integer start reads as -1 and so matches no programme that starts
        // after 1970.
        if (text(entry.value(QStringLiteral("ch"))) == channel.key && entry.value(QStringLiteral("s")).toInteger(-1) == start)
            return true;
    }
    return false;
}

QCoro::Task<QList<EpgProgram>> FollowService::upcoming(ChannelPtr channel, int playing)
{
    // Throws instead of returning an empty list, so that a caller can tell a missing source from a
    // guide with nothing to show.
    if (!AppState::instance().source() || !channel || channel->variants.isEmpty())
        throw std::runtime_error("no source for the guide");
    QCoro::Task<QList<QJsonObject>> asking =
        channelShortEpg([] { return AppState::instance().source(); }, channel, playing, kGuideEntries);
    const QList<QJsonObject> entries = co_await asking;
    QJsonArray array;
    for (const QJsonObject &entry : entries)
        array.append(entry);
    QList<EpgProgram> programmes = parseUpcomingEpg(array, _now());
    if (programmes.size() > kGuideEntries)
        programmes.resize(kGuideEntries);
    co_return programmes;
}

void FollowService::_scheduleReminder(qint64 id, const QDateTime &at, const QString &title, const QString &channelName,
                                      const QString &payload)
{
    notifier().schedule({id, reminderTitle(title), channelName, payload}, at.toLocalTime());
}

// Removes the reminder and returns false if one exists for this channel and start, else sets it
// and returns true. Throws ReminderTooLate when the programme is about to start or has started,
// and a runtime_error when no profile is open.
QCoro::Task<bool> FollowService::toggleReminder(ChannelPtr channel, EpgProgram programme)
{
    QPointer<FollowService> self(this);
    AppState &state = AppState::instance();
    QPointer<UserStore> store = state.userStore();
    if (!store || !channel)
        throw std::runtime_error("no open profile");
    const QString key = channel->key;
    const qint64 start = programme.start.toMSecsSinceEpoch();

    // The ids are gathered before anything is removed, so the list isn't changed while it is
    // walked. Duplicates for the same programme all go together.
    QList<qint64> matching;
    for (const QCborValue &value : store->reminders()) {
        const QCborMap entry = value.toMap();
        const QCborValue id = entry.value(QStringLiteral("id"));
        if (text(entry.value(QStringLiteral("ch"))) == key && entry.value(QStringLiteral("s")).toInteger(-1) == start
            && id.isInteger())
            matching.append(id.toInteger());
    }
    if (!matching.isEmpty()) {
        for (const qint64 id : matching) {
            notifier().cancel(id);
            store->removeReminder(id);
        }
        QCoro::Task<void> file = _adultFile();
        co_await file;
        bool dropped = false;
        // dropEntry() has to stand first: after one success, the short-circuit of || would
        // otherwise skip the remaining removals.
        for (const qint64 id : matching)
            dropped = dropEntry(_adult->data(), id) || dropped;
        if (dropped) {
            QCoro::Task<void> writing = _flushAdult();
            co_await writing;
        }
        co_return false;
    }

    // Tested before asking for permission, so nobody is asked for a reminder that can't be set.
    if (!reminderTime(programme.start, _now()))
        throw ReminderTooLate(programme.title);
    QCoro::Task<bool> asking = ensurePermission();
    co_await asking;
    if (!self)
        co_return false;
    // Worked out again because time may have passed while the permission was awaited.
    const std::optional<QDateTime> at = reminderTime(programme.start, _now());
    if (!at)
        throw ReminderTooLate(programme.title);
    if (!store || store != state.userStore())
        throw std::runtime_error("no open profile");

    const qint64 id = _freeReminderId(reminderId(key, start), key, start);
    const QString account = accountIdOf(state);
    // Scheduled before it is stored, so an exception from the notifier leaves no stored reminder
    // behind.
    _scheduleReminder(id, *at, programme.title, channel->name, reminderPayload(key, account));
    // rearmReminders() and the adult pass read these short keys back, so they must stay the same
    // in all three places.
    QCborMap entry;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("ch"), key);
    entry.insert(QStringLiteral("cn"), channel->name);
    entry.insert(QStringLiteral("t"), programme.title);
    entry.insert(QStringLiteral("s"), start);
    store->addReminder(entry);

    const CatalogPtr catalog = state.catalog();
    if (catalog && catalog->isAdultKey(key)) {
        QCoro::Task<void> file = _adultFile();
        co_await file;
        if (!self)
            co_return true;
        // The copy carries the account, because the adult file holds reminders of several
        // accounts. With no "held" mark it counts as scheduled.
        QCborMap held = entry;
        held.insert(QStringLiteral("pid"), account);
        _adult->data().insert(QString::number(id), held);
        QCoro::Task<void> writing = _flushAdult();
        co_await writing;
    }
    co_return true;
}

// Opens the file on first need and keeps it for the life of the service. Methods await this before
// they use _adult.
QCoro::Task<void> FollowService::_adultFile()
{
    if (_adult)
        co_return;
    _adult = std::make_unique<JsonFile>(AppState::instance().root() + QStringLiteral("/adult_reminders.json"), 0);
    QCoro::Task<void> loading = _adult->load();
    co_await loading;
}

QCoro::Task<void> FollowService::_flushAdult()
{
    QCoro::Task<bool> writing = _adult->flush();
    co_await writing;
}

QCoro::Task<void> FollowService::cancelReminder(qint64 notificationId)
{
    notifier().cancel(notificationId);
    if (UserStore *store = AppState::instance().userStore())
        store->removeReminder(notificationId);
    QCoro::Task<void> file = _adultFile();
    co_await file;
    // The id may belong to an ordinary reminder, which has no entry here; then nothing is written.
    if (dropEntry(_adult->data(), notificationId)) {
        QCoro::Task<void> writing = _flushAdult();
        co_await writing;
    }
}

QCoro::Task<void> FollowService::cancelRemindersOf(QString profileId, QList<qint64> reminderIds)
{
    // Stays empty if the query fails, and the given ids are then cancelled without the ownership
    // test below.
    QHash<qint64, QString> pending;
    try {
        for (const auto &[id, payload] : notifier().pending())
            pending.insert(id, payload);
    } catch (const std::exception &e) {
        zlog("follow", QStringLiteral("pending: %1").arg(QString::fromUtf8(e.what())));
    }
    QSet<qint64> done;
    for (const qint64 id : reminderIds) {
        if (done.contains(id))
            continue;
        done.insert(id);
        if (pending.contains(id)) {
            // Ids are unique within one account only. If id 37 is pending with "live:5@@b",
            // removing profile "a" leaves it alone; a payload that names no account is cancelled.
            const std::optional<FollowTarget> target = openTargetFor(pending.value(id));
            if (target && target->profileId && *target->profileId != profileId)
                continue;
        }
        notifier().cancel(id);
    }
    QCoro::Task<void> file = _adultFile();
    co_await file;
    bool removed = false;
    QCborMap &entries = _adult->data();
    // Matched by account, not by the ids passed in. erase() already returns the next position, so
    // the iterator advances only in the other branch.
    for (auto it = entries.begin(); it != entries.end();) {
        if (text(it.value().toMap().value(QStringLiteral("pid"))) == profileId) {
            it = entries.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) {
        QCoro::Task<void> writing = _flushAdult();
        co_await writing;
    }
}

QCoro::Task<void> FollowService::rearmReminders()
{
    QPointer<FollowService> self(this);
    AppState &state = AppState::instance();
    QPointer<UserStore> store = state.userStore();
    if (!store)
        co_return;
    QCoro::Task<void> file = _adultFile();
    co_await file;
    // The file load may have suspended: reminders of a store that is no longer open must not be
    // armed under the new account.
    if (!self || !store || store != state.userStore())
        co_return;
    // Without loaded settings adult content counts as hidden.
    const bool adultHidden = !state.hasSettings() || !state.settings().showAdult();
    const QString account = accountIdOf(state);
    const QDateTime now = _now();
    for (const QCborValue &value : store->reminders()) {
        const QCborMap entry = value.toMap();
        const QCborValue id = entry.value(QStringLiteral("id"));
        const QCborValue s = entry.value(QStringLiteral("s"));
        if (!id.isInteger())
            continue;
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(s.isInteger() ? s.toInteger() : qint64(s.toDouble()));
        // An entry whose start isn't a number is removed in the same way as one that has begun.
        if (!(s.isInteger() || s.isDouble()) || start <= now) {
            // It began while nothing was armed for it: too late to remind of.
            store->removeReminder(id.toInteger());
            continue;
        }
        const QCborValue adult = _adult->data().value(QString::number(id.toInteger()));
        // Held or hidden adult reminders are left to syncAdultReminders(), which schedules them
        // once adult content is shown again.
        if (adult.isMap() && (adultHidden || adult.toMap().value(QStringLiteral("held")).toBool(false)))
            continue;
        // Within the last five seconds reminderTime() gives none although the programme is still
        // ahead; the reminder is then due at once.
        _scheduleReminder(id.toInteger(), reminderTime(start, now).value_or(now), text(entry.value(QStringLiteral("t"))),
                          text(entry.value(QStringLiteral("cn"))),
                          reminderPayload(text(entry.value(QStringLiteral("ch"))), account));
    }
}

// ---- adult reminders -------------------------------------------------------

FollowService::ReminderPlan FollowService::adultReminderPlan(const QCborMap &entries, bool hide, const QDateTime &now)
{
    // Only computes; the caller cancels, schedules and saves. Hiding cancels entries not yet held
    // and marks them, showing schedules the held ones and clears the mark, and entries already in
    // the wanted state pass through unchanged.
    ReminderPlan plan;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const std::optional<qint64> id = integerKey(it.key().toString());
        const QCborValue s = it.value().toMap().value(QStringLiteral("s"));
        std::optional<QDateTime> at;
        if (id && it.value().isMap() && (s.isInteger() || s.isDouble()))
            at = reminderTime(QDateTime::fromMSecsSinceEpoch(qint64(s.toDouble())), now);
        // Drops the entry from the plan: its key isn't a number, it has no usable start, or it is
        // too late to remind of it.
        if (!at) {
            plan.changed = true;
            continue;
        }
        QCborMap entry = it.value().toMap();
        const bool held = entry.value(QStringLiteral("held")).toBool(false);
        if (hide && !held) {
            plan.cancel.append(*id);
            entry.insert(QStringLiteral("held"), true);
            plan.changed = true;
        } else if (!hide && held) {
            entry.remove(QStringLiteral("held"));
            // The id is taken from the map key and added to this copy, since the caller gets the
            // entry without its key.
            QCborMap scheduled = entry;
            scheduled.insert(QStringLiteral("id"), *id);
            plan.schedule.append({scheduled, *at});
            plan.changed = true;
        }
        plan.entries.insert(it.key(), entry);
    }
    return plan;
}

QCoro::Task<void> FollowService::syncAdultReminders()
{
    // Overlapping passes raced on the file and lost entries: one at a time,
    // with one more when asked during a pass.
    if (_adultSyncing) {
        _adultAgain = true;
        co_return;
    }
    QPointer<FollowService> self(this);
    _adultSyncing = true;
    std::exception_ptr failure;
    do {
        // Cleared before the pass, so that a request arriving during it is seen by the loop
        // condition.
        _adultAgain = false;
        try {
            QCoro::Task<void> pass = _syncAdult();
            co_await pass;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    } while (_adultAgain && !failure);
    // Reset before the failure is passed on; left set, it would turn later calls into mere
    // requests for another pass.
    _adultSyncing = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> FollowService::_syncAdult()
{
    QPointer<FollowService> self(this);
    AppState &state = AppState::instance();
    if (!_ready || !state.hasSettings())
        co_return;
    QCoro::Task<void> file = _adultFile();
    co_await file;
    if (!self)
        co_return;
    // Works on a copy. The file's data is replaced only at the end, after the notifications have
    // been dealt with.
    QCborMap entries = _adult->data();
    const qsizetype before = entries.size();
    const CatalogPtr catalog = state.catalog();
    // Takes in reminders that the catalogue counts as adult but the file doesn't hold yet. They
    // enter without a "held" mark, so the plan cancels their notifications if adult content is
    // hidden.
    if (UserStore *store = state.userStore(); store && catalog && !catalog->isEmpty()) {
        for (const QCborValue &value : store->reminders()) {
            const QCborMap reminder = value.toMap();
            const QCborValue id = reminder.value(QStringLiteral("id"));
            if (!id.isInteger() || entries.contains(QString::number(id.toInteger())))
                continue;
            if (!catalog->isAdultKey(text(reminder.value(QStringLiteral("ch")))))
                continue;
            QCborMap held = reminder;
            held.insert(QStringLiteral("pid"), accountIdOf(state));
            entries.insert(QString::number(id.toInteger()), held);
        }
    }
    const ReminderPlan plan = adultReminderPlan(entries, !state.settings().showAdult(), _now());
    for (const qint64 id : plan.cancel)
        notifier().cancel(id);
    for (const auto &[entry, at] : plan.schedule) {
        const qint64 id = entry.value(QStringLiteral("id")).toInteger();
        // One reminder that can't be scheduled is logged and doesn't stop the others.
        try {
            const QString channel = text(entry.value(QStringLiteral("ch")));
            const QString pid = text(entry.value(QStringLiteral("pid")));
            // Uses the account saved in the entry, not the open one, since the file can hold
            // reminders of other accounts.
            _scheduleReminder(id, at, text(entry.value(QStringLiteral("t"))), text(entry.value(QStringLiteral("cn"))),
                              pid.isEmpty() ? channel : channel + QStringLiteral("@@") + pid);
        } catch (const std::exception &e) {
            zlog("follow", QStringLiteral("reschedule %1: %2").arg(id).arg(QString::fromUtf8(e.what())));
        }
    }
    // The size of the copy reveals reminders taken in above, even if dropped ones bring the plan
    // back to the old size.
    if (plan.changed || plan.entries.size() != before || entries.size() != before) {
        _adult->data() = plan.entries;
        QCoro::Task<void> writing = _flushAdult();
        co_await writing;
    }
}

// ---- taps ------------------------------------------------------------------

std::optional<FollowTarget> FollowService::openTargetFor(const std::optional<QString> &payload)
{
    if (!payload)
        return std::nullopt;
    if (payload->startsWith(QLatin1String("live:"))) {
        // Splits at the last "@@": "live:5@@abc" gives the key "live:5" and the account "abc".
        // With nothing after it, the whole text is the key.
        const qsizetype at = payload->lastIndexOf(QStringLiteral("@@"));
        if (at >= 0 && at + 2 < payload->size())
            return FollowTarget {payload->left(at), payload->mid(at + 2)};
        return FollowTarget {*payload, std::nullopt};
    }
    // "series:42" gives no account and "series:42@abc" gives "abc"; text of any other shape gives
    // no target.
    static const QRegularExpression series(QStringLiteral("^(series:\\d+)(?:@(.+))?$"));
    const QRegularExpressionMatch match = series.match(*payload);
    if (!match.hasMatch())
        return std::nullopt;
    const QString account = match.captured(2);
    return FollowTarget {match.captured(1), account.isEmpty() ? std::nullopt : std::optional<QString>(account)};
}

void FollowService::_onTap(const QString &payload)
{
    zlog("follow", QStringLiteral("tap %1").arg(payload));
    // The full payload is kept as the screen, including whatever follows "devices@". Other
    // payloads are tried as a live channel or series, and unknown ones are dropped after the log
    // line.
    if (payload == QLatin1String("devices") || payload.startsWith(QLatin1String("devices@"))) {
        setPendingScreen(payload);
        return;
    }
    if (const std::optional<FollowTarget> target = openTargetFor(payload))
        setPendingOpen(std::make_shared<const FollowTarget>(*target));
}

} // namespace zelvo
