/*
 * Holds one account's favourites, folders, choices, follows and reminders in a map that load()
 * fills from the account's file. Readers build their answer from that map on each call. Writers
 * change the map, save it and, where views depend on the data, raise a counter whose signal tells
 * them. Changes meant for other devices are also stamped with _now() and queued through _dirty,
 * which wakes the sync scheduler; the rest stay on this device.
 */
#include "data/userstore/userstore.h"

#include "core/apppaths.h"
#include "core/fileworker.h"
#include "data/profile.h"
#include "data/userstore/userstorekeys.h"

#include <QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zelvo {

using namespace userkeys;

namespace {

QCborArray toArray(const QStringList &keys) { return QCborArray::fromStringList(keys); }

// Entries of another kind are skipped, so one damaged entry does not cost the whole list.
QStringList stringsOf(const QCborArray &array)
{
    QStringList keys;
    keys.reserve(array.size());
    for (const QCborValue &v : array) {
        if (v.isString())
            keys.append(v.toString());
    }
    return keys;
}

// Moves the entry at from (a valid index) to to, clamped to the length left.
void moveWithin(QStringList &list, qsizetype from, qsizetype to)
{
    // The target index counts after the removal: in a, b, c, d, moving 0 to 2 gives b, c, a, d. A
    // target of 9 is clamped to 3, the end.
    const QString item = list.takeAt(from);
    list.insert(std::clamp<qsizetype>(to, 0, list.size()), item);
}

} // namespace

QString UserStore::pathFor(const QString &profileId)
{
    // An id from the account list could otherwise reach outside the
    // support folder ("../x") or name another account's file.
    if (!Profile::isSafeId(profileId))
        throw std::invalid_argument("account id cannot name a file");
    return AppPaths::supportDir() + QStringLiteral("/user_") + profileId + QStringLiteral(".json");
}

UserStore::UserStore(QString path, Clock clock, QObject *parent)
    : QObject(parent)
    , _file(std::move(path))
    , _clock(std::move(clock))
{
}

// ---- clock, change records, counters ------------------------------------

qint64 UserStore::_localMicros() const
{
    // A clock handed to the constructor replaces the system clock and must answer microseconds
    // too.
    if (_clock)
        return _clock();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Milliseconds in server time, for stamps that are compared between devices. Division truncates
// towards zero, hence the correction: -1500 µs gives -1 with remainder -500, so -2; 1500 µs gives
// 1.
qint64 UserStore::_now() const
{
    const qint64 micros = _localMicros();
    // Rounded down, also before 1970.
    const qint64 millis = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    return millis + serverClockOffset;
}

void UserStore::_dirty(const QString &changeKey, const QCborValue &value, qint64 time)
{
    // Queued before the callback runs, so that the scheduler already finds the record.
    _queue(changeKey, value, time);
    if (onSyncChange)
        onSyncChange();
}

QCborMap UserStore::_record(const QCborValue &value, qint64 time)
{
    QCborMap record;
    record.insert(QLatin1StringView("v"), value);
    record.insert(QLatin1StringView("t"), time);
    return record;
}

void UserStore::_queue(const QString &changeKey, const QCborValue &value, qint64 time)
{
    // Replaces an earlier record of the key in its place, so the queue keeps
    // the order in which keys first entered it.
    _editMap(kSyncQ, [&](QCborMap &queue) { queue.insert(changeKey, _record(value, time)); });
}

// The number rises before its signal goes out, so a slot reads the new version. After dispose()
// neither happens.
void UserStore::_bump(Counter counter)
{
    if (_disposed)
        return;
    switch (counter) {
    case Counter::lists: ++_listsVersion; Q_EMIT listsVersionChanged(); break;
    case Counter::history: ++_historyVersion; Q_EMIT historyVersionChanged(); break;
    case Counter::lang: ++_langVersion; Q_EMIT langVersionChanged(); break;
    case Counter::ratings: ++_ratingsVersion; Q_EMIT ratingsVersionChanged(); break;
    case Counter::follows: ++_followsVersion; Q_EMIT followsVersionChanged(); break;
    }
}

QCborMap UserStore::_map(const QString &key) const { return _file.data().value(key).toMap(); }

QCborArray UserStore::_list(const QString &key) const
{
    return _file.data().value(key).toArray();
}

// Moves a value out of the map so that it can be edited without a deep copy, which a container
// still shared with the map would cost. Until _putBack the key reads as null, so the edit must not
// read it through the map.
QCborValue UserStore::_take(const QString &key)
{
    QCborMap &data = _file.data();
    auto it = data.find(key);
    if (it == data.end())
        return {};
    QCborValue value = it.value();
    it.value() = QCborValue(QCborValue::Null); // drops the map's share of it
    return value;
}

CborMapEdit UserStore::_takeForEdit(const QString &key) { return CborMapEdit(_take(key).toMap()); }

void UserStore::_putBack(const QString &key, CborMapEdit &edit)
{
    // An existing key must be written back even when unchanged, because _take left null in its
    // place. A key that was absent and stays unedited is not created.
    if (edit.changed() || _file.data().contains(key))
        _file.data().insert(key, edit.take());
}

// ---- life cycle ---------------------------------------------------------------

QCoro::Task<void> UserStore::load()
{
    // The store may be deleted while the file loads; after the wait no member may be touched
    // before this pointer is checked.
    QPointer<UserStore> self(this);
    co_await _file.load();
    if (!self)
        co_return;
    _progChanged();
    // The offset measured last time serves until a reply of this run
    // measures it again.
    const QCborValue offset = _file.data().value(kClockOff);
    // An offset measured while the file was loading wins over the stored one.
    if (!serverClockKnown && offset.isInteger())
        serverClockOffset = offset.toInteger();
}

QCoro::Task<bool> UserStore::flush()
{
    co_return co_await _file.flush();
}

// Cuts off every receiver of the counters, null standing for any receiver and any slot. Later
// edits are not refused here; they just raise no counter.
void UserStore::dispose()
{
    _disposed = true;
    disconnect(this, &UserStore::listsVersionChanged, nullptr, nullptr);
    disconnect(this, &UserStore::historyVersionChanged, nullptr, nullptr);
    disconnect(this, &UserStore::langVersionChanged, nullptr, nullptr);
    disconnect(this, &UserStore::ratingsVersionChanged, nullptr, nullptr);
    disconnect(this, &UserStore::followsVersionChanged, nullptr, nullptr);
}

QCoro::Task<bool> UserStore::wipe()
{
    co_return co_await _file.remove();
}

namespace {

// Only reads: unlike JsonFile::load, a file that cannot be decoded stays
// where it is, so no ".bad" copy outlives the account it belonged to.
QList<qint64> readReminderIds(const QString &path)
{
    // Runs on the file worker, so it may not touch a store's members. A missing file, undecodable
    // content and a reminders value of another kind all give an empty list.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<QCborValue> data = JsonFile::decode(file.readAll());
    if (!data)
        return {};
    const QCborValue reminders = data->toMap().value(kReminders);
    return reminders.isArray() ? UserStore::reminderIdsOf(reminders.toArray()) : QList<qint64>();
}

} // namespace

QCoro::Task<QList<qint64>> UserStore::reminderIdsIn(QString path)
{
    // On the file worker, after any write of that file still queued.
    QFuture<QList<qint64>> reading = QtConcurrent::run(fileWorker(), &readReminderIds, path);
    co_return co_await reading;
}

QList<qint64> UserStore::reminderIdsOf(const QCborArray &reminders)
{
    QList<qint64> ids;
    for (const QCborValue &entry : reminders) {
        // toMap() answers an empty map for an entry that is no map, so the lookup may come before
        // the isMap() test.
        const QCborValue id = entry.toMap().value(k("id"));
        if (entry.isMap() && id.isInteger())
            ids.append(id.toInteger());
    }
    return ids;
}

// ---- favourites -----------------------------------------------------------------

QStringList UserStore::favorites() const { return stringsOf(_list(kFav)); }

// Rebuilds the whole list on each call; a caller with many keys does better to fetch favorites()
// once.
bool UserStore::isFavorite(const QString &itemKey) const { return favorites().contains(itemKey); }

// Films and series are reported alike as "vod"; a key with another prefix reports nothing.
void UserStore::_favoriteAdded(const QString &itemKey) const
{
    if (!favoriteAddedHook)
        return;
    if (itemKey.startsWith(QLatin1String("live:")))
        favoriteAddedHook(QStringLiteral("live"));
    else if (itemKey.startsWith(QLatin1String("movie:")) || itemKey.startsWith(QLatin1String("series:")))
        favoriteAddedHook(QStringLiteral("vod"));
}

void UserStore::_setFavorites(const QStringList &keys) { _file.data().insert(kFav, toArray(keys)); }

// Call it after _setFavorites: the queued record carries the list as it then stands in the map.
// The list's own time and the record share one stamp.
void UserStore::_favChanged()
{
    const qint64 t = _now();
    _editMap(kListT, [&](QCborMap &times) { times.insert(kFav, t); });
    _dirty(k("list:fav"), _list(kFav), t);
}

void UserStore::toggleFavorite(const QString &itemKey)
{
    QStringList fav = favorites();
    const qsizetype at = fav.indexOf(itemKey);
    if (at >= 0) {
        fav.removeAt(at);
    } else {
        // A toggled favourite goes to the front, while addToFolder appends.
        fav.prepend(itemKey);
        _favoriteAdded(itemKey);
    }
    _setFavorites(fav);
    _favChanged();
    _save();
    _bump(Counter::lists);
}

// ---- folders ------------------------------------------------------------------------

QList<MyFolder> UserStore::folders() const
{
    QList<MyFolder> result;
    for (const QCborValue &entry : _list(kFolders)) {
        if (!entry.isMap())
            continue;
        // A folder without a string id cannot be addressed: skipped.
        if (auto folder = MyFolder::fromJson(entry.toMap()))
            result.append(*folder);
    }
    return result;
}

// The common end of every folder change. All folders travel as one record under one key, so a
// rename also sends the items. Entries that folders() skipped are gone after this write.
void UserStore::_saveFolders(const QList<MyFolder> &list)
{
    QCborArray json;
    for (const MyFolder &folder : list)
        json.append(folder.toJson());
    _file.data().insert(kFolders, json);
    const qint64 t = _now();
    _editMap(kListT, [&](QCborMap &times) { times.insert(kFolders, t); });
    _dirty(k("list:folders"), json, t);
    _save();
    _bump(Counter::lists);
}

QString UserStore::createFolder(const QString &name)
{
    QList<MyFolder> list = folders();
    // Ids come from the local clock in microseconds; two folders made within
    // one microsecond (or under a clock that stands still) must still differ.
    qint64 micros = _localMicros();
    auto taken = [&list](const QString &id) {
        return std::any_of(list.cbegin(), list.cend(),
                           [&id](const MyFolder &f) { return f.id == id; });
    };
    QString id = QLatin1Char('f') + QString::number(micros);
    // With the clock at 500 and "f500" taken, the id becomes "f501"; counting goes on until one is
    // free.
    while (taken(id))
        id = QLatin1Char('f') + QString::number(++micros);
    list.append(MyFolder{id, name.trimmed(), {}});
    _saveFolders(list);
    return id;
}

// An unknown id changes no folder, yet the list is still stamped, queued and saved.
void UserStore::renameFolder(const QString &id, const QString &name)
{
    QList<MyFolder> list = folders();
    for (MyFolder &folder : list) {
        if (folder.id == id)
            folder.name = name.trimmed();
    }
    _saveFolders(list);
}

void UserStore::deleteFolder(const QString &id)
{
    QList<MyFolder> list = folders();
    // Only the folder's own list goes; its items stay in the favourites and in other folders.
    list.removeIf([&id](const MyFolder &f) { return f.id == id; });
    _saveFolders(list);
}

void UserStore::reorderFolders(int from, int to)
{
    QList<MyFolder> list = folders();
    if (from < 0 || from >= list.size())
        return;
    const MyFolder folder = list.takeAt(from);
    // The target counts after the removal: moving 0 to 2 in A, B, C gives B, C, A.
    list.insert(std::clamp<qsizetype>(to, 0, list.size()), folder);
    _saveFolders(list);
}

// An unknown id answers the same empty list as an empty folder.
QStringList UserStore::folderItems(const QString &id) const
{
    if (id == kFav)
        return favorites();
    for (const MyFolder &folder : folders()) {
        if (folder.id == id)
            return folder.items;
    }
    return {};
}

void UserStore::addToFolder(const QString &id, const QStringList &itemKeys)
{
    if (id == kFav) {
        QStringList fav = favorites();
        for (const QString &key : itemKeys) {
            // Tested against the growing list, so repeats within itemKeys are dropped as well:
            // adding b, c, c to a, b gives a, b, c. Only keys that are really new reach the hook.
            if (fav.contains(key))
                continue;
            fav.append(key);
            _favoriteAdded(key);
        }
        _setFavorites(fav);
        _favChanged();
        _save();
        _bump(Counter::lists);
        return;
    }
    QList<MyFolder> list = folders();
    for (MyFolder &folder : list) {
        if (folder.id != id)
            continue;
        for (const QString &key : itemKeys) {
            if (!folder.items.contains(key))
                folder.items.append(key);
        }
    }
    _saveFolders(list);
}

void UserStore::removeFromFolder(const QString &id, const QStringList &itemKeys)
{
    // Shared by both branches; keys that are not in the list are ignored.
    auto removeAll = [&itemKeys](QStringList &items) {
        items.removeIf([&itemKeys](const QString &key) { return itemKeys.contains(key); });
    };
    if (id == kFav) {
        QStringList fav = favorites();
        removeAll(fav);
        _setFavorites(fav);
        _favChanged();
        _save();
        _bump(Counter::lists);
        return;
    }
    QList<MyFolder> list = folders();
    for (MyFolder &folder : list) {
        if (folder.id == id)
            removeAll(folder.items);
    }
    _saveFolders(list);
}

void UserStore::moveBetweenFolders(const QString &from, const QString &to,
                                   const QStringList &itemKeys)
{
    // Adding and then removing within one folder would lose the items.
    if (from == to)
        return;
    // Each call saves and queues by itself. Between two ordinary folders both write the
    // "list:folders" record, and the second replaces the first, so the queue ends with the final
    // state.
    addToFolder(to, itemKeys);
    removeFromFolder(from, itemKeys);
}

void UserStore::reorderInFolder(const QString &id, int from, int to)
{
    if (id == kFav) {
        QStringList fav = favorites();
        if (from < 0 || from >= fav.size())
            return;
        moveWithin(fav, from, to);
        _setFavorites(fav);
        _favChanged();
        _save();
        _bump(Counter::lists);
        return;
    }
    QList<MyFolder> list = folders();
    for (MyFolder &folder : list) {
        if (folder.id != id)
            continue;
        // Leaves before _saveFolders, so a bad index neither writes nor queues anything.
        if (from < 0 || from >= folder.items.size())
            return;
        moveWithin(folder.items, from, to);
    }
    _saveFolders(list);
}

// ---- per-item choices ---------------------------------------------------------------

std::optional<QString> UserStore::lastCategory(const QString &section) const
{
    const QCborValue v = _map(kLastCat).value(section);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Stays on this device: no change record, and no counter is raised.
void UserStore::setLastCategory(const QString &section, const QString &categoryId)
{
    _editMap(kLastCat, [&](QCborMap &m) { m.insert(section, categoryId); });
    _save();
}

std::optional<QString> UserStore::preferredQuality(const QString &channelKey) const
{
    const QCborValue v = _map(kQuality).value(channelKey);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// The label is stored as a bare string with its time in a map beside it, while the queued record
// wraps the label in a map under "l". Both times are the same stamp.
void UserStore::setPreferredQuality(const QString &channelKey, const QString &label)
{
    const qint64 t = _now();
    _editMap(kQualityT, [&](QCborMap &m) { m.insert(channelKey, t); });
    QCborMap value;
    value.insert(k("l"), label);
    _dirty(QStringLiteral("q:") + channelKey, value, t);
    _editMap(kQuality, [&](QCborMap &m) { m.insert(channelKey, label); });
    _save();
}

std::optional<LangInfo> UserStore::langInfo(const QString &itemKey) const
{
    const QCborValue v = _map(kLang).value(itemKey);
    if (!v.isMap())
        return std::nullopt;
    // LangInfo reads and writes Qt's JSON objects, so the stored map is converted here and back in
    // setLangInfo.
    return LangInfo::fromJson(v.toMap().toJsonObject());
}

// Raises the language counter but queues nothing for other devices.
void UserStore::setLangInfo(const QString &itemKey, const LangInfo &info)
{
    _editMap(kLang, [&](QCborMap &m) { m.insert(itemKey, QCborMap::fromJsonObject(info.toJson())); });
    _save();
    _bump(Counter::lang);
}

bool UserStore::seriesInfoCollapsed(qint64 seriesId) const
{
    // Ids are turned into text because keys of a JSON object are strings; a number as key would
    // not match. A missing entry reads as not collapsed.
    const QCborValue v = _map(kSeriesCollapsed).value(QString::number(seriesId));
    return v.isBool() && v.toBool();
}

void UserStore::setSeriesInfoCollapsed(qint64 seriesId, bool collapsed)
{
    _editMap(kSeriesCollapsed, [&](QCborMap &m) { m.insert(QString::number(seriesId), collapsed); });
    _save();
}

// ---- follows and reminders ----------------------------------------------------------

bool UserStore::isFollowingSeries(qint64 seriesId) const
{
    return _map(kFollowSeries).contains(QString::number(seriesId));
}

// Following a series again replaces its entry and time. The name and the time are kept in the
// local entry; the queued value holds only the counts, with the time in the record around it.
void UserStore::followSeries(qint64 seriesId, const QString &name, qint64 episodeCount,
                             qint64 added)
{
    const qint64 t = _now();
    const QString id = QString::number(seriesId);
    QCborMap entry;
    entry.insert(k("n"), name);
    entry.insert(k("c"), episodeCount);
    entry.insert(k("m"), added);
    entry.insert(k("t"), t);
    _editMap(kFollowSeries, [&](QCborMap &m) { m.insert(id, entry); });
    QCborMap change;
    change.insert(k("c"), episodeCount);
    change.insert(k("m"), added);
    _dirty(QStringLiteral("fol:") + id, change, t);
    _save();
    _bump(Counter::follows);
}

void UserStore::unfollowSeries(qint64 seriesId)
{
    const QString id = QString::number(seriesId);
    _editMap(kFollowSeries, [&](QCborMap &m) { m.remove(id); });
    // The null value stands for the removal: the queue needs a record, as the entry itself is gone
    // from the map.
    _dirty(QStringLiteral("fol:") + id, QCborValue(QCborValue::Null), _now());
    _save();
    _bump(Counter::follows);
}

void UserStore::setFollowCounts(qint64 seriesId, qint64 episodeCount, qint64 modified)
{
    const QString id = QString::number(seriesId);
    // Counts may arrive after the series was unfollowed; without this test the insert below would
    // bring it back.
    if (!_map(kFollowSeries).value(id).isMap())
        return;
    _editMap(kFollowSeries, [&](QCborMap &m) {
        // Starts from the stored entry, so its name and follow time survive. No change record is
        // queued for the new counts.
        QCborMap entry = m.value(id).toMap();
        entry.insert(k("c"), episodeCount);
        entry.insert(k("m"), modified);
        m.insert(id, entry);
    });
    _save();
    _bump(Counter::follows);
}

QCborMap UserStore::followedSeries() const
{
    return _map(kFollowSeries);
}

QCborArray UserStore::reminders() const
{
    QCborArray result;
    for (const QCborValue &entry : _list(kReminders)) {
        if (entry.isMap())
            result.append(entry);
    }
    return result;
}

// Appends without looking for an equal id; removeReminder takes out every entry that has the id.
void UserStore::addReminder(const QCborMap &entry)
{
    _editList(kReminders, [&](QCborArray &list) { list.append(entry); });
    _save();
    _bump(Counter::follows);
}

void UserStore::removeReminder(qint64 notificationId)
{
    _editList(kReminders, [&](QCborArray &list) {
        QCborArray kept;
        for (const QCborValue &entry : list) {
            const QCborValue id = entry.toMap().value(k("id"));
            // Negated as a whole, so entries that are no map or have no integer id are kept, and
            // only an exact match is dropped.
            if (!(entry.isMap() && id.isInteger() && id.toInteger() == notificationId))
                kept.append(entry);
        }
        list = kept;
    });
    _save();
    _bump(Counter::follows);
}

} // namespace zelvo
