/*
 * Keeps resume positions and watched marks in one list of keyed records, held in memory and
 * mirrored to a JSON file. Queries and changes reach the list through _map(), which reads the file
 * on first use, and _find() scans it for a key. A change ends in _write(), which rewrites the
 * whole file, or does nothing while no path is set. The path therefore has to be set before the
 * first call: once the list is loaded, a new path changes only where it is written.
 */
#include "features/mediasources/tv/tvmediaresume.h"

#include "core/apppaths.h"
#include "core/jsonwriter.h"
#include "core/log.h"
#include "core/privatefile.h"
#include "data/catalog/catalog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <simdjson.h>

namespace zelvo {

namespace {

// Holding the pointer in a function-local static creates it on first use and lets resetForTest()
// drop the store, so that the next instance() starts unloaded.
std::unique_ptr<TvMediaResume> &slot()
{
    static std::unique_ptr<TvMediaResume> store;
    return store;
}

// Drops one trailing slash, so that "/films/" and "/films" compare equal. The size check keeps the
// lone "/" from becoming empty.
QString trimSlash(const QString &text)
{
    return text.size() > 1 && text.endsWith(QLatin1Char('/')) ? text.chopped(1) : text;
}

QString prefixOf(const QString &connectionId, const QString &path)
{
    return connectionId + QChar(u'\0') + trimSlash(path);
}

TvMediaResume::Map readFile(const QString &path)
{
    TvMediaResume::Map map;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return map;
    const QByteArray bytes = file.readAll();
    simdjson::ondemand::parser parser;
    // simdjson reads some bytes past the end of its input, so the text is copied into a buffer
    // with the padding it needs.
    const simdjson::padded_string json(bytes.constData(), size_t(bytes.size()));
    simdjson::ondemand::document doc;
    simdjson::ondemand::object object;
    // get() answers an error code, where non-zero means failure. An empty file, or one whose top
    // level is no object, thus gives an empty map.
    if (parser.iterate(json).get(doc) || doc.get_object().get(object))
        return map;
    // A damaged file keeps what was read before the damage.
    for (auto field : object) {
        std::string_view key;
        simdjson::ondemand::array array;
        if (field.unescaped_key().get(key))
            break;
        if (field.value().get_array().get(array))
            continue;
        TvMediaResume::Record record;
        bool integers = true;
        for (auto element : array) {
            int64_t number = 0;
            // A text or a fraction such as 1.5 fails here and discards this record only; the loop
            // goes on with the next key.
            if (element.get_int64().get(number)) {
                integers = false;
                break;
            }
            record.append(number);
        }
        // The rest of the class reads at(0) to at(2) without checking the size, so shorter records
        // must not get into the map.
        if (integers && (record.size() == 3 || record.size() == 4))
            map.append({QString::fromUtf8(key.data(), qsizetype(key.size())), record});
    }
    return map;
}

} // namespace

TvMediaResume::TvMediaResume()
    : clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

TvMediaResume &TvMediaResume::instance()
{
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    if (!slot())
        slot().reset(new TvMediaResume);
    return *slot();
}

void TvMediaResume::resetForTest()
{
    slot().reset();
}

QString TvMediaResume::keyFor(const QString &connectionId, const QString &entryId)
{
    return connectionId + QChar(u'\0') + entryId;
}

// Loads once and answers a reference to the same list from then on. Without a path it settles on
// an empty list, which also counts as loaded.
TvMediaResume::Map &TvMediaResume::_map()
{
    if (!_loaded)
        _loaded = path ? readFile(*path) : Map();
    return *_loaded;
}

// Answers the index of the first match or -1. Should the file repeat a key, its first record is
// the one that counts.
qsizetype TvMediaResume::_find(const QString &key)
{
    const Map &map = _map();
    for (qsizetype i = 0; i < map.size(); ++i) {
        if (map[i].first == key)
            return i;
    }
    return -1;
}

std::optional<TvMediaResume::Record> TvMediaResume::recordOf(const QString &key)
{
    const qsizetype at = _find(key);
    if (at < 0)
        return std::nullopt;
    return _map()[at].second;
}

bool TvMediaResume::_finished(qint64 position, qint64 duration)
{
    return finishedAt(position, duration);
}

bool TvMediaResume::_resumable(qint64 position, qint64 duration)
{
    return resumableAt(position, duration);
}

bool TvMediaResume::_under(const QString &key, const QString &connectionId, const QString &path)
{
    const QString prefix = prefixOf(connectionId, path);
    const QString trimmed = trimSlash(key);
    return trimmed == prefix || trimmed.startsWith(prefix + QLatin1Char('/'));
}

// The time of the last complete viewing, even while the file is being watched again. A record of
// three numbers has no mark of its own; if its position counts as finished, its saved-at time
// stands in.
std::optional<qint64> TvMediaResume::_lastWatched(const std::optional<Record> &record)
{
    if (!record)
        return std::nullopt;
    if (record->size() >= 4)
        return record->at(3);
    if (_finished(record->at(0), record->at(1)))
        return record->at(2);
    return std::nullopt;
}

// Hides the mark while the stored position counts as rewatching. The mark itself stays in the
// record, because save() carries it on through _lastWatched().
std::optional<qint64> TvMediaResume::_watchedAt(const std::optional<Record> &record)
{
    if (!record || rewatchingAt(record->at(0), record->at(1)))
        return std::nullopt;
    return _lastWatched(record);
}

void TvMediaResume::save(const QString &key, std::chrono::milliseconds position, std::chrono::milliseconds duration)
{
    const qint64 p = position.count();
    if (p <= 0)
        return;
    const std::optional<Record> old = recordOf(key);
    // Steps under one second are dropped, which spares a rewrite of the whole file. With 60000
    // stored, 60999 is ignored and 61000 is saved. A dropped step leaves the stored duration and
    // time as they were too.
    if (old && qAbs(old->at(0) - p) < 1000)
        return;
    const qint64 now = clock();
    const qint64 d = duration.count();
    // Reaching the end stamps a new mark; otherwise the old one is carried over. An old record {p,
    // d, 100, 50} saved unfinished at 200 becomes {p', d', 200, 50}.
    const std::optional<qint64> watched = _finished(p, d) ? std::optional<qint64>(now) : _lastWatched(old);
    Record record {p, d, now};
    if (watched)
        record.append(*watched);
    _put(key, record);
}

std::optional<std::chrono::milliseconds> TvMediaResume::resumeAt(const QString &key)
{
    const std::optional<Record> record = recordOf(key);
    if (!record || !_resumable(record->at(0), record->at(1)))
        return std::nullopt;
    return std::chrono::milliseconds(record->at(0));
}

std::optional<double> TvMediaResume::progressOf(const QString &key)
{
    const std::optional<Record> record = recordOf(key);
    // The duration check keeps the division below from dividing by zero. A resumable position of
    // 30000 in 120000 gives 0.25.
    if (!record || record->at(1) <= 0 || !_resumable(record->at(0), record->at(1)))
        return std::nullopt;
    return qBound(0.0, double(record->at(0)) / double(record->at(1)), 1.0);
}

bool TvMediaResume::isWatched(const QString &key)
{
    return _watchedAt(recordOf(key)).has_value();
}

void TvMediaResume::setWatched(const QString &key, bool watched)
{
    if (watched) {
        // An existing mark keeps its date instead of being stamped anew.
        if (isWatched(key))
            return;
        const std::optional<Record> old = recordOf(key);
        // An unknown duration becomes 1, so that position and duration are equal and positive:
        // without an old record, {1, 1, now, now} is stored.
        const qint64 d = old && old->at(1) > 0 ? old->at(1) : 1;
        const qint64 now = clock();
        _put(key, Record {d, d, now, now});
        return;
    }
    // Unmarking deletes the whole record, so a stored resume position goes with the mark.
    const qsizetype at = _find(key);
    if (at < 0)
        return;
    _map().removeAt(at);
    _write();
}

void TvMediaResume::setWatchedMany(const QStringList &keys, bool watched)
{
    // The list must be loaded before the path is taken away. Otherwise the first setWatched()
    // would settle on an empty list, and the final _write() would replace the file with little
    // more than these keys.
    _map();
    // With no path, the _write() inside each setWatched() returns at once, so the batch costs a
    // single write at the end. The path is put back on an exception too, or later changes would no
    // longer reach the file.
    const std::optional<QString> kept = std::exchange(path, std::nullopt);
    try {
        for (const QString &key : keys)
            setWatched(key, watched);
    } catch (...) {
        path = kept;
        throw;
    }
    path = kept;
    _write();
}

void TvMediaResume::_removeIf(const std::function<bool(const QString &)> &drop)
{
    Map &map = _map();
    const qsizetype before = map.size();
    map.removeIf([&](const std::pair<QString, Record> &item) { return drop(item.first); });
    // A call that dropped nothing leaves the file untouched.
    if (map.size() != before)
        _write();
}

void TvMediaResume::forgetEntry(const QString &connectionId, const QString &path)
{
    _removeIf([&](const QString &key) { return _under(key, connectionId, path); });
}

// Renames the keys of an entry and of what lies below it: moving "/a" to "/b" turns "/a/x.mkv"
// into "/b/x.mkv" under the same connection. The new pairs are collected first and appended after
// the old ones are gone, so source and target may overlap.
void TvMediaResume::moveEntry(const QString &connectionId, const QString &from, const QString &to)
{
    const QString fromPrefix = prefixOf(connectionId, from);
    const QString toPrefix = prefixOf(connectionId, to);
    Map &map = _map();
    Map moved;
    for (const auto &[key, record] : std::as_const(map)) {
        if (_under(key, connectionId, from))
            moved.append({toPrefix + trimSlash(key).mid(fromPrefix.size()), record});
    }
    if (moved.isEmpty())
        return;
    map.removeIf([&](const std::pair<QString, Record> &item) { return _under(item.first, connectionId, from); });
    for (const auto &entry : std::as_const(moved)) {
        // A record already stored under the target key gives way to the moved one, which keeps the
        // keys unique.
        map.removeIf([&](const std::pair<QString, Record> &item) { return item.first == entry.first; });
        map.append(entry);
    }
    _write();
}

void TvMediaResume::forgetConnection(const QString &connectionId)
{
    // The NUL belongs to the prefix; without it, forgetting "c1" would also drop the records of
    // "c10".
    const QString prefix = connectionId + QChar(u'\0');
    _removeIf([&](const QString &key) { return key.startsWith(prefix); });
}

void TvMediaResume::clear()
{
    _map().clear();
    _write();
}

void TvMediaResume::_put(const QString &key, Record record)
{
    Map &map = _map();
    const qsizetype at = _find(key);
    if (at >= 0)
        map[at].second = std::move(record);
    else
        map.append({key, std::move(record)});
    // A call adds at most one key, so removing one is enough to hold the limit: the 1001st key
    // pushes out the record with the smallest saved-at time, the earlier in the list on a tie.
    if (map.size() > maxKeys) {
        qsizetype oldest = 0;
        for (qsizetype i = 1; i < map.size(); ++i) {
            if (map[i].second.at(2) < map[oldest].second.at(2))
                oldest = i;
        }
        map.removeAt(oldest);
    }
    _write();
}

// Replaced in one step, so a crash mid-write leaves the old file whole.
void TvMediaResume::_write()
{
    if (!path)
        return;
    JsonWriter json;
    json.beginObject();
    for (const auto &[key, record] : std::as_const(_map())) {
        json.key(QStringView(key));
        json.beginArray();
        for (const qint64 number : record)
            json.value(number);
        json.endArray();
    }
    json.endObject();
    // A failed write is logged and not passed on. The change stays in memory, and the next
    // successful write includes it, since the whole list is written each time.
    try {
        const QFileInfo info(*path);
        writePrivateFile(info.absolutePath(), info.fileName(), json.buffer());
    } catch (const std::exception &error) {
        zlog("resume", QStringLiteral("resume points not written: %1").arg(QString::fromUtf8(error.what())),
             LogLevel::warning);
    }
}

TvMediaResume &homeMediaResume()
{
    TvMediaResume &store = TvMediaResume::instance();
    // A path that was set earlier, for instance by a test, is left alone.
    if (!store.path)
        store.path = AppPaths::supportDir() + QStringLiteral("/tv_media_resume.json");
    return store;
}

} // namespace zelvo
