// Own star ratings and their queue for the rating service.

#include "core/log.h"
#include "data/userstore/userstore.h"
#include "data/userstore/userstorekeys.h"

namespace zelvo {

using namespace userkeys;

namespace {

// Stands in the place of an item key in a remote batch and clears ratings up to its time instead
// of setting one.
const QString kWipeAll = QStringLiteral("wipe:all");

// Whatever is not an integer from 1 to 5 counts as no rating, so 0, 6 and null all read as
// cleared.
std::optional<int> validStars(const QCborValue &v)
{
    if (v.isInteger() && v.toInteger() >= 1 && v.toInteger() <= 5)
        return int(v.toInteger());
    return std::nullopt;
}

// The first count UTF-16 units, without splitting a surrogate pair.
QString cut(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    // With a count of 16, if the sixteenth unit opens a surrogate pair, 15 units are kept and the
    // whole character is dropped.
    qsizetype n = count;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// The IMDb id, title and year, where present.
void copyExtras(const QCborMap &from, QCborMap &to)
{
    for (const char *field : {"i", "n", "y"}) {
        if (from.contains(k(field)))
            to.insert(k(field), from.value(k(field)));
    }
}

} // namespace

// None keeps a missing value apart from a stored 0; callers choose their own fallback, such as 0
// for a cursor or -1 for a wipe time.
std::optional<qint64> UserStore::_integer(const QString &key) const
{
    const QCborValue v = _file.data().value(key);
    return v.isInteger() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
}

qint64 UserStore::_rateTime(qint64 previous) const
{
    // Later than the entry it replaces and than any wipe known here.
    qint64 t = _now();
    // One pass is enough because t can only grow. With the clock at 1000, a previous entry at 1000
    // and a wipe at 1200, t goes to 1001 and then to 1201.
    for (const qint64 other : {previous, _integer(kRateWipe).value_or(0), _integer(kRateWipeT).value_or(0)}) {
        if (other >= t)
            t = other + 1;
    }
    return t;
}

// The end of a change made on this device. applyRemoteRatings and resetRatings save and move the
// counter themselves without the callback, so onRatingChange stands for local edits and does not
// fire for merged ones.
void UserStore::_ratingChanged()
{
    _save();
    _bump(Counter::ratings);
    if (onRatingChange)
        onRatingChange();
}

// The title check applies when both the caller and the entry have a non-empty id; if either lacks
// one, the key alone decides.
std::optional<int> UserStore::myRating(const QString &itemKey, const std::optional<QString> &imdbId) const
{
    const QCborMap entry = _map(kRate).value(itemKey).toMap();
    const std::optional<int> stars = validStars(entry.value(k("s")));
    if (!stars)
        return std::nullopt;
    // A rating stored for another title under the same key does not count.
    const QCborValue stored = entry.value(k("i"));
    if (imdbId && !imdbId->isEmpty() && stored.isString() && !stored.toString().isEmpty()
        && stored.toString() != *imdbId)
        return std::nullopt;
    return stars;
}

// No stars, or a number outside 1 to 5, clears the rating. The entry then stays with nothing but
// its time, which the next _rateTime call has to exceed.
void UserStore::setMyRating(const QString &itemKey, std::optional<int> stars,
                            const std::optional<QString> &imdbId, const std::optional<QString> &title,
                            std::optional<int> year)
{
    if (stars && (*stars < 1 || *stars > 5))
        stars.reset();
    // Must come before the edits, as it reads the time of the entry that is about to be replaced.
    const qint64 t = _rateTime(timeOf(_map(kRate).value(itemKey)));
    QCborMap extras;
    if (stars) {
        if (imdbId && !imdbId->isEmpty())
            extras.insert(k("i"), cut(*imdbId, 16));
        if (title && !title->isEmpty())
            extras.insert(k("n"), cut(*title, 120));
        if (year)
            extras.insert(k("y"), *year);
    }
    QCborMap entry;
    QCborMap change;
    if (stars)
        entry.insert(k("s"), *stars);
    // The queued change says null outright when a rating is cleared, whereas the stored entry
    // simply has no "s". Both carry the same time, which rateQueueAll uses to see that a change is
    // already queued.
    change.insert(k("s"), stars ? QCborValue(*stars) : kNull);
    entry.insert(k("t"), t);
    change.insert(k("t"), t);
    copyExtras(extras, entry);
    copyExtras(extras, change);
    _editMap(kRate, [&](QCborMap &rate) { rate.insert(itemKey, entry); });
    _editMap(kRateQ, [&](QCborMap &queue) { queue.insert(itemKey, change); });
    _ratingChanged();
}

// Empties the ratings and their queue and leaves one wipe time to be sent in their place. It stays
// pending until rateAcknowledge is called with that same time.
void UserStore::clearAllMyRatings()
{
    qint64 t = _now();
    const QCborMap rate = _map(kRate);
    // The wipe has to be later than every rating it covers, including those stamped ahead of this
    // device's clock.
    for (auto it = rate.cbegin(); it != rate.cend(); ++it) {
        if (timeOf(it.value()) >= t)
            t = timeOf(it.value()) + 1;
    }
    // _rateTime adds one to what it must exceed, hence the t - 1. With the clock at 1000 and the
    // newest rating at 1500, t is 1501 and stays 1501; a known wipe at 1600 raises it to 1601.
    t = _rateTime(t - 1);
    QCborMap &data = _file.data();
    data.insert(kRateWipe, t);
    data.insert(kRate, QCborMap());
    data.insert(kRateQ, QCborMap());
    _ratingChanged();
}

// Turns the short stored field names into the ones that are sent. The time goes out unchanged
// because _acknowledge matches it against the queue. A pending wipe is not part of this list;
// rateWipe() gives it.
QCborArray UserStore::ratePending() const
{
    QCborArray pending;
    const QCborMap queue = _map(kRateQ);
    for (auto it = queue.cbegin(); it != queue.cend(); ++it) {
        if (!it.value().isMap())
            continue;
        const QCborMap change = it.value().toMap();
        QCborMap element;
        element.insert(k("k"), it.key());
        element.insert(k("s"), change.contains(k("s")) ? change.value(k("s")) : kNull);
        element.insert(k("t"), change.value(k("t")));
        if (change.contains(k("i")))
            element.insert(k("imdb"), change.value(k("i")));
        if (change.contains(k("n")))
            element.insert(k("title"), change.value(k("n")));
        if (change.contains(k("y")))
            element.insert(k("year"), change.value(k("y")));
        pending.append(element);
    }
    return pending;
}

void UserStore::rateAcknowledge(const QCborArray &sent, std::optional<qint64> wipe)
{
    _acknowledge(kRateQ, sent);
    // If the ratings were cleared again while the request was under way, the stored time differs
    // from the acknowledged one and the newer wipe stays pending.
    if (wipe && _integer(kRateWipe) == wipe)
        _file.data().remove(kRateWipe);
    _save();
}

// Queues the stored ratings again with their own times and does not restamp them, so sending them
// anew does not make them look freshly given.
void UserStore::rateQueueAll()
{
    const QCborMap rate = _map(kRate);
    _editMap(kRateQ, [&](QCborMap &queue) {
        for (auto it = rate.cbegin(); it != rate.cend(); ++it) {
            if (!it.value().isMap())
                continue;
            const QCborMap entry = it.value().toMap();
            // A cleared rating has nothing to send.
            if (!validStars(entry.value(k("s"))))
                continue;
            const QCborValue queued = queue.value(it.key());
            // A queued change of the same age or newer already says as much or more, and replacing
            // it could lose that change.
            if (queued.isMap() && timeOf(queued) >= timeOf(entry))
                continue;
            QCborMap change;
            change.insert(k("s"), entry.value(k("s")));
            change.insert(k("t"), entry.value(k("t")));
            copyExtras(entry, change);
            queue.insert(it.key(), change);
        }
    });
    _save();
}

// Forgets the ratings, the queue, both wipe times and the cursor, but keeps the account and the
// scope. Nothing is queued, so this is a local reset and not a clear to be sent.
void UserStore::resetRatings()
{
    QCborMap &data = _file.data();
    for (const QString &key : {kRate, kRateQ, kRateWipe, kRateWipeT, kRateCursor})
        data.remove(key);
    _save();
    _bump(Counter::ratings);
}

// An argument without a value leaves what is stored untouched, so callers can update one part
// alone.
void UserStore::setRateState(std::optional<qint64> cursor, const std::optional<QString> &account,
                             const std::optional<QString> &scope)
{
    QCborMap &data = _file.data();
    if (cursor)
        data.insert(kRateCursor, *cursor);
    // The remote wipe time belongs to the previous account. Kept, it would hide an earlier wipe of
    // the new one, because applyRemoteRatings takes up just wipes later than the one it knows.
    // Having no stored account counts as a change too.
    if (account && rateAccount() != account) {
        data.insert(kRateAcc, *account);
        data.remove(kRateWipeT);
    }
    if (scope)
        data.insert(kRateScope, *scope);
    if (serverClockKnown)
        data.insert(kClockOff, serverClockOffset);
    _save();
}

std::optional<QString> UserStore::rateScope() const
{
    const QCborValue v = _file.data().value(kRateScope);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QString> UserStore::rateAccount() const
{
    const QCborValue v = _file.data().value(kRateAcc);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

qint64 UserStore::rateCursor() const { return _integer(kRateCursor).value_or(0); }

std::optional<qint64> UserStore::rateWipe() const { return _integer(kRateWipe); }

// Returns whether ratings were changed. The second flag, state, covers what must be saved without
// anyone being told, such as a newer time on the same stars.
bool UserStore::applyRemoteRatings(const QCborArray &elements)
{
    // With no wipe pending this is -1, so an element without a time, which counts as 0, still
    // passes the comparison below.
    const qint64 wipe = _integer(kRateWipe).value_or(-1);
    bool ratings = false, state = false;
    qsizetype index = -1;
    for (const QCborValue &element : elements) {
        ++index;
        if (!element.isMap())
            continue;
        const QCborMap e = element.toMap();
        const QCborValue kv = e.value(k("k"));
        const QCborValue tv = e.value(k("t"));
        // One damaged element must not stop rating sync for good: it is
        // left out and the rest of the batch merges.
        if (!(kv.isString() || kv.isUndefined() || kv.isNull())
            || !(tv.isInteger() || tv.isUndefined() || tv.isNull())) {
            zlog("ratings", QStringLiteral("remote rating %1 skipped: %2").arg(index).arg(
                                kv.isString() || kv.isUndefined() || kv.isNull()
                                    ? QStringLiteral("\"t\" is not an integer")
                                    : QStringLiteral("\"k\" is not text")),
                 LogLevel::warning);
            continue;
        }
        const QString key = kv.toString();
        const qint64 t = tv.isInteger() ? tv.toInteger() : 0;

        if (key == kWipeAll) {
            // The stored wipe time never moves back. With 900 stored, a wipe at 700 changes
            // nothing here, and the loop below goes by 900: an entry at 900 is removed and one at
            // 901 stays.
            if (_integer(kRateWipeT).value_or(-1) < t) {
                _file.data().insert(kRateWipeT, t);
                state = true;
            }
            // Unlike history clears, what is stamped at the wipe goes too.
            const qint64 wipedAt = _integer(kRateWipeT).value_or(-1);
            for (const QString &name : {kRate, kRateQ}) {
                _editMap(name, [&](QCborMap &map) {
                    for (auto it = map.begin(); it != map.end();) {
                        if (timeOf(it.value()) <= wipedAt) {
                            it = map.erase(it);
                            ratings = true;
                        } else {
                            ++it;
                        }
                    }
                });
            }
            continue;
        }
        // Keys of other kinds are ignored, so they neither enter the map nor fail the batch.
        if (!key.startsWith(QLatin1String("movie:")) && !key.startsWith(QLatin1String("series:")))
            continue;
        if (wipe >= t)
            continue; // the local wipe is newer
        const QCborMap queue = _map(kRateQ);
        if (queue.value(key).isMap() && timeOf(queue.value(key)) >= t)
            continue; // the local change wins
        // What is still queued here is older than the remote element; left in place it would be
        // sent and compete with the newer rating.
        if (queue.contains(key)) {
            _editMap(kRateQ, [&](QCborMap &map) { map.remove(key); });
            state = true;
        }
        const std::optional<int> stars = validStars(e.value(k("s")));
        const QCborValue old = _map(kRate).value(key);
        const std::optional<int> oldStars = validStars(old.toMap().value(k("s")));
        // An element that repeats what is stored, as when this device's own change comes back,
        // causes no write.
        if (old.isMap() && oldStars == stars && old.toMap().value(k("t")) == QCborValue(t))
            continue;
        QCborMap entry;
        // Id, title and year are carried over from the entry held here, as the element's own are
        // not read. A cleared rating keeps just its time.
        if (stars) {
            copyExtras(old.toMap(), entry);
            entry.insert(k("s"), *stars);
        }
        entry.insert(k("t"), t);
        _editMap(kRate, [&](QCborMap &map) { map.insert(key, entry); });
        state = true;
        // Compares the stars and not the entries, so a mere change of time is saved without moving
        // the counter.
        ratings = ratings || oldStars != stars;
    }
    if (ratings || state)
        _save();
    if (ratings)
        _bump(Counter::ratings);
    return ratings;
}

} // namespace zelvo
