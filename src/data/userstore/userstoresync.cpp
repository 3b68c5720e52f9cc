// The user-data sync queue: pending records, acknowledgement, re-queueing
// and the merge of other devices' changes.

#include "core/log.h"
#include "data/userstore/userstore.h"
#include "data/userstore/userstorekeys.h"

#include <QHash>
#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

namespace zelvo {

using namespace userkeys;

namespace {

// Why a remote element cannot be read, or none when it can: "k" must be
// text and "t" an integer where present.
std::optional<QString> malformed(const QCborMap &element)
{
    const QCborValue key = element.value(k("k"));
    const QCborValue time = element.value(k("t"));
    if (!(key.isString() || key.isUndefined() || key.isNull()))
        return QStringLiteral("\"k\" is not text");
    if (!(time.isInteger() || time.isUndefined() || time.isNull()))
        return QStringLiteral("\"t\" is not an integer");
    return std::nullopt;
}

// Treats a missing or non-integer time as 0, which is older than any real stamp.
qint64 integerOr0(const QCborValue &v) { return v.isInteger() ? v.toInteger() : 0; }

// " Work " and "work" fold to the same text, so folders made separately on two devices can meet in
// _unionFolders. A name that is not text becomes empty.
QString folded(const QCborValue &name)
{
    return name.isString() ? name.toString().trimmed().toLower() : QString();
}

// Entries by time, newest first (equal times in their order), at most the
// recent list's limit of them.
QList<QCborValue> newestFirst(QList<QCborValue> entries)
{
    // The sort has to be stable: entries with equal times would otherwise change places from one
    // merge to the next.
    std::stable_sort(entries.begin(), entries.end(), [](const QCborValue &a, const QCborValue &b) {
        return timeOf(a) > timeOf(b);
    });
    if (entries.size() > kMaxRecent)
        entries.resize(kMaxRecent);
    return entries;
}

// The recent list while remote elements merge: taken out once and found by
// key, where a search of the list for each element made an answer cost the
// square of its size. Past twice its limit the oldest go at once: an
// answer adds no more than the list keeps.
class RecentEdit {
public:
    // Loading goes through _add and not append, so a list that was merely taken out does not count
    // as changed and is not trimmed yet.
    explicit RecentEdit(const QCborArray &list)
    {
        _entries.reserve(list.size());
        for (const QCborValue &entry : list)
            _add(entry);
    }

    // The first entry of the key, as a search of the list finds it; null
    // when there is none.
    const QCborValue *find(const QString &key) const
    {
        // The pointer leads into _entries and is good until the next append or remove.
        const auto at = _at.constFind(key);
        return at == _at.cend() ? nullptr : &*_entries.at(*at);
    }
    void remove(const QString &key)
    {
        const auto at = _at.constFind(key);
        if (at == _at.cend())
            return;
        // The slot is emptied, not erased, because erasing would shift the entries behind it and
        // make their positions in _at wrong.
        _entries[*at].reset();
        _at.erase(at);
        --_live;
        _changed = true;
    }
    void append(const QCborValue &entry)
    {
        _add(entry);
        _changed = true;
        // For a limit of L, the cut happens when more than 2L entries are live and leaves L, so at
        // least L + 1 appends pass before the next sort. Refilling from nothing also gets rid of
        // the emptied slots and gives _at new positions.
        if (_live > 2 * kMaxRecent) {
            const QList<QCborValue> kept = newestFirst(_liveEntries());
            _entries.clear();
            _at.clear();
            _live = 0;
            for (const QCborValue &e : kept)
                _add(e);
        }
    }
    bool changed() const { return _changed; }
    // Returns the live entries in slot order, where appended ones stand at the end whatever their
    // time; applyRemoteSlice sorts the list afterwards.
    QCborArray take()
    {
        QCborArray list;
        for (const QCborValue &entry : _liveEntries())
            list.append(entry);
        return list;
    }

private:
    void _add(const QCborValue &entry)
    {
        const QCborValue key = entry.toMap().value(QLatin1StringView("k"));
        // The first entry of a key wins the index, and the position is taken before the append,
        // when it equals the new entry's slot. Entries that are not maps or lack a text key are
        // kept in the list but cannot be found.
        if (entry.isMap() && key.isString() && !_at.contains(key.toString()))
            _at.insert(key.toString(), _entries.size());
        _entries.append(entry);
        ++_live;
    }
    QList<QCborValue> _liveEntries() const
    {
        QList<QCborValue> live;
        live.reserve(_live);
        for (const std::optional<QCborValue> &entry : _entries) {
            if (entry)
                live.append(*entry);
        }
        return live;
    }

    // Slots in list order; an empty one marks a removed entry.
    QList<std::optional<QCborValue>> _entries;
    // Maps a key to its slot in _entries, so it must be rebuilt whenever slots move.
    QHash<QString, qsizetype> _at;
    // Counts the filled slots. The size of _entries would include the emptied ones and trigger the
    // cut too early.
    qsizetype _live = 0;
    bool _changed = false;
};

} // namespace

std::optional<QString> UserStore::syncAccount() const
{
    const QCborValue v = _file.data().value(kSyncAcc);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// 0 when nothing has been synced yet or the stored value is not an integer.
qint64 UserStore::syncCursor() const
{
    const QCborValue v = _file.data().value(kSyncCursor);
    return v.isInteger() ? v.toInteger() : 0;
}

std::optional<QString> UserStore::syncEpoch() const
{
    const QCborValue v = _file.data().value(kSyncEpoch);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QDateTime> UserStore::syncedAt() const
{
    const QCborValue v = _file.data().value(kSyncAt);
    if (!v.isInteger())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(v.toInteger());
}

// A negative limit means no limit. Records are read from the front in queue order, which the quick
// path of _acknowledge depends on. Skipped records do not use up the limit.
QCborArray UserStore::syncPending(qsizetype limit) const
{
    const QCborMap merging = _map(kListMerge);
    const QCborMap queue = _map(kSyncQ);
    QCborArray pending;
    for (auto it = queue.cbegin(); it != queue.cend() && (limit < 0 || pending.size() < limit); ++it) {
        if (!it.value().isMap())
            continue;
        const QString key = it.key().toString();
        // A list waiting for its first-sync merge must not overwrite the
        // server's list.
        if (key.startsWith(QLatin1String("list:")) && merging.contains(key.mid(5)))
            continue;
        const QCborMap r = it.value().toMap();
        QCborMap element;
        element.insert(k("k"), key);
        element.insert(k("v"), r.contains(k("v")) ? r.value(k("v")) : kNull);
        element.insert(k("t"), r.value(k("t")));
        pending.append(element);
    }
    return pending;
}

// Serves both the sync and the rating queue. The caller saves afterwards, so further changes can
// go into the same write.
void UserStore::_acknowledge(const QString &queueKey, const QCborArray &sent)
{
    // A batch is taken from the front of the queue in the queue's order, so
    // its records usually lie at the front as one run: one walk finds them
    // and dropping the front moves nothing. Indexing the whole queue for each
    // request was most of a large first sync's own work.
    const bool held = _file.data().contains(queueKey);
    // The queue is out of the file's map from here on, so each way out has to put it back. It is
    // put back only if it was there before, so that no empty queue appears.
    QCborMap front = _take(queueKey).toMap();
    qsizetype run = 0;
    auto it = front.cbegin();
    for (const QCborValue &element : sent) {
        const QCborMap e = element.toMap();
        // Key and time must both match. The first difference ends the run, since the records
        // behind it may no longer line up.
        if (it == front.cend() || it.key().toString() != e.value(k("k")).toString()
            || !it.value().isMap() || it.value().toMap().value(k("t")) != e.value(k("t")))
            break;
        ++it;
        ++run;
    }
    // With A, B, C, D queued and A, B sent, the run is 2 and C, D remain. An empty batch gives a
    // run of 0 and puts the queue back unchanged.
    if (run == sent.size()) {
        for (qsizetype i = 0; i < run; ++i)
            front.erase(front.begin());
        if (held)
            _file.data().insert(queueKey, front);
        return;
    }
    // Nothing has been erased yet when the run falls short, so the whole queue returns and is
    // searched by key below. If A, B, C were sent and B has changed since, A and C go and B waits.
    if (held)
        _file.data().insert(queueKey, front);

    CborMapEdit queue = _takeForEdit(queueKey);
    for (const QCborValue &element : sent) {
        const QCborMap e = element.toMap();
        const QString key = e.value(k("k")).toString();
        const QCborValue queued = queue.value(key);
        // A record changed after the batch was taken carries another time
        // and waits for the next request.
        if (queued.isMap() && queued.toMap().value(k("t")) == e.value(k("t")))
            queue.remove(key);
    }
    _putBack(queueKey, queue);
}

void UserStore::syncAcknowledge(const QCborArray &sent)
{
    _acknowledge(kSyncQ, sent);
    _save();
}

// Queues everything stored here, either because the server lost its data or, without the flag, for
// a first sync. Entries keep their own times, so old data does not outrank newer changes made
// elsewhere; an entry without a time gets the present one.
void UserStore::syncQueueAll(bool afterServerReset)
{
    const qint64 now = _now();
    auto timeOr = [now](const QCborValue &entry) {
        const QCborValue t = entry.toMap().value(QLatin1StringView("t"));
        return t.isInteger() ? t.toInteger() : now;
    };
    CborMapEdit queue = _takeForEdit(kSyncQ);
    auto enqueue = [&queue](const QString &changeKey, const QCborValue &value, qint64 time) {
        queue.insert(changeKey, _record(value, time));
    };
    if (afterServerReset) {
        // The server lost them: it must learn the clears again.
        const QCborMap clears = _map(kClearT);
        for (auto it = clears.cbegin(); it != clears.cend(); ++it) {
            // The record has no value, so a receiver falls back on the element's time as the
            // moment of the clear.
            if (it.value().isInteger())
                enqueue(QStringLiteral("clear:") + it.key().toString(), kNull, it.value().toInteger());
        }
    } else {
        // Marks both lists as waiting: syncPending holds them back until _mergeFirstList has
        // united them with the server's or syncSettleLists gives up waiting.
        _editMap(kListMerge, [](QCborMap &merge) {
            merge.insert(kFav, true);
            merge.insert(kFolders, true);
        });
    }
    auto queueEntries = [&](const QString &from, const QString &prefix) {
        const QCborMap entries = _map(from);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (it.value().isMap())
                enqueue(prefix + it.key().toString(), it.value(), timeOr(it.value()));
        }
    };
    queueEntries(kProg, QStringLiteral("prog:"));
    queueEntries(kSeriesPtr, QStringLiteral("ptr:"));
    // A recent entry carries its own key, unlike the map entries above, so one without a text key
    // cannot be queued.
    for (const QCborValue &entry : _list(kRecent)) {
        const QCborValue key = entry.toMap().value(k("k"));
        if (entry.isMap() && key.isString())
            enqueue(QStringLiteral("rec:") + key.toString(), entry, timeOr(entry));
    }
    const QCborMap listTimes = _map(kListT);
    for (const QString &list : {kFav, kFolders}) {
        const QCborArray items = _list(list);
        const QCborValue t = listTimes.value(list);
        // An empty list is not queued here, as it would have nothing to add to the server's.
        if (!items.isEmpty())
            enqueue(QStringLiteral("list:") + list, items, t.isInteger() ? t.toInteger() : now);
    }
    const QCborMap follows = _map(kFollowSeries);
    for (auto it = follows.cbegin(); it != follows.cend(); ++it) {
        if (!it.value().isMap())
            continue;
        // Only the two counters are sent. The name stays behind, and the receiving side keeps its
        // own.
        const QCborMap follow = it.value().toMap();
        QCborMap value;
        value.insert(k("c"), follow.value(k("c")));
        value.insert(k("m"), follow.value(k("m")));
        enqueue(QStringLiteral("fol:") + it.key().toString(), value, timeOr(follow));
    }
    const QCborMap qualities = _map(kQuality);
    // A quality is stored as a bare label with no room for a time, so its time lives in a second
    // map under the same key.
    const QCborMap qualityTimes = _map(kQualityT);
    for (auto it = qualities.cbegin(); it != qualities.cend(); ++it) {
        const QCborValue t = qualityTimes.value(it.key());
        QCborMap value;
        value.insert(k("l"), it.value().toString());
        enqueue(QStringLiteral("q:") + it.key().toString(), value, t.isInteger() ? t.toInteger() : now);
    }
    _putBack(kSyncQ, queue);
    _save();
}

// Names the records a "clear:all" covers. Lists, follows and qualities are not among them and
// survive it.
bool UserStore::_clearable(const QString &changeKey)
{
    return changeKey.startsWith(QLatin1String("prog:")) || changeKey.startsWith(QLatin1String("ptr:"))
        || changeKey.startsWith(QLatin1String("rec:"));
}

// The time below which a remote record counts as cleared. With "all" at 500 and "rec" at 800,
// recent entries need at least 800 and progress at least 500. With no clear known it is 0.
qint64 UserStore::_clearFloor(const QString &changeKey) const
{
    const QCborMap clears = _map(kClearT);
    auto clearAt = [&clears](const char *kind) {
        const QCborValue t = clears.value(k(kind));
        return t.isInteger() ? t.toInteger() : 0;
    };
    if (changeKey.startsWith(QLatin1String("rec:")))
        return std::max({clearAt("all"), clearAt("rec"), qint64(0)});
    return clearAt("all");
}

// Sets history to true when something was removed and never back to false, so the caller can pass
// the same flag through a whole batch.
void UserStore::_applyClear(const QString &kind, qint64 at, bool queued, bool &history)
{
    const bool all = kind == QLatin1String("all");
    _editMap(kClearT, [&](QCborMap &clears) {
        const QCborValue before = clears.value(kind);
        const qint64 old = before.isInteger() ? before.toInteger() : 0;
        // While this device's own clear is still queued, the later time holds; otherwise the given
        // time is taken even if it is earlier. With 900 stored and 700 arriving, that gives 900 or
        // 700.
        clears.insert(kind, queued ? std::max(old, at) : at);
    });
    // Only what is older than the clear goes; entries stamped at it stay.
    bool removed = _dropQueued([&](const QString &key, const QCborValue &r) {
        const bool covered = all ? _clearable(key) : key.startsWith(QLatin1String("rec:"));
        return covered && timeOf(r) < at;
    });
    // Both kinds of clear empty the recent list; progress and the series pointers go with "all"
    // alone.
    _editList(kRecent, [&](QCborArray &list) {
        QCborArray kept;
        for (const QCborValue &entry : list) {
            if (timeOf(entry) >= at)
                kept.append(entry);
        }
        removed = removed || kept.size() != list.size();
        list = kept;
    });
    if (all) {
        for (const QString &name : {kProg, kSeriesPtr}) {
            _editMap(name, [&](QCborMap &entries) {
                for (auto it = entries.begin(); it != entries.end();) {
                    if (timeOf(it.value()) < at) {
                        it = entries.erase(it);
                        removed = true;
                    } else {
                        ++it;
                    }
                }
            });
        }
    }
    _save();
    history = history || removed;
}

// For a batch that comes in one piece. With several slices, call applyRemoteSlice for each and
// endRemote once at the end, so listeners are told once.
bool UserStore::applyRemote(const QCborArray &elements)
{
    applyRemoteSlice(elements);
    return endRemote();
}

void UserStore::applyRemoteSlice(const QCborArray &elements)
{
    bool history = false, lists = false, follows = false, quality = false, touched = false;
    // The large maps are looked up by a hash while the batch merges; they go
    // back, in the order they were taken, before anything that reads them
    // from the file's map.
    std::deque<std::pair<QString, CborMapEdit>> open;
    auto edit = [&](const QString &name) -> CborMapEdit & {
        for (auto &[taken, map] : open) {
            if (taken == name)
                return map;
        }
        // The container is a deque because adding at its end leaves references to earlier elements
        // valid. The quality branch below depends on this: it holds the times map while opening
        // another one.
        return open.emplace_back(name, _takeForEdit(name)).second;
    };
    std::optional<RecentEdit> recent;
    auto editRecent = [&]() -> RecentEdit & {
        // Taken out at the first recent element, so a batch without any never touches the list.
        if (!recent)
            recent.emplace(_take(kRecent).toArray());
        return *recent;
    };
    auto putBack = [&] {
        // After this, references obtained from edit() or editRecent() are dead; the next use takes
        // the map out again.
        for (auto &[name, map] : open)
            _putBack(name, map);
        open.clear();
        // Looking for a key in a list that does not exist must not create an empty one in the
        // file.
        if (recent && (recent->changed() || _file.data().contains(kRecent)))
            _file.data().insert(kRecent, recent->take());
        recent.reset();
    };
    qsizetype index = -1;
    for (const QCborValue &element : elements) {
        ++index;
        if (!element.isMap())
            continue;
        const QCborMap e = element.toMap();
        // One damaged element must not stop the account's sync for good:
        // it is left out and the rest of the batch merges.
        if (const auto why = malformed(e)) {
            zlog("sync", QStringLiteral("remote element %1 skipped: %2").arg(index).arg(*why),
                 LogLevel::warning);
            continue;
        }
        const QString key = e.value(k("k")).toString();
        const QCborValue v = e.value(k("v"));
        const qint64 t = e.value(k("t")).toInteger();

        // Comes before the comparison with the queue on purpose: a newer local list waiting there
        // would win, and the two lists would never be united.
        if (key == QLatin1String("list:fav") || key == QLatin1String("list:folders")) {
            const QString kind = key.mid(5);
            if (_map(kListMerge).contains(kind)) {
                // The merge changes the sync queue through the file's map, so the queue must be
                // back in it first.
                putBack();
                _mergeFirstList(kind, v, t);
                lists = true;
                continue;
            }
        }
        const QCborValue queued = edit(kSyncQ).value(key);
        if (queued.isMap() && timeOf(queued) >= t)
            continue; // the local change is newer or as new: it wins
        // Keeps a record that was cleared here from coming back by way of a device that had not
        // yet heard of the clear.
        if (_clearable(key) && t < _clearFloor(key))
            continue;

        if (key.startsWith(QLatin1String("prog:")) || key.startsWith(QLatin1String("ptr:"))) {
            const bool prog = key.startsWith(QLatin1String("prog:"));
            const QString id = key.mid(prog ? 5 : 4);
            CborMapEdit &map = edit(prog ? kProg : kSeriesPtr);
            const bool held = map.contains(id);
            // Equal times are skipped as well, so a change of this device's own that comes back
            // does not count as news.
            if (held && timeOf(map.value(id)) >= t)
                continue;
            if (!v.isMap()) {
                map.remove(id);
            } else {
                // Another device's answer cannot fill the file without end.
                if (!held && map.size() >= kMaxRemoteEntries)
                    continue;
                QCborMap entry = v.toMap();
                // The element's time replaces any time inside the value, so later comparisons use
                // the one that was synced.
                entry.insert(k("t"), t);
                map.insert(id, entry);
            }
            history = true;
        } else if (key.startsWith(QLatin1String("rec:"))) {
            const QString id = key.mid(4);
            RecentEdit &entries = editRecent();
            if (const QCborValue *held = entries.find(id); held && timeOf(*held) >= t)
                continue;
            // The old entry goes before the new one is added, as the index keeps the first entry
            // of a key. Without a map as value, it stays removed.
            entries.remove(id);
            if (v.isMap()) {
                QCborMap entry = v.toMap();
                entry.insert(k("k"), id);
                entry.insert(k("t"), t);
                entries.append(entry);
            }
            history = true;
        } else if (key == QLatin1String("list:fav") || key == QLatin1String("list:folders")) {
            const QString kind = key.mid(5);
            // Outside the first sync a list is replaced as a whole by the later one; nothing is
            // united here.
            if (integerOr0(_map(kListT).value(kind)) >= t)
                continue;
            _editMap(kListT, [&](QCborMap &times) { times.insert(kind, t); });
            _file.data().insert(kind, v.isArray() ? v.toArray() : QCborArray());
            lists = true;
        } else if (key.startsWith(QLatin1String("fol:"))) {
            const QString id = key.mid(4);
            CborMapEdit &map = edit(kFollowSeries);
            if (map.contains(id) && timeOf(map.value(id)) >= t)
                continue;
            follows = true;
            if (!v.isMap()) {
                map.remove(id);
                continue;
            }
            const QCborMap remote = v.toMap();
            // Has to be read before the insert below replaces the entry it comes from.
            const QCborValue name = map.value(id).toMap().value(k("n"));
            QCborMap entry;
            // The series' name is this device's; the counters travel.
            entry.insert(k("n"), name.isString() ? name.toString() : QString());
            entry.insert(k("c"), remote.value(k("c")).toInteger());
            entry.insert(k("m"), remote.value(k("m")).toInteger());
            entry.insert(k("t"), t);
            map.insert(id, entry);
        } else if (key.startsWith(QLatin1String("q:"))) {
            const QString channel = key.mid(2);
            CborMapEdit &times = edit(kQualityT);
            if (integerOr0(times.value(channel)) >= t)
                continue;
            // The time is kept even when the label is removed, so an older label arriving later is
            // still refused.
            times.insert(channel, t);
            const QCborValue label = v.toMap().value(k("l"));
            if (v.isMap() && label.isString())
                edit(kQuality).insert(channel, label.toString());
            else
                edit(kQuality).remove(channel);
            quality = true;
        } else if (key == QLatin1String("clear:all") || key == QLatin1String("clear:rec")) {
            const QCborValue at = v.toMap().value(k("at"));
            // The clear works on the queue, the progress and the recent list in the file's map, so
            // all of them must be back before it starts. The test for a queued clear in the call
            // below relies on this too.
            putBack();
            _applyClear(key.mid(6), v.isMap() && at.isInteger() ? at.toInteger() : t,
                        _map(kSyncQ).contains(key), history);
            touched = true;
        }
    }

    // The recent list is edited through the file below and everything may be saved, so nothing can
    // still be taken out at this point.
    putBack();

    if (history) {
        _progChanged();
        // Merged entries were appended in order of arrival; this brings the list back to newest
        // first and within its limit.
        _editList(kRecent, [](QCborArray &list) {
            QCborArray sorted;
            for (const QCborValue &entry : newestFirst(QList<QCborValue>(list.cbegin(), list.cend())))
                sorted.append(entry);
            list = sorted;
        });
    }
    if (history || lists || follows || quality || touched)
        _save();
    // Adds to what earlier slices reported. Listeners hear nothing until endRemote.
    _remote.history = _remote.history || history;
    _remote.lists = _remote.lists || lists;
    _remote.follows = _remote.follows || follows;
    _remote.quality = _remote.quality || quality;
}

bool UserStore::endRemote()
{
    // Reads and resets in one step, before the counters move, so the next batch starts from
    // nothing even if a listener starts one. Quality has no counter here and shows in the return
    // value alone.
    const RemoteChanges changes = std::exchange(_remote, RemoteChanges());
    if (changes.history)
        _bump(Counter::history);
    if (changes.lists)
        _bump(Counter::lists);
    if (changes.follows)
        _bump(Counter::follows);
    return changes.history || changes.lists || changes.follows || changes.quality;
}

void UserStore::_mergeFirstList(const QString &kind, const QCborValue &value, qint64 time)
{
    // Lifting the mark lets syncPending hand out this list again, which the union queued below
    // needs in order to be sent.
    _editMap(kListMerge, [&](QCborMap &merge) { merge.remove(kind); });
    const QCborArray remote = value.isArray() ? value.toArray() : QCborArray();
    const QCborArray local = _list(kind);
    const std::optional<QCborArray> merged =
        kind == kFav ? _unionFav(remote, local) : _unionFolders(remote, local);
    const QString changeKey = QStringLiteral("list:") + kind;
    if (!merged) {
        // Nothing of this device's is missing on the server: take its list.
        _file.data().insert(kind, remote);
        _editMap(kListT, [&](QCborMap &times) { times.insert(kind, time); });
        // The queued local list would otherwise be sent next and overwrite the server's list,
        // which was just accepted.
        _dropQueued([&](const QString &key, const QCborValue &) { return key == changeKey; });
        return;
    }
    const qint64 now = _now();
    // The union must be later than the server's list to replace it. With the server's at 2000 and
    // the clock at 1500, the stamp is 2001.
    const qint64 stamp = time < now ? now : time + 1;
    _file.data().insert(kind, *merged);
    _editMap(kListT, [&](QCborMap &times) { times.insert(kind, stamp); });
    _queue(changeKey, *merged, stamp);
    // Tells syncSettleLists that there is something new to send although no list is waiting any
    // more.
    _listsMerged = true;
}

// Keeps the server's order and appends what only this device has: [a, b] and [b, c] give [a, b,
// c]. None means nothing had to be added, so no list needs to be sent back.
std::optional<QCborArray> UserStore::_unionFav(const QCborArray &remote, const QCborArray &local)
{
    QCborArray result = remote;
    bool added = false;
    for (const QCborValue &key : local) {
        if (!result.contains(key)) {
            result.append(key);
            added = true;
        }
    }
    return added ? std::optional<QCborArray>(result) : std::nullopt;
}

// Unites folders and the items inside them, and gives none when this device adds nothing. Elements
// that are not maps are left out, which alone does not count as a change.
std::optional<QCborArray> UserStore::_unionFolders(const QCborArray &remote, const QCborArray &local)
{
    QList<QCborMap> result;
    for (const QCborValue &folder : remote) {
        if (folder.isMap())
            result.append(folder.toMap());
    }
    bool changed = false;
    for (const QCborValue &value : local) {
        if (!value.isMap())
            continue;
        const QCborMap mine = value.toMap();
        const QCborValue id = mine.value(k("id"));
        const QString name = folded(mine.value(k("n")));
        // The same id or the same folded name is enough. The search also covers folders added
        // earlier in this loop, so two local folders of one name can end up as one.
        auto same = std::find_if(result.begin(), result.end(), [&](const QCborMap &theirs) {
            return theirs.value(k("id")) == id || folded(theirs.value(k("n"))) == name;
        });
        if (same == result.end()) {
            result.append(mine);
            changed = true;
            continue;
        }
        // The server's folder keeps its id, name and item order; missing items of this device are
        // added at its end.
        const QCborValue held = same->value(k("i"));
        QCborArray items = held.isArray() ? held.toArray() : QCborArray();
        bool grew = false;
        for (const QCborValue &item : mine.value(k("i")).toArray()) {
            if (!items.contains(item)) {
                items.append(item);
                grew = true;
            }
        }
        if (grew) {
            same->insert(k("i"), items);
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    QCborArray folders;
    for (const QCborMap &folder : result)
        folders.append(folder);
    return folders;
}

// To be called when the remote changes have been merged. A list still waiting then got no answer
// from the server, so the wait is lifted and the local list may be sent. Returns whether a list is
// now pending, which calls for another round of sending.
bool UserStore::syncSettleLists()
{
    // Worked out before both marks are reset below, as neither can be read afterwards.
    const bool again = _listsMerged || !_map(kListMerge).isEmpty();
    _listsMerged = false;
    if (!_map(kListMerge).isEmpty()) {
        _file.data().insert(kListMerge, QCborMap());
        _save();
    }
    if (!again)
        return false;
    const QCborArray pending = syncPending();
    return std::any_of(pending.cbegin(), pending.cend(), [](const QCborValue &element) {
        return element.toMap().value(k("k")).toString().startsWith(QLatin1String("list:"));
    });
}

// Fields without a value leave the stored ones alone.
void UserStore::setSyncState(const SyncState &state)
{
    QCborMap &data = _file.data();
    if (state.cursor)
        data.insert(kSyncCursor, *state.cursor);
    if (state.account && syncAccount() != state.account) {
        data.insert(kSyncAcc, *state.account);
        // The epoch belongs to the old account. One given in the same call is written further
        // down, after this removal, and so survives it.
        data.remove(kSyncEpoch);
        // A clear the new account's server never learns is no floor there.
        const QCborMap queue = _map(kSyncQ);
        _editMap(kClearT, [&](QCborMap &clears) {
            for (auto it = clears.begin(); it != clears.end();) {
                // A clear that is still queued will reach the new account, so its time stays as a
                // floor; the others would hide that account's older entries for no reason.
                if (queue.contains(QStringLiteral("clear:") + it.key().toString()))
                    ++it;
                else
                    it = clears.erase(it);
            }
        });
    }
    if (state.epoch)
        data.insert(kSyncEpoch, *state.epoch);
    if (state.syncedAt)
        data.insert(kSyncAt, state.syncedAt->toMSecsSinceEpoch());
    // Shares its key with setRateState, so whichever sync ran last leaves the clock offset for
    // both.
    if (serverClockKnown)
        data.insert(kClockOff, serverClockOffset);
    _save();
}

} // namespace zelvo
