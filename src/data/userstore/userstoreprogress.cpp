// Progress, watched marks and the series built on them.

#include "data/userstore/userstore.h"
#include "data/userstore/userstorekeys.h"

#include <QTimer>
#include <algorithm>

namespace zelvo {

using namespace userkeys;

namespace {

// An episode with id 7 is stored in the progress map as "ep:7" and queued for sync as "prog:ep:7";
// both prefixes must stay as they are for stored entries and queued records to be found again.
const QString kEpPrefix = QStringLiteral("ep:");
const QString kProgPrefix = QStringLiteral("prog:");
// Works together with kMaxKnownEpisodeIds: rememberSeriesEpisodes drops lists until both the
// number of series and the total of their ids fit.
constexpr qsizetype kMaxKnownSeries = 200;

// Asked before an entry takes part in the series totals or the watched list, so one with a missing
// or non-integer position, duration or time is passed over there.
bool integers(const QCborMap &entry)
{
    return entry.value(k("p")).isInteger() && entry.value(k("d")).isInteger()
        && entry.value(k("t")).isInteger();
}

} // namespace

// None when the key is absent or its value is not a map. The field types are not checked here,
// unlike in the loops that use integers().
std::optional<Progress> UserStore::progress(const QString &itemKey) const
{
    const QCborValue entry = _map(kProg).value(itemKey);
    if (!entry.isMap())
        return std::nullopt;
    return Progress::fromJson(entry.toMap());
}

bool UserStore::isWatched(const QString &itemKey) const
{
    return isWatchedProgress(progress(itemKey));
}

// A series counts from its first watched episode on, while isSeriesWatched asks for all the known
// ones.
bool UserStore::hasWatched(const QString &itemKey) const
{
    if (itemKey.startsWith(QLatin1String("series:")))
        return watchedEpisodeCount(itemKey) > 0;
    return isWatched(itemKey);
}

// Builds the entry without storing it. It reads the entry being replaced, for the stamp and for
// the earlier watched time, so it has to run before _saveProgressEntry writes the new one.
QCborMap UserStore::_progEntry(const QString &itemKey, qint64 positionMs, qint64 durationMs) const
{
    // Two saves within one millisecond must differ: the queue acknowledges a
    // record by its stamp, and the other devices keep the newer stamp.
    const qint64 t = _stampFor(itemKey);
    QCborMap entry;
    entry.insert(k("p"), positionMs);
    entry.insert(k("d"), durationMs);
    entry.insert(k("t"), t);
    // The earlier watched time is left out on purpose here: finished() is asked about the new
    // values, and the old mark is looked up separately below.
    const Progress fresh{positionMs, durationMs, t, std::nullopt};
    std::optional<qint64> watched;
    if (fresh.finished()) {
        watched = t;
    } else if (const auto before = progress(itemKey)) {
        // A finished title stays watched while it is started again.
        watched = before->lastWatched();
    }
    // The field is left out altogether, not written as null, while the title has never been
    // finished.
    if (watched)
        entry.insert(k("w"), *watched);
    return entry;
}

// Stores the entry and queues it under the same stamp, which is what _acknowledge later compares
// to see whether the record is still the one that was sent.
void UserStore::_saveProgressEntry(const QString &itemKey, QCborMap entry)
{
    // Must be read before the edit below; afterwards the old state is gone and a flip could no
    // longer be noticed.
    const bool wasWatched = isWatched(itemKey);
    const qint64 t = entry.value(k("t")).toInteger();
    _editMap(kProg, [&](QCborMap &prog) { prog.insert(itemKey, entry); });
    _dirty(kProgPrefix + itemKey, entry, t);
    _progChanged();
    _save();
    // A save that moves just the position leaves the counter alone, so regular saves during
    // playback do not make listeners reload. The timer is bound to this store and does not fire
    // once the store is destroyed.
    if (isWatched(itemKey) != wasWatched) {
        // Players save while they work; listeners hear of it afterwards.
        QTimer::singleShot(0, this, [this] { _bump(Counter::history); });
    }
}

void UserStore::saveProgress(const QString &itemKey, qint64 positionMs, qint64 durationMs)
{
    _saveProgressEntry(itemKey, _progEntry(itemKey, positionMs, durationMs));
}

// The same as saveProgress plus the series key in "s". _seriesWatched groups episodes by that
// field and passes over entries without it.
void UserStore::saveEpisodeProgress(const QString &seriesKey, const QString &episodeId,
                                    qint64 positionMs, qint64 durationMs)
{
    const QString key = kEpPrefix + episodeId;
    QCborMap entry = _progEntry(key, positionMs, durationMs);
    entry.insert(k("s"), seriesKey);
    _saveProgressEntry(key, entry);
}

// With the clock at 1000, an old entry at 900 gives 1000, one at 1000 gives 1001 and one at 5000
// gives 5001.
qint64 UserStore::_stampFor(const QString &itemKey) const
{
    const qint64 now = _now();
    const qint64 old = timeOf(_map(kProg).value(itemKey));
    // Later than the entry it replaces, also when that lies ahead of this
    // device's clock.
    return old < now ? now : old + 1;
}

// Edits the map and the queue but neither saves nor notifies, so a caller can mark many items and
// then call _marked() once. False means the item was watched already and nothing was touched. That
// test reads the map itself and not the series cache, so it sees what the same batch has just
// marked.
bool UserStore::_markWatched(const QString &itemKey, std::optional<QString> seriesKey,
                             qint64 durationMs)
{
    if (isWatched(itemKey))
        return false;
    const QCborMap stored = _map(kProg).value(itemKey).toMap();
    const QCborValue storedDuration = stored.value(k("d"));
    // A stored duration of at least 1 wins, then the caller's, then 1. With 0 stored and 5400000
    // passed in, the entry gets 5400000; with neither known it becomes position 1 of 1, so
    // position and duration are equal and never zero.
    qint64 d = 1;
    if (storedDuration.isInteger() && storedDuration.toInteger() >= 1)
        d = storedDuration.toInteger();
    else if (durationMs > 0)
        d = durationMs;
    // The entry is rebuilt from nothing, so without this an episode marked by its key alone would
    // lose its series and drop out of the series count.
    if (!seriesKey && stored.value(k("s")).isString())
        seriesKey = stored.value(k("s")).toString();
    const qint64 stamp = _stampFor(itemKey);
    QCborMap entry;
    entry.insert(k("p"), d);
    entry.insert(k("d"), d);
    entry.insert(k("t"), stamp);
    entry.insert(k("w"), stamp);
    if (seriesKey)
        entry.insert(k("s"), *seriesKey);
    _editMap(kProg, [&](QCborMap &prog) { prog.insert(itemKey, entry); });
    _dirty(kProgPrefix + itemKey, entry, stamp);
    return true;
}

// Closes a batch of marks or removals with one write and one notification. The counter moves last,
// so whoever reacts to it finds the change already saved.
void UserStore::_marked()
{
    _progChanged();
    _save();
    _bump(Counter::history);
}

bool UserStore::markWatched(const QString &itemKey, qint64 durationMs)
{
    const bool changed = _markWatched(itemKey, std::nullopt, durationMs);
    if (changed)
        _marked();
    return changed;
}

// Returns how many items became watched, not how many were passed in; a batch with nothing new
// causes no save. Durations and series come from the stored entries where there are any.
int UserStore::markItemsWatched(const QStringList &itemKeys)
{
    int changed = 0;
    for (const QString &key : itemKeys)
        changed += _markWatched(key, std::nullopt, 0) ? 1 : 0;
    if (changed > 0)
        _marked();
    return changed;
}

// Of three episodes with one already watched, two are written and 2 is returned. The one already
// watched keeps its entry as it is, its series key included.
int UserStore::markEpisodesWatched(const QString &seriesKey,
                                   const QList<QPair<QString, qint64>> &episodesAndDurations)
{
    int changed = 0;
    for (const auto &[episodeId, durationMs] : episodesAndDurations)
        changed += _markWatched(kEpPrefix + episodeId, seriesKey, durationMs) ? 1 : 0;
    if (changed > 0)
        _marked();
    return changed;
}

// Takes out the whole entry, so the resume position goes along with the watched mark. Keys without
// an entry are not counted and leave nothing in the queue.
int UserStore::markUnwatched(const QStringList &itemKeys)
{
    int removed = 0;
    QSet<QString> seen;
    for (const QString &key : itemKeys) {
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (!_map(kProg).contains(key))
            continue;
        // Taken while the entry still exists, because the removal must carry a later time than the
        // entry it deletes.
        const qint64 stamp = _stampFor(key);
        _editMap(kProg, [&](QCborMap &prog) { prog.remove(key); });
        // The null value is how a removal travels: applyRemoteSlice deletes the entry when the
        // value is not a map.
        _dirty(kProgPrefix + key, kNull, stamp);
        ++removed;
    }
    if (removed > 0)
        _marked();
    return removed;
}

// Collects from two sides: the ids the caller knows, whose entries may carry no series key, and
// the stored entries that name this series, which the caller may not have listed. An episode found
// both ways is handled once by markUnwatched.
int UserStore::markSeriesUnwatched(const QString &seriesKey, const QStringList &episodeIds)
{
    QStringList keys;
    for (const QString &id : episodeIds)
        keys.append(kEpPrefix + id);
    const QCborMap prog = _map(kProg);
    for (auto it = prog.cbegin(); it != prog.cend(); ++it) {
        const QString key = it.key().toString();
        if (key.startsWith(kEpPrefix) && it.value().isMap()
            && it.value().toMap().value(k("s")) == QCborValue(seriesKey))
            keys.append(key);
    }
    return markUnwatched(keys);
}

// ---- series ---------------------------------------------------------------------

const QHash<QString, UserStore::SeriesWatched> &UserStore::_seriesWatched() const
{
    // The reference leads into the cache, so callers must not hold it across a change of progress.
    if (_seriesWatchedCache)
        return *_seriesWatchedCache;
    QHash<QString, SeriesWatched> map;
    const QCborMap prog = _map(kProg);
    for (auto it = prog.cbegin(); it != prog.cend(); ++it) {
        const QString key = it.key().toString();
        if (!key.startsWith(kEpPrefix) || !it.value().isMap())
            continue;
        const QCborMap entry = it.value().toMap();
        const QCborValue series = entry.value(k("s"));
        if (!series.isString() || !integers(entry))
            continue;
        const std::optional<qint64> at = Progress::fromJson(entry).watchedAt();
        if (!at)
            continue;
        // The map creates the series here, after the checks above, so a series is present exactly
        // when it has at least one watched episode.
        SeriesWatched &watched = map[series.toString()];
        watched.episodes.insert(key.mid(kEpPrefix.size()));
        // The first episode sets the time outright, so the field's initial value does not matter.
        // Times of 300, 500 and 400 leave 300, 500 and 500 in turn.
        watched.latest = watched.episodes.size() == 1 ? *at : std::max(watched.latest, *at);
    }
    _seriesWatchedCache = std::move(map);
    return *_seriesWatchedCache;
}

int UserStore::watchedEpisodeCount(const QString &seriesKey) const
{
    const auto &map = _seriesWatched();
    const auto it = map.constFind(seriesKey);
    return it == map.cend() ? 0 : int(it->episodes.size());
}

// Gives watched and known, counting just the ids on the remembered list. With ten known, eight of
// them watched and one more watched that is not on the list, the result is 8 of 10. There is no
// result while the list is unknown or empty.
std::optional<std::pair<int, int>> UserStore::seriesWatchCount(const QString &seriesKey) const
{
    bool ok = false;
    // Everything after the first colon is parsed, so "series:42" looks up 42; text that is no
    // number looks up -1.
    const qint64 parsed = seriesKey.section(QLatin1Char(':'), 1).toLongLong(&ok);
    const std::optional<QStringList> known = knownEpisodes(ok ? parsed : -1);
    if (!known || known->isEmpty())
        return std::nullopt;
    const auto &map = _seriesWatched();
    const auto it = map.constFind(seriesKey);
    int watched = 0;
    if (it != map.cend()) {
        for (const QString &id : *known)
            watched += it->episodes.contains(id) ? 1 : 0;
    }
    return std::pair<int, int>(watched, int(known->size()));
}

// Relies on seriesWatchCount giving no result for an empty list; a count of 0 of 0 would otherwise
// pass as watched.
bool UserStore::isSeriesWatched(const QString &seriesKey) const
{
    const auto count = seriesWatchCount(seriesKey);
    return count && count->first == count->second;
}

// None means no list was ever kept for the series, which is different from a kept list without
// ids. Elements that are not text are left out.
std::optional<QStringList> UserStore::knownEpisodes(qint64 seriesId) const
{
    const QCborValue list = _map(kSeriesEps).value(QString::number(seriesId));
    if (!list.isArray())
        return std::nullopt;
    QStringList ids;
    for (const QCborValue &id : list.toArray()) {
        if (id.isString())
            ids.append(id.toString());
    }
    return ids;
}

void UserStore::rememberSeriesEpisodes(qint64 seriesId, const QStringList &episodeIds)
{
    const QString id = QString::number(seriesId);
    auto seriesKey = [](const QString &seriesId) { return QStringLiteral("series:") + seriesId; };
    // A list too long to keep also removes the shorter one kept before, since that would go on
    // giving a wrong total. Listeners hear of it when the series has watched episodes, whose count
    // has just lost its base.
    if (episodeIds.size() > kMaxSeriesEpisodeIds) {
        if (!_map(kSeriesEps).contains(id))
            return;
        _editMap(kSeriesEps, [&](QCborMap &eps) { eps.remove(id); });
        _save();
        if (watchedEpisodeCount(seriesKey(id)) > 0)
            _bump(Counter::history);
        return;
    }
    const QCborMap before = _map(kSeriesEps);
    const QCborArray fresh = QCborArray::fromStringList(episodeIds);
    const bool same = before.value(id) == QCborValue(fresh);
    // The map keeps insertion order, so its last entry is the most recently remembered series. The
    // check for an empty map has to come first: there is no last entry to step back to.
    const bool newest = !before.isEmpty() && (before.cend() - 1).key() == QCborValue(id);
    if (same && newest)
        return;
    _editMap(kSeriesEps, [&](QCborMap &eps) {
        // Inserting over an existing key would keep its old place, so it is removed first to move
        // it to the end.
        eps.remove(id);
        eps.insert(id, fresh); // now the newest
        qsizetype ids = 0;
        for (auto it = eps.cbegin(); it != eps.cend(); ++it)
            ids += it.value().isArray() ? it.value().toArray().size() : 0;
        if (eps.size() <= kMaxKnownSeries && ids <= kMaxKnownEpisodeIds)
            return;
        // Series without a watched episode go first, oldest first.
        QStringList order;
        QStringList watchedOnes;
        for (auto it = eps.cbegin(); it != eps.cend(); ++it) {
            const QString other = it.key().toString();
            if (other == id)
                continue;
            (watchedEpisodeCount(seriesKey(other)) == 0 ? order : watchedOnes).append(other);
        }
        order += watchedOnes;
        // Stops as soon as both limits hold: with 201 series and few enough ids, one goes. The
        // series just remembered is not in the order and so cannot be dropped, whatever its size.
        for (qsizetype i = 0; i < order.size() && (eps.size() > kMaxKnownSeries || ids > kMaxKnownEpisodeIds); ++i) {
            const QCborValue dropped = eps.value(order.at(i));
            ids -= dropped.isArray() ? dropped.toArray().size() : 0;
            eps.remove(order.at(i));
        }
    });
    _save();
    // A mere move to the end is saved but not announced, as no count changes.
    if (!same && watchedEpisodeCount(seriesKey(id)) > 0)
        _bump(Counter::history);
}

// Episodes do not appear themselves; they are folded into one row per series that carries the time
// of the latest watched one. Everything else is listed under its own key.
QList<QPair<QString, qint64>> UserStore::watchedItems() const
{
    QHash<QString, qint64> times;
    const QCborMap prog = _map(kProg);
    for (auto it = prog.cbegin(); it != prog.cend(); ++it) {
        const QString key = it.key().toString();
        if (key.startsWith(kEpPrefix) || !it.value().isMap())
            continue;
        const QCborMap entry = it.value().toMap();
        if (!integers(entry))
            continue;
        if (const auto at = Progress::fromJson(entry).watchedAt())
            times.insert(key, *at);
    }
    const auto &series = _seriesWatched();
    for (auto it = series.cbegin(); it != series.cend(); ++it)
        times.insert(it.key(), it->latest);
    QList<QPair<QString, qint64>> items;
    items.reserve(times.size());
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        items.append({it.key(), it.value()});
    // A hash has no dependable order, so equal times fall back to the key to keep the list the
    // same from call to call.
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
    return items;
}

} // namespace zelvo
