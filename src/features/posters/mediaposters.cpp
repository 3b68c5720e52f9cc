/*
 * Keeps the kind marks of server folders, the posters found for folders and videos, and the
 * remembered answers of poster searches, in three hashes backed by one JSON file. A scan runs from
 * scanFolder through _walk, which lists folders depth first, to _lookUp, which cleans a name and
 * chooses between inheriting and searching, and to _find, which asks the service one title at a
 * time. Changes start a delay timer through _save, and flush writes copies of the hashes. The path
 * must be set before the first query, because _load reads only once. The coroutines test a
 * QPointer after waiting, since the store may be gone by then.
 */
#include "features/posters/mediaposters.h"

#include "core/waker.h"

#include "core/log.h"
#include "data/jsonfile.h"
#include "data/jsonfileio.h"
#include "features/posters/posternames.h"
#include "features/subtitles/servicehttp.h"

#include <QCborArray>
#include <QCoroSignal>
#include <QDateTime>
#include <QPointer>

#include <exception>
#include <stdexcept>

namespace zelvo {

namespace {

std::unique_ptr<MediaPosters> &slot()
{
    static std::unique_ptr<MediaPosters> posters;
    return posters;
}

const QString kMarks = QStringLiteral("m");
// The same "p" also names the poster inside a single entry, in _posters as well as in _lookups, so
// changing it alters both levels of the file.
const QString kPosters = QStringLiteral("p");
const QString kLookups = QStringLiteral("q");

// Turns one member of the file into a hash, because QCborMap finds a key by linear search.
QHash<QString, QCborValue> indexOf(const QCborValue &member)
{
    QHash<QString, QCborValue> out;
    // A member that is not an object is taken as empty; the next save
    // writes it as one.
    if (!member.isMap())
        return out;
    const QCborMap map = member.toMap();
    out.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key().toString(), it.value());
    return out;
}

// JSON text of a string: the UTF-8 bytes in one piece unless a byte
// needs an escape (U+0000 in every key does).
void appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    // `plain` is the start of the run that is not copied yet. For a"b the quote at index 1 first
    // copies the a, then writes \" and moves `plain` to 2; the b follows after the loop. Bytes
    // from 0x80 up belong to multi-byte characters and pass unchanged.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + plain, i - plain);
        plain = i + 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(utf8.constData() + plain, utf8.size() - plain);
    out += '"';
}

// The shapes the store holds (texts, whole numbers, null, arrays and
// objects of them) written directly; anything else as JsonFile writes it.
void appendValue(QByteArray &out, const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::String:
        appendString(out, value.toString());
        break;
    case QCborValue::Integer:
        out += QByteArray::number(value.toInteger());
        break;
    case QCborValue::Null:
        out += "null";
        break;
    case QCborValue::Array: {
        out += '[';
        const QCborArray items = value.toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                out += ',';
            appendValue(out, items.at(i));
        }
        out += ']';
        break;
    }
    case QCborValue::Map: {
        out += '{';
        const QCborMap map = value.toMap();
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, it.key().toString());
            out += ':';
            appendValue(out, it.value());
        }
        out += '}';
        break;
    }
    default:
        out += JsonFile::encode(value);
        break;
    }
}

void encodeMember(QByteArray &out, const QString &name, const QHash<QString, QCborValue> &member)
{
    appendString(out, name);
    out += ":{";
    bool first = true;
    for (auto it = member.cbegin(); it != member.cend(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, it.key());
        out += ':';
        appendValue(out, it.value());
    }
    out += '}';
}

// Runs on the file worker, over copies that share the store's data.
QByteArray encodeStore(const QHash<QString, QCborValue> &marks, const QHash<QString, QCborValue> &posters,
                       const QHash<QString, QCborValue> &lookups)
{
    QByteArray out;
    // An estimate of 96 bytes per entry, to avoid repeated growth: 100 entries reserve 9664 bytes.
    // The array still grows when the entries are longer.
    out.reserve(64 + (marks.size() + posters.size() + lookups.size()) * 96);
    out += '{';
    encodeMember(out, kMarks, marks);
    out += ',';
    encodeMember(out, kPosters, posters);
    out += ',';
    encodeMember(out, kLookups, lookups);
    out += '}';
    return out;
}

QCborMap toMap(const QHash<QString, QCborValue> &member)
{
    QCborMap map;
    for (auto it = member.cbegin(); it != member.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace

// What the nested _walk calls of one scan share. It is held by shared_ptr, so it outlives the
// suspended coroutines even if the store is destroyed. `visited` counts the entries of all folders
// together, `markKey` is written into the posters it stores, and `trouble` holds the latest
// problem, which does not end the scan.
struct MediaPosters::Walk {
    QString connectionId;
    QString markKey;
    PosterKind kind = PosterKind::movie;
    Lister list;
    bool recursive = true;
    bool retryMisses = false;
    int stored = 0;
    int visited = 0;
    std::optional<PosterTrouble> trouble;
};

MediaPosters::MediaPosters()
{
    // Starting a running timer restarts it, so a burst of changes leads to one write, saveDelayMs
    // after the last of them.
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(saveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, [this] { flush(); });
}

MediaPosters::~MediaPosters() = default;

MediaPosters &MediaPosters::instance()
{
    if (!slot())
        slot() = std::make_unique<MediaPosters>();
    return *slot();
}

// The previous store is destroyed here. Scans still suspended in it notice through their QPointer
// and stop.
void MediaPosters::setInstance(std::unique_ptr<MediaPosters> posters)
{
    slot() = std::move(posters);
}

// Looks at the slot directly instead of calling instance(), so that it does not create a store
// merely to find nothing pending. A write that fails becomes an exception here, while flush() only
// answers false.
QCoro::Task<void> MediaPosters::flushPending()
{
    MediaPosters *posters = slot().get();
    if (!posters || !posters->savePending())
        co_return;
    QCoro::Task<bool> flushing = posters->flush();
    if (!co_await std::move(flushing))
        throw std::runtime_error("the file could not be written");
}

void MediaPosters::setPath(const QString &path)
{
    _path = path;
}

qint64 MediaPosters::_now() const
{
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

void MediaPosters::_load()
{
    if (_loaded)
        return;
    // Set before the path is tested, so a store queried without a path stays in memory, and a path
    // set later is not read.
    _loaded = true;
    if (!_path)
        return;
    const QCborMap data = readJsonObjectNow(*_path);
    _marks = indexOf(data.value(kMarks));
    _posters = indexOf(data.value(kPosters));
    _lookups = indexOf(data.value(kLookups));
}

void MediaPosters::_save()
{
    if (_path)
        _saveTimer.start();
}

QCoro::Task<bool> MediaPosters::flush()
{
    // This write takes the place of the delayed one. A change made while it runs starts the timer
    // again and gets a write of its own.
    _saveTimer.stop();
    if (!_path)
        co_return false;
    // Shallow copies: the worker encodes them while the store goes on.
    const QHash<QString, QCborValue> marks = _marks;
    const QHash<QString, QCborValue> posters = _posters;
    const QHash<QString, QCborValue> lookups = _lookups;
    auto writing = writeJsonText(*_path, [marks, posters, lookups] { return encodeStore(marks, posters, lookups); });
    // Nothing after this wait touches the store, so the store may be destroyed while the worker is
    // still writing.
    const bool ok = co_await std::move(writing);
    co_return ok;
}

QCborMap MediaPosters::_snapshot()
{
    _load();
    return QCborMap{{kMarks, toMap(_marks)}, {kPosters, toMap(_posters)}, {kLookups, toMap(_lookups)}};
}

std::optional<MediaPoster> MediaPosters::posterOf(const QString &connectionId, const QString &path)
{
    _load();
    const auto found = _posters.constFind(_key(connectionId, path));
    if (found == _posters.cend() || !found->isMap())
        return std::nullopt;
    // An entry holds the poster under "p" and, under "r", the key of the marked folder whose scan
    // found it.
    return MediaPoster::fromJson(found->toMap().value(kPosters));
}

std::optional<PosterKind> MediaPosters::markOf(const QString &connectionId, const QString &path)
{
    _load();
    const auto found = _marks.constFind(_key(connectionId, path));
    if (found == _marks.cend() || !found->isString())
        return std::nullopt;
    return posterKindFrom(found->toString());
}

std::optional<std::pair<PosterKind, QString>> MediaPosters::markOver(const QString &connectionId,
                                                                      const QStringList &paths)
{
    // The paths run from the outermost folder to the innermost, so searching from the end finds
    // the nearest mark. With marks on "/" and "/films", the list "/", "/films", "/films/a" answers
    // the one on "/films".
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        if (const std::optional<PosterKind> kind = markOf(connectionId, paths.at(i)))
            return std::pair{*kind, paths.at(i)};
    }
    return std::nullopt;
}

void MediaPosters::setMark(const QString &connectionId, const QString &path, std::optional<PosterKind> kind)
{
    _load();
    const QString key = _key(connectionId, path);
    if (kind) {
        _marks.insert(key, posterKindName(*kind));
    } else {
        _marks.remove(key);
        // Removing a mark also removes the posters that were stored under it, recognised by "r".
        // Posters stored under another mark stay, even for paths below this folder.
        _posters.removeIf([&key](const auto &entry) {
            return entry.value().isMap() && entry.value().toMap().value(QStringLiteral("r")) == QCborValue(key);
        });
    }
    _save();
    emit changed();
}

void MediaPosters::forgetConnection(const QString &connectionId)
{
    _load();
    const QString prefix = connectionId + QChar(0);
    const auto ofServer = [&prefix](const auto &entry) { return entry.key().startsWith(prefix); };
    // The NUL in the prefix keeps "c1" from matching "c10". Remembered lookups stay, because their
    // keys are made of kind, title and year and say nothing of a server.
    _marks.removeIf(ofServer);
    _posters.removeIf(ofServer);
    _save();
    emit changed();
}

void MediaPosters::_setScan(std::optional<PosterScan> scan)
{
    // Equal states are not announced again, so scanChanged means that something differs.
    if (_scan == scan)
        return;
    _scan = std::move(scan);
    emit scanChanged();
}

void MediaPosters::_store(const Walk &walk, const QString &path, const MediaPoster &poster)
{
    _posters.insert(_key(walk.connectionId, path),
                    QCborMap{{kPosters, poster.toJson()}, {QStringLiteral("r"), walk.markKey}});
    _save();
    emit changed();
}

QCoro::Task<PosterScanResult> MediaPosters::scanFolder(QString connectionId, QString path, QString name, PosterKind kind,
                                          Lister list, PosterScanOptions options)
{
    _load();
    QPointer<MediaPosters> self(this);
    auto walk = std::make_shared<Walk>();
    walk->connectionId = connectionId;
    // Posters belong to the marked folder, which need not be the scanned one: fillFolder scans a
    // subfolder but passes the marked folder above it as markRoot.
    walk->markKey = _key(connectionId, options.markRoot.value_or(path));
    walk->kind = kind;
    // The walk keeps the lister for the whole scan. A coroutine lambda reads its captures from the
    // lambda object, so that object must live as long as its calls.
    walk->list = std::move(list);
    walk->recursive = options.recursive;
    walk->retryMisses = options.retryMisses;
    _setScan(PosterScan{connectionId, 0});
    // The exception is held back so that the scan state is cleared on failure as well; otherwise
    // the scan would still be shown as running.
    std::exception_ptr failure;
    try {
        // The poster the folder already has goes in as inherited, so that in a series the videos
        // inside can take it over without a search.
        auto walking = _walk(walk, path, name, posterOf(connectionId, path), 0, options.lookupSelf);
        co_await std::move(walking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        _setScan(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
    co_return PosterScanResult{walk->stored, walk->trouble};
}

QCoro::Task<void> MediaPosters::fillFolder(QString connectionId, QList<PosterEntry> entries, QString name,
                                           QStringList paths)
{
    if (paths.isEmpty())
        co_return;
    const std::optional<std::pair<PosterKind, QString>> mark = markOver(connectionId, paths);
    if (!mark)
        co_return;
    QList<PosterEntry> missing;
    for (const PosterEntry &entry : std::as_const(entries)) {
        // Entries that already have a poster are left out, and if none remain no scan is started.
        if ((entry.isFolder || entry.isVideo) && !posterOf(connectionId, entry.path))
            missing.append(entry);
    }
    if (missing.isEmpty())
        co_return;
    // Hands back the entries the caller already has, whatever path is asked for, so the server is
    // not listed a second time.
    Lister listed = [missing](QString) -> QCoro::Task<QList<PosterEntry>> { co_return QList<PosterEntry>(missing); };
    PosterScanOptions options;
    options.lookupSelf = false;
    options.markRoot = mark->second;
    options.recursive = false;
    auto scanning = scanFolder(connectionId, paths.last(), name, mark->first, listed, options);
    co_await std::move(scanning);
}

// Looks up the folder's own name if ownLookup is set, then handles its entries one after another,
// descending into a subfolder before the next entry. Once the store is destroyed, the levels
// return one by one without touching it.
QCoro::Task<std::optional<MediaPoster>> MediaPosters::_walk(std::shared_ptr<Walk> walk, QString path, QString name,
                                                           std::optional<MediaPoster> inherited, int depth,
                                                           bool ownLookup)
{
    QPointer<MediaPosters> self(this);
    std::optional<MediaPoster> folderPoster = inherited;
    if (ownLookup) {
        auto looking = _lookUp(walk, name, true, inherited);
        folderPoster = co_await std::move(looking);
        if (!self)
            co_return std::nullopt;
        // For a series this may be the inherited poster, so a season folder gets an entry of its
        // own.
        if (folderPoster) {
            _store(*walk, path, *folderPoster);
            ++walk->stored;
        }
    }
    // The scan starts at depth 0, so a folder at maxDepth is still listed, while one a level
    // deeper gets only the lookup of its own name.
    if (depth > maxDepth || walk->visited >= maxEntries)
        co_return std::optional<MediaPoster>(folderPoster);

    QList<PosterEntry> entries;
    try {
        auto listing = walk->list(path);
        entries = co_await std::move(listing);
    } catch (const std::exception &error) {
        // A folder that cannot be listed counts as empty.
        zlog("posters", QStringLiteral("listing failed: %1").arg(QString::fromLocal8Bit(error.what())));
        co_return std::optional<MediaPoster>(folderPoster);
    }
    if (!self)
        co_return std::nullopt;

    int subfolders = 0;
    int videos = 0;
    std::optional<MediaPoster> videoPoster;
    for (const PosterEntry &entry : std::as_const(entries)) {
        // The counter is shared, so passing the limit in a subfolder ends the outer loops as well:
        // each raises it once more at its next entry and breaks.
        if (++walk->visited > maxEntries)
            break;
        if (entry.isFolder) {
            ++subfolders;
            // The subfolder counts towards `subfolders` and `visited`, but a scan that is not
            // recursive neither looks up its name nor enters it.
            if (!walk->recursive)
                continue;
            // Only a series hands its poster down. A subfolder in a movie folder starts with none,
            // so a poster for a collection does not spread to the films inside.
            const std::optional<MediaPoster> handed =
                walk->kind == PosterKind::series ? folderPoster : std::optional<MediaPoster>();
            auto walking = _walk(walk, entry.path, entry.name, handed, depth + 1, true);
            co_await std::move(walking);
            if (!self)
                co_return std::nullopt;
        } else if (entry.isVideo) {
            ++videos;
            auto looking = _lookUp(walk, entry.name, false, folderPoster);
            videoPoster = co_await std::move(looking);
            if (!self)
                co_return std::nullopt;
            if (videoPoster) {
                _store(*walk, entry.path, *videoPoster);
                ++walk->stored;
            }
        }
    }
    // A movie folder that holds one film and nothing else is that film.
    if (ownLookup && walk->kind == PosterKind::movie && !folderPoster && subfolders == 0 && videos == 1
        && videoPoster) {
        // Files that are neither folder nor video are not counted, so a text file beside the film
        // does no harm. The test for ownLookup matters: a scan from fillFolder sees only the
        // entries without a poster, and one video there need not be the only one.
        folderPoster = videoPoster;
        _store(*walk, path, *folderPoster);
        ++walk->stored;
    }
    co_return std::optional<MediaPoster>(folderPoster);
}

QCoro::Task<std::optional<MediaPoster>> MediaPosters::_lookUp(std::shared_ptr<Walk> walk, QString name, bool isFolder,
                                                             std::optional<MediaPoster> inherited)
{
    QPointer<MediaPosters> self(this);
    const PosterName cleaned = posterNameOf(name, isFolder);
    const bool series = walk->kind == PosterKind::series;
    // In a series a season folder takes what it inherits, even if that is nothing, and a video
    // takes the poster of its folder if there is one. Neither causes a request.
    if (series && (cleaned.seasonFolder || (!isFolder && inherited)))
        co_return std::optional<MediaPoster>(inherited);
    // A name recognised as an episode is searched as a series, even in a folder marked as movies.
    auto finding = _find(walk, cleaned.name, cleaned.year, cleaned.episode ? PosterKind::series : walk->kind);
    const std::optional<MediaPoster> found = co_await std::move(finding);
    if (!self)
        co_return std::nullopt;
    // The caller raises `stored` only after this returns, so the poster just found shows up in the
    // progress with the next lookup.
    _setScan(PosterScan{walk->connectionId, walk->stored});
    if (found)
        co_return std::optional<MediaPoster>(found);
    // A series entry falls back on the poster above it. A film without a match stays without one.
    co_return series ? std::optional<MediaPoster>(inherited) : std::nullopt;
}

// The two optionals tell three cases apart. An empty outer one means the service has to be asked,
// an outer one holding an empty inner one is a remembered miss, and a filled inner one is the
// remembered poster.
std::optional<std::optional<MediaPoster>> MediaPosters::_settled(const QString &lookupKey, bool retryMisses)
{
    const auto found = _lookups.constFind(lookupKey);
    if (found == _lookups.cend() || !found->isMap())
        return std::nullopt;
    const QCborMap entry = found->toMap();
    const QCborValue poster = entry.value(kPosters);
    if (!poster.isNull() && !poster.isUndefined())
        return MediaPoster::fromJson(poster);
    const QCborValue at = entry.value(QStringLiteral("t"));
    // An entry without a time counts as stored at 0, which makes its miss long expired under a
    // present-day clock. A found poster does not expire, as it is answered before the time is
    // read.
    const qint64 t = at.isInteger() ? at.toInteger() : 0;
    // The empty inner optional must be spelled out; std::nullopt would mean "ask again" here.
    if (!retryMisses && _now() - t < missKeptMs)
        return std::optional<MediaPoster>();
    return std::nullopt;
}

QCoro::Task<std::optional<MediaPoster>> MediaPosters::_find(std::shared_ptr<Walk> walk, QString name,
                                                           std::optional<int> year, PosterKind kind)
{
    const bool retryMisses = walk->retryMisses;
    if (name.isEmpty())
        co_return std::nullopt;
    _load();
    QPointer<MediaPosters> self(this);
    // The key reads kind|title|year and ends in "|" when the year is unknown, so the same title
    // with and without a year is remembered separately.
    const QString lookupKey = posterKindName(kind) + QLatin1Char('|') + _norm(name) + QLatin1Char('|')
                              + (year ? QString::number(*year) : QString());
    if (const auto settled = _settled(lookupKey, retryMisses))
        co_return std::optional<MediaPoster>(*settled);
    // One request runs at a time for the whole store. This has to be a loop, because another
    // waiter may have taken the turn first; the 30 seconds limit only a single wait, after which
    // the flag is tested again.
    while (_lookupRunning) {
        // Not QCoro's signal wait, which queues a resumption for every
        // emission and may resume a waiter that already went on.
        Waker waker;
        waker.listen(this, &MediaPosters::_lookupEnded);
        waker.listen(this, &QObject::destroyed);
        co_await waker.wait(std::chrono::seconds(30));
        if (!self)
            co_return std::nullopt;
    }
    if (!retryMisses) {
        // The lookup waited for may have settled this very title, which saves a second request.
        if (const auto settled = _settled(lookupKey, false))
            co_return std::optional<MediaPoster>(*settled);
    }
    // No wait lies between the end of the loop and this line, so no other coroutine on this thread
    // can slip in and start a lookup as well.
    _lookupRunning = true;
    std::optional<MediaPoster> found;
    bool asked = false;
    try {
        auto keying = posterSearchKey(searchOptions);
        // The options are copied before the wait, so the request is built without reading the
        // store, which may be gone by then.
        PosterSearchOptions options = searchOptions;
        options.apiKey = co_await std::move(keying);
        if (options.apiKey->isEmpty()) {
            // Not a miss: once a key is set the title may well be found.
            walk->trouble = PosterTrouble::noKey;
        } else {
            asked = true;
            auto asking = openSubtitlesPoster(name, year, kind, options);
            found = co_await std::move(asking);
            if (self) {
                // A miss is stored too, as a null poster with its time, and _settled() honours it
                // until missKeptMs have passed.
                _lookups.insert(lookupKey,
                                QCborMap{{kPosters, found ? QCborValue(found->toJson()) : QCborValue(QCborValue::Null)},
                                         {QStringLiteral("t"), _now()}});
                _save();
            }
        }
    } catch (const std::exception &error) {
        // Not remembered: the next occasion asks again.
        zlog("posters", QStringLiteral("lookup failed: %1").arg(QString::fromLocal8Bit(error.what())));
        walk->trouble = dynamic_cast<const ServiceNetworkError *>(&error) ? PosterTrouble::unreachable
                                                                          : PosterTrouble::failed;
        found.reset();
    }
    if (!self)
        co_return std::nullopt;
    // The pause falls while the turn is still held, so it also keeps waiting lookups at a distance
    // from this request. A failed request counts as asked; without a key nothing was sent and
    // there is no pause.
    if (asked)
        co_await _pauseMs(gapMs);
    if (!self)
        co_return std::nullopt;
    // The flag is cleared before the signal, so that a waiter woken by it finds the turn free.
    // Between taking the turn and this line the function returns early only when the store is
    // gone, so the turn is not left taken.
    _lookupRunning = false;
    emit _lookupEnded();
    co_return std::optional<MediaPoster>(found);
}

} // namespace zelvo
