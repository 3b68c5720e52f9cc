/*
 * Keeps a JSON object in memory as a CBOR map and moves it to and from disk. Reads, writes and
 * deletions run on the file worker, while the coroutines wait for the result, log failures and
 * pass it on. save only arms a timer, and its timeout calls flush, so a burst of changes ends in
 * one write. Parsing is done by simdjson and writing by the encoder here. A file that can't be
 * read or holds no object is moved to a ".bad" name if possible.
 */
#include "data/jsonfile.h"
#include "data/jsonfileio.h"

#include "core/fileworker.h"
#include "core/log.h"
#include "core/privatefile.h"

#include <QCborArray>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>

#include <simdjson.h>

namespace zelvo {

namespace {

// The default value means success, so the helpers return {} for it; error is filled in only along
// with ok = false.
struct IoResult {
    bool ok = true;
    QString error;
};

// ---- JSON text ----------------------------------------------------------

void encodeString(const QString &text, QByteArray &out)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass the <
        // 0x20 test. As unsigned values they are copied through unchanged.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Appends compact JSON to out, calling itself for array elements and map values, so nothing may
// clear out on the way.
void encodeValue(const QCborValue &value, QByteArray &out)
{
    switch (value.type()) {
    case QCborValue::Integer:
        out += QByteArray::number(value.toInteger());
        break;
    case QCborValue::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            out += "null"; // JSON has no NaN or infinity
            break;
        }
        // The shortest digits that read back as the same double, so 0.1 stays "0.1".
        QByteArray n = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        // Keep the fraction mark, so that 2.0 reads back as a number with a
        // fraction and not as an integer.
        if (!n.contains('.') && !n.contains('e'))
            n += ".0";
        out += n;
        break;
    }
    case QCborValue::String:
        encodeString(value.toString(), out);
        break;
    case QCborValue::True:
        out += "true";
        break;
    case QCborValue::False:
        out += "false";
        break;
    case QCborValue::Array: {
        out += '[';
        bool first = true;
        for (const QCborValue &element : value.toArray()) {
            if (!first)
                out += ',';
            first = false;
            encodeValue(element, out);
        }
        out += ']';
        break;
    }
    case QCborValue::Map: {
        out += '{';
        bool first = true;
        const QCborMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                out += ',';
            first = false;
            const QCborValue key = it.key();
            // JSON keys must be strings, so another kind of key is encoded on its own and that
            // text is quoted: the integer 5 becomes "5".
            encodeString(key.isString() ? key.toString()
                                        : QString::fromUtf8(JsonFile::encode(key)),
                         out);
            out += ':';
            encodeValue(it.value(), out);
        }
        out += '}';
        break;
    }
    case QCborValue::Null:
    case QCborValue::Undefined:
    case QCborValue::Invalid:
        out += "null";
        break;
    default:
        // Byte arrays, dates, URLs and other CBOR-only kinds: their JSON form.
        encodeValue(QCborValue::fromJsonValue(value.toJsonValue()), out);
        break;
    }
}

// Copies the parsed tree depth first. Strings are copied out of the parser's memory, so the result
// may outlive the parser. The unchecked value_unsafe calls rely on the switch having tested the
// type.
QCborValue fromElement(simdjson::dom::element element)
{
    using T = simdjson::dom::element_type;
    switch (element.type()) {
    case T::ARRAY: {
        QCborArray array;
        // Held here: a range over value_unsafe() of the temporary result
        // would outlive it (a crash in optimised builds).
        const simdjson::dom::array children = element.get_array().value_unsafe();
        for (simdjson::dom::element child : children)
            array.append(fromElement(child));
        return array;
    }
    case T::OBJECT: {
        // Inserting an existing key overwrites its value, so the last of several duplicates wins.
        QCborMap map;
        const simdjson::dom::object fields = element.get_object().value_unsafe();
        for (auto field : fields)
            map.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())),
                       fromElement(field.value));
        return map;
    }
    case T::INT64:
        return QCborValue(qint64(element.get_int64().value_unsafe()));
    case T::UINT64: // beyond the signed range: kept as a plain number
        // A double holds 53 significant bits, so numbers this large may be rounded.
        return QCborValue(double(element.get_uint64().value_unsafe()));
    case T::DOUBLE:
        return QCborValue(element.get_double().value_unsafe());
    case T::STRING: {
        const std::string_view s = element.get_string().value_unsafe();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case T::BOOL:
        return QCborValue(element.get_bool().value_unsafe());
    case T::NULL_VALUE:
        break;
    }
    return QCborValue(QCborValue::Null);
}

// ---- worker side ----------------------------------------------------------

struct LoadResult {
    // other is valid JSON whose root isn't an object; bad covers a file that couldn't be opened,
    // read or parsed. Only object comes with a filled map.
    enum Kind { missing, object, other, bad } kind = missing;
    QCborMap map;
    QString error;
    bool movedAside = false;
};

bool moveAside(const QString &path, QString *error)
{
    try {
        replaceFile(path, path + QStringLiteral(".bad"));
        return true;
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

// Runs on the file worker and touches no JsonFile member; what it finds is handed to applyLoad.
LoadResult readFile(const QString &path)
{
    LoadResult result;
    QFile file(path);
    if (!file.exists())
        return result;
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly)) {
        result.kind = LoadResult::bad;
        result.error = file.errorString();
    } else {
        bytes = file.readAll();
        // readAll gives back what it got even when reading fails midway, so the error state is
        // checked before the bytes are parsed.
        if (file.error() != QFileDevice::NoError) {
            result.kind = LoadResult::bad;
            result.error = file.errorString();
        }
        file.close();
    }
    if (result.kind != LoadResult::bad) {
        const auto value = JsonFile::decode(bytes, &result.error);
        if (!value) {
            result.kind = LoadResult::bad;
        } else if (value->isMap()) {
            result.kind = LoadResult::object;
            result.map = value->toMap();
            return result;
        } else {
            result.kind = LoadResult::other;
            result.error = QStringLiteral("not a JSON object");
        }
    }
    // Reached for both bad and other. Moving the file away keeps its contents from being replaced
    // by the next write to the same path.
    QString moveError;
    result.movedAside = moveAside(path, &moveError);
    if (!result.movedAside)
        result.error += QStringLiteral("; could not move it aside: ") + moveError;
    return result;
}

// Through "<file>.tmp": the flushes of one file run one at a time on the
// file worker, and a stray one that a crash left is replaced.
IoResult writeAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return {false, QStringLiteral("cannot create the folder ") + info.absolutePath()};
    try {
        writePrivateFile(info.absolutePath(), info.fileName(), bytes, PrivateFile::Temp::named);
    } catch (const std::exception &e) {
        return {false, QString::fromLocal8Bit(e.what())};
    }
    return {};
}

IoResult writeMap(const QString &path, const QCborMap &map)
{
    return writeAtomically(path, JsonFile::encode(map));
}

// A file that doesn't exist counts as removed, so deleting twice succeeds.
IoResult removeFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.remove())
        return {};
    return {false, file.errorString()};
}

// What a read leaves in the map, and what is logged about it.
void applyLoad(const QString &path, const LoadResult &result, QCborMap &data)
{
    // missing and other leave data untouched, object replaces it and bad empties it. The
    // difference shows when data already held something before the load.
    switch (result.kind) {
    case LoadResult::missing:
        break;
    case LoadResult::object:
        data = result.map;
        break;
    case LoadResult::other:
        zlog("json",
             QStringLiteral("%1 holds no JSON object%2; left as it was")
                 .arg(path, result.movedAside ? QStringLiteral(", moved to %1.bad").arg(path)
                                              : QStringLiteral(" (%1)").arg(result.error)),
             LogLevel::warning);
        break;
    case LoadResult::bad:
        zlog("json",
             QStringLiteral("could not read %1: %2%3; starting empty")
                 .arg(path, result.error,
                      result.movedAside ? QStringLiteral("; moved to %1.bad").arg(path) : QString()),
             LogLevel::warning);
        data = QCborMap();
        break;
    }
}

// encode is called on the file worker, so whatever it captures must be usable from that thread.
IoResult writeEncoded(const QString &path, const std::function<QByteArray()> &encode)
{
    return writeAtomically(path, encode());
}

} // namespace

JsonFile::JsonFile(QString path, int debounceMs, QObject *parent)
    : QObject(parent)
    , _path(std::move(path))
    , _debounceMs(std::max(0, debounceMs))
{
    _timer.setSingleShot(true);
    _timer.setInterval(_debounceMs);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The outcome arrives through the written signal.
    connect(&_timer, &QTimer::timeout, this, [this] { flush(); });
}

QCoro::Task<void> JsonFile::load()
{
    // The object may be deleted while the read is pending, so members are touched after the wait
    // only if this pointer is still set.
    QPointer<JsonFile> self(this);
    const QString path = _path;
    // The future is made in its own statement: g++ 12 destroys temporaries
    // of a co_await expression twice.
    QFuture<LoadResult> reading = QtConcurrent::run(fileWorker(), &readFile, path);
    const LoadResult result = co_await reading;
    if (!self)
        co_return;
    // An object read from disk replaces _data as a whole, including changes made while the read
    // was running, so load should finish before anything is changed.
    applyLoad(path, result, _data);
}

void JsonFile::save()
{
    // An inactive timer means this is the first save of a burst; later ones keep the starting
    // moment and only move the timer.
    if (!_timer.isActive())
        _pendingSince.start();
    int wait = _debounceMs;
    // Caps how long repeated saves can put off the write. With a debounce of 300 and a limit of
    // 1000, a save 900 ms after the first waits 100 ms, and one past the limit waits 0. A negative
    // limit turns the cap off.
    if (_maxWaitMs >= 0)
        wait = int(std::clamp<qint64>(_maxWaitMs - _pendingSince.elapsed(), 0, wait));
    _timer.start(wait);
}

QCoro::Task<bool> JsonFile::flush()
{
    // This write covers the changes the timer was waiting for, so a second one isn't needed.
    _timer.stop();
    QPointer<JsonFile> self(this);
    const QString path = _path;
    // A shallow copy: changes made while the worker encodes and writes go
    // into the next write.
    const QCborMap snapshot = _data;
    QFuture<IoResult> writing = QtConcurrent::run(fileWorker(), &writeMap, path, snapshot);
    const IoResult result = co_await writing;
    if (!result.ok)
        zlog("json", QStringLiteral("could not write %1: %2").arg(path, result.error),
             LogLevel::warning);
    // The worker has its own path and snapshot, so the write completes even if the object is gone;
    // only the signal is skipped then.
    if (self)
        Q_EMIT self->written(result.ok);
    co_return result.ok;
}

// Stopping the timer keeps a pending save from creating the file again. _data isn't cleared, so a
// later save writes it back. After the wait only locals are used, which is why no QPointer is
// needed.
QCoro::Task<bool> JsonFile::remove()
{
    _timer.stop();
    const QString path = _path;
    QFuture<IoResult> removing = QtConcurrent::run(fileWorker(), &removeFile, path);
    const IoResult result = co_await removing;
    if (!result.ok)
        zlog("json", QStringLiteral("could not delete %1: %2").arg(path, result.error),
             LogLevel::warning);
    co_return result.ok;
}

QByteArray JsonFile::encode(const QCborValue &value)
{
    QByteArray out;
    encodeValue(value, out);
    return out;
}

std::optional<QCborValue> JsonFile::decode(const QByteArray &text, QString *error)
{
    // The parser wants its own padded copy; one per call keeps it thread-safe.
    simdjson::dom::parser parser;
    // Elements point into the parser's memory, so the parser has to live until fromElement has
    // copied the tree.
    simdjson::dom::element root;
    const auto code =
        parser.parse(text.constData(), size_t(text.size()), true).get(root);
    if (code != simdjson::SUCCESS) {
        if (error)
            *error = QString::fromUtf8(simdjson::error_message(code));
        return std::nullopt;
    }
    return fromElement(root);
}

// Cuts the outermost array into the raw texts of its elements without parsing them. Only commas at
// depth 1 and outside strings separate: [1, {"a":[2,3]}, "x,y"] gives 1, {"a":[2,3]} and "x,y".
QList<QByteArray> JsonFile::arrayElementTexts(const QByteArray &list)
{
    QList<QByteArray> texts;
    int depth = 0;
    bool inString = false;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        const QByteArray text = list.mid(start, end - start).trimmed();
        // Blank pieces are dropped, so "[ ]" gives an empty list.
        if (!text.isEmpty())
            texts.append(text);
        start = end + 1;
    };
    for (qsizetype i = 0; i < list.size(); ++i) {
        const char c = list.at(i);
        if (inString) {
            // Skips the escaped character, so the quote in \" doesn't end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (depth++ == 0)
                start = i + 1;
            break;
        case ']':
        case '}':
            // The outermost bracket has closed: the last element, which has no comma after it, is
            // taken here, and any text behind the bracket is ignored.
            if (--depth == 0) {
                take(i);
                return texts;
            }
            break;
        case ',':
            if (depth == 1)
                take(i);
            break;
        default:
            break;
        }
    }
    // Reached when the outer bracket isn't closed. Elements that ended in a comma are returned and
    // the unfinished tail is left out.
    return texts;
}

// Blocks the calling thread until the worker has finished. A missing, unreadable or non-object
// file gives an empty map.
QCborMap readJsonObjectNow(const QString &path)
{
    QCborMap data;
    // On the file worker all the same, after the reads and writes asked
    // for before it.
    applyLoad(path, QtConcurrent::run(fileWorker(), &readFile, path).result(), data);
    return data;
}

// The parameters are taken by value because a coroutine may outlive its caller's variables: path
// is still needed for the log line after the wait.
QCoro::Task<bool> writeJsonText(QString path, std::function<QByteArray()> encode)
{
    QFuture<IoResult> writing = QtConcurrent::run(fileWorker(), &writeEncoded, path, std::move(encode));
    const IoResult result = co_await writing;
    if (!result.ok)
        zlog("json", QStringLiteral("could not write %1: %2").arg(path, result.error), LogLevel::warning);
    co_return result.ok;
}

} // namespace zelvo
