#include "data/catalog/listfiles.h"

#include "core/textfold.h"
#include "data/catalog/catalogbuild.h"
#include "data/catalog/listset.h"
#include "data/catalog/liststream.h"

#include <QFile>
#include <QVarLengthArray>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelvo {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The value of an element whose type was checked before. A copy, never a
// reference into a temporary result.
template <class T>
T as(const element &value)
{
    T out{};
    const simdjson::error_code error = value.get(out);
    Q_UNUSED(error);
    return out;
}

int keyIndex(std::string_view key)
{
    auto is = [&](const char *name) { return std::memcmp(key.data(), name, key.size()) == 0; };
    auto k = [](Key key) { return static_cast<int>(key); };
    switch (key.size()) {
    case 3:
        if (is("num")) return k(Key::num);
        break;
    case 4:
        if (is("name")) return k(Key::name);
        if (is("year")) return k(Key::year);
        if (is("plot")) return k(Key::plot);
        if (is("cast")) return k(Key::cast);
        break;
    case 5:
        if (is("added")) return k(Key::added);
        if (is("genre")) return k(Key::genre);
        if (is("cover")) return k(Key::cover);
        break;
    case 6:
        if (is("rating")) return k(Key::rating);
        break;
    case 9:
        if (is("stream_id")) return k(Key::stream_id);
        if (is("series_id")) return k(Key::series_id);
        break;
    case 11:
        if (is("category_id")) return k(Key::category_id);
        if (is("stream_icon")) return k(Key::stream_icon);
        if (is("releaseDate")) return k(Key::releaseDate);
        break;
    case 12:
        if (is("category_ids")) return k(Key::category_ids);
        break;
    case 13:
        if (is("category_name")) return k(Key::category_name);
        if (is("last_modified")) return k(Key::last_modified);
        if (is("rating_5based")) return k(Key::rating_5based);
        break;
    case 14:
        if (is("epg_channel_id")) return k(Key::epg_channel_id);
        break;
    case 19:
        if (is("container_extension")) return k(Key::container_extension);
        break;
    default:
        break;
    }
    return -1;
}

// A real as JavaScript and Dart print it: shortest round-trip digits, ".0"
// kept on integral values, exponent form below 1e-6 and from 1e21 on.
std::string_view formatDouble(double value, char *buf, size_t size)
{
    const double magnitude = std::fabs(value);
    if (value == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        auto [end, ec] = std::to_chars(buf, buf + size - 2, value, std::chars_format::fixed);
        if (ec != std::errc())
            return {};
        if (std::memchr(buf, '.', size_t(end - buf)) == nullptr) {
            *end++ = '.';
            *end++ = '0';
        }
        return {buf, size_t(end - buf)};
    }
    auto [end, ec] = std::to_chars(buf, buf + size, value, std::chars_format::scientific);
    if (ec != std::errc())
        return {};
    // "1e-07" -> "1e-7": no leading zeros in the exponent
    char *e = static_cast<char *>(std::memchr(buf, 'e', size_t(end - buf)));
    if (e != nullptr && e + 2 < end) {
        char *digits = e + 2;
        char *first = digits;
        while (first + 1 < end && *first == '0')
            ++first;
        if (first != digits) {
            std::memmove(digits, first, size_t(end - first));
            end -= first - digits;
        }
    }
    return {buf, size_t(end - buf)};
}

// Decodes the code point that starts at text[i] (text is valid UTF-8).
char32_t decodeAt(std::string_view text, size_t i, size_t *length)
{
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        *length = 1;
        return b;
    }
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t cp = b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n && i + k < text.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    *length = n;
    return cp;
}

// A decimal real as Dart reads one: optional sign, "Infinity" and "NaN"
// spelled out, no hexadecimal; unparsable gives nullopt.
std::optional<double> parseReal(std::string_view text)
{
    text = trimUtf8(text);
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    bool sign = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        sign = true;
        text.remove_prefix(1);
    }
    if (text == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (text == "NaN" && !sign)
        return std::numeric_limits<double>::quiet_NaN();
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::general);
    if (end != text.data() + text.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // too large reads as infinity, too small as zero
        const size_t e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double ratingPart(const Field &field)
{
    if (!field)
        return 0;
    switch (field->type()) {
    case element_type::INT64:
        return double(as<int64_t>(*field));
    case element_type::UINT64:
        return double(as<uint64_t>(*field));
    case element_type::DOUBLE:
        return as<double>(*field);
    case element_type::STRING: {
        std::string_view text = as<std::string_view>(*field);
        if (text.find(',') == std::string_view::npos)
            return parseReal(text).value_or(0);
        std::string dotted(text);
        for (char &c : dotted)
            if (c == ',')
                c = '.';
        return parseReal(dotted).value_or(0);
    }
    default:
        return 0; // true, false, arrays and objects never read as numbers
    }
}

} // namespace

namespace {

// The rest of a file that was found, opened or not.
simdjson::padded_string readOpened(QFile &file, const QByteArray &name)
{
    if (!file.isOpen())
        throw CatalogReadError("cannot read " + name.toStdString() + ": "
                               + file.errorString().toStdString());
    const qint64 size = file.size();
    simdjson::padded_string bytes(size_t(std::max<qint64>(size, 0)));
    if (size > 0 && bytes.data() == nullptr)
        throw CatalogReadError("not enough memory to read " + name.toStdString());
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n < 0)
            throw CatalogReadError("cannot read " + name.toStdString() + ": "
                                   + file.errorString().toStdString());
        if (n == 0)
            break;
        got += n;
    }
    if (got < size) // the file shrank while it was read
        return simdjson::padded_string(bytes.data(), size_t(got));
    return bytes;
}

} // namespace

simdjson::padded_string readListFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return simdjson::padded_string();
    file.open(QIODevice::ReadOnly);
    return readOpened(file, path.section(QLatin1Char('/'), -1).toUtf8());
}

simdjson::padded_string readListFile(const ListSetView &view, const char *name, QDateTime *modified)
{
    QFile file;
    const bool found = view.open(QString::fromLatin1(name), file);
    if (modified)
        *modified = found && file.isOpen() ? file.fileTime(QFileDevice::FileModificationTime) : QDateTime();
    if (!found)
        return simdjson::padded_string();
    return readOpened(file, QByteArray(name));
}

namespace {

std::vector<JsonObject> entriesOf(simdjson::simdjson_result<element> parsed, const char *fileName)
{
    std::vector<JsonObject> entries;
    element root;
    const simdjson::error_code error = std::move(parsed).get(root);
    if (error == simdjson::MEMALLOC || error == simdjson::CAPACITY)
        throw CatalogReadError(std::string("cannot read ") + fileName + ": "
                               + simdjson::error_message(error));
    if (error)
        return entries; // not JSON: no entries
    if (root.type() == element_type::ARRAY) {
        const simdjson::dom::array items = as<simdjson::dom::array>(root);
        entries.reserve(items.size());
        for (element item : items)
            if (item.type() == element_type::OBJECT)
                entries.push_back(as<JsonObject>(item));
    } else if (root.type() == element_type::OBJECT) {
        for (auto field : as<JsonObject>(root))
            if (field.value.type() == element_type::OBJECT)
                entries.push_back(as<JsonObject>(field.value));
    }
    return entries;
}

void requireUtf8(const char *data, size_t size, const char *fileName)
{
    if (!simdjson::validate_utf8(data, size))
        throw CatalogReadError(std::string(fileName) + " is not valid UTF-8");
}

} // namespace

std::vector<JsonObject> ListReader::entries(const simdjson::padded_string &text,
                                            const char *fileName)
{
    requireUtf8(text.data(), text.size(), fileName);
    _document.reset();
    _document.emplace();
    std::vector<JsonObject> found =
        entriesOf(_parser.parse_into_document(*_document, text.data(), text.size(), false), fileName);
    // the stage-one buffers are not needed once the document exists
    const simdjson::error_code released = _parser.allocate(0);
    Q_UNUSED(released);
    return found;
}

namespace {

// The JSON text of a value of the stream, which the walk then skips.
simdjson::error_code rawText(simdjson::ondemand::value value, std::string_view &raw)
{
    simdjson::ondemand::json_type type;
    if (const auto error = value.type().get(type))
        return error;
    if (type == simdjson::ondemand::json_type::object) {
        simdjson::ondemand::object object;
        if (const auto error = value.get_object().get(object))
            return error;
        return object.raw_json().get(raw);
    }
    if (type == simdjson::ondemand::json_type::array) {
        simdjson::ondemand::array array;
        if (const auto error = value.get_array().get(array))
            return error;
        return array.raw_json().get(raw);
    }
    raw = value.raw_json_token();
    return simdjson::SUCCESS;
}

void throwIfOutOfMemory(simdjson::error_code error, const char *fileName)
{
    if (error == simdjson::MEMALLOC || error == simdjson::CAPACITY)
        throw CatalogReadError(std::string("cannot read ") + fileName + ": " + simdjson::error_message(error));
}

bool jsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

const char *skipJsonSpace(const char *p, const char *end)
{
    while (p < end && jsonSpace(*p))
        ++p;
    return p;
}

// One past the closing quote of the string whose opening quote is at p;
// null when it is not closed.
const char *afterString(const char *p, const char *end)
{
    const char *from = p + 1;
    for (;;) {
        const char *quote = static_cast<const char *>(std::memchr(from, '"', size_t(end - from)));
        if (!quote)
            return nullptr;
        const char *run = quote; // an odd run of backslashes escapes it
        while (run > from && run[-1] == '\\')
            --run;
        if (((quote - run) & 1) == 0)
            return quote + 1;
        from = quote + 1;
    }
}

// One past the value that begins at p, found by its strings and brackets
// alone; null when it runs to the end. Whatever else is wrong with it, its
// own parse finds: in a valid list these are exactly its items.
const char *afterValue(const char *p, const char *end)
{
    if (*p == '"')
        return afterString(p, end);
    if (*p != '{' && *p != '[') {
        while (p < end && !jsonSpace(*p) && *p != ',' && *p != ']' && *p != '}')
            ++p;
        return p;
    }
    size_t depth = 0;
    while (p < end) {
        switch (*p) {
        case '"':
            p = afterString(p, end);
            if (!p)
                return nullptr;
            continue;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (--depth == 0)
                return p + 1;
            break;
        default:
            break;
        }
        ++p;
    }
    return nullptr;
}

} // namespace

// A stretch of a list file's bytes, from p to end, padded for the JSON
// reader. A whole file in memory is one window; a stream's window moves on.
class ListWindow {
public:
    const char *p = nullptr;
    const char *end = nullptr;

    virtual ~ListWindow() = default;
    // Keeps the bytes from p on and adds the file's next ones after them;
    // false when there are none.
    virtual bool more() { return false; }
    virtual bool atEnd() const { return true; }
    // The bytes up to `to` are UTF-8 (a file in memory is checked whole
    // before it is read), or CatalogReadError.
    virtual void check(const char *to) { Q_UNUSED(to); }
    // Reads and checks the rest of the file, after a fault.
    virtual void drain() {}

    // Moves p past white space, reading on; false at the end of the file.
    bool skipSpace()
    {
        for (;;) {
            p = skipJsonSpace(p, end);
            if (p < end)
                return true;
            if (!more())
                return false;
        }
    }
};

namespace {

class StreamWindow final : public ListWindow {
public:
    StreamWindow(ListStream &stream, const char *fileName) : _stream(stream), _fileName(fileName) {}

    bool more() override
    {
        if (_ended)
            return false;
        const size_t keep = size_t(end - p);
        const size_t checked = _checked > p ? size_t(_checked - p) : 0; // before p: spaces and commas
        // as many pieces as are kept: an item longer than a piece is scanned
        // again a few times, not once per piece
        const size_t pieces = std::max<size_t>(1, keep / ListStream::pieceSize);
        const size_t need = keep + pieces * ListStream::pieceSize + simdjson::SIMDJSON_PADDING;
        if (_buffer.size() < need) {
            std::vector<char> grown(need);
            if (keep > 0)
                std::memcpy(grown.data(), p, keep);
            _buffer.swap(grown);
        } else if (keep > 0) {
            std::memmove(_buffer.data(), p, keep);
        }
        size_t size = keep;
        for (size_t i = 0; i < pieces; ++i) {
            const size_t n = _stream.read(_buffer.data() + size);
            size += n;
            if (n == 0)
                _ended = true;
            if (n < ListStream::pieceSize) // the last piece
                break;
        }
        p = _buffer.data();
        end = p + size;
        _checked = p + checked;
        return size > keep;
    }

    bool atEnd() const override { return _ended; }

    void check(const char *to) override
    {
        if (to <= _checked)
            return;
        if (!simdjson::validate_utf8(_checked, size_t(to - _checked)))
            throw CatalogReadError(std::string(_fileName) + " is not valid UTF-8");
        _checked = to;
    }

    void drain() override
    {
        for (;;) {
            // up to the last character's first byte, which may go on in the next piece
            const char *cut = end;
            while (cut > _checked && (uchar(cut[-1]) & 0xC0) == 0x80)
                --cut;
            if (cut > _checked)
                --cut;
            check(cut);
            p = cut;
            if (!more()) {
                check(end);
                return;
            }
        }
    }

private:
    ListStream &_stream;
    const char *_fileName;
    std::vector<char> _buffer;
    const char *_checked = nullptr;
    bool _ended = false;
};

} // namespace

bool ListReader::items(ListWindow &window, const char *fileName, void (*call)(void *, JsonObject), void *context)
{
    ++window.p; // the list's '['
    if (!window.skipSpace())
        return false;
    if (*window.p == ']') {
        ++window.p;
    } else {
        for (;;) {
            const char *after = afterValue(window.p, window.end);
            // an item that reaches the window's end may go on after it
            while ((!after || after == window.end) && !window.atEnd()) {
                window.more(); // moves the bytes, also when there were no more
                after = afterValue(window.p, window.end);
            }
            if (!after || after == window.p)
                return false;
            window.check(after);
            // The window's bytes are padded, so an item can be parsed where it lies.
            element parsed;
            const simdjson::error_code error =
                _parser.parse(window.p, size_t(after - window.p), false).get(parsed);
            throwIfOutOfMemory(error, fileName);
            if (error)
                return false;
            if (parsed.type() == element_type::OBJECT)
                call(context, as<JsonObject>(parsed));
            window.p = after;
            if (!window.skipSpace())
                return false;
            if (*window.p == ',') {
                ++window.p;
                if (!window.skipSpace())
                    return false;
                continue;
            }
            if (*window.p == ']') {
                ++window.p;
                break;
            }
            return false;
        }
    }
    const simdjson::error_code released = _parser.allocate(0);
    Q_UNUSED(released);
    // nothing may follow the list
    return !window.skipSpace();
}

bool ListReader::walk(ListStream &stream, const char *fileName, void (*call)(void *, JsonObject), void *context)
{
    _document.reset();
    StreamWindow window(stream, fileName);
    if (!window.skipSpace()) {
        window.check(window.end);
        return walkWhole(simdjson::padded_string(), fileName, call, context);
    }
    if (*window.p != '[') {
        // not a list: read whole, as such files are small
        std::vector<char> bytes(window.p, window.end);
        const simdjson::padded_string rest = stream.readAll();
        bytes.insert(bytes.end(), rest.data(), rest.data() + rest.size());
        requireUtf8(bytes.data(), bytes.size(), fileName);
        return walkWhole(simdjson::padded_string(bytes.data(), bytes.size()), fileName, call, context);
    }
    const bool valid = items(window, fileName, call, context);
    if (!valid)
        window.drain(); // bytes that are not UTF-8 still make the file unreadable
    return valid;
}

bool ListReader::walk(const simdjson::padded_string &text, const char *fileName,
                      void (*call)(void *, JsonObject), void *context)
{
    requireUtf8(text.data(), text.size(), fileName);
    _document.reset();
    // A list, the usual shape, is cut into its items by their brackets and
    // strings alone: a stream parser's index of the whole file would cost
    // more memory than the file itself.
    ListWindow whole;
    whole.p = skipJsonSpace(text.data(), text.data() + text.size());
    whole.end = text.data() + text.size();
    if (whole.p != whole.end && *whole.p == '[')
        return items(whole, fileName, call, context);
    return walkWhole(text, fileName, call, context);
}

bool ListReader::walkWhole(const simdjson::padded_string &text, const char *fileName,
                           void (*call)(void *, JsonObject), void *context)
{
    simdjson::ondemand::parser stream;
    simdjson::ondemand::document document;
    simdjson::error_code error = stream.iterate(text).get(document);
    throwIfOutOfMemory(error, fileName);
    if (error)
        return false;

    // Every item gets a document of its own, also those that are not
    // objects: that checks them as a parse of the whole file would. The
    // file's bytes are padded, so an item can be parsed where it lies.
    auto item = [&](simdjson::ondemand::value value) {
        std::string_view raw;
        if (rawText(value, raw))
            return false;
        element parsed;
        const simdjson::error_code parseError = _parser.parse(raw.data(), raw.size(), false).get(parsed);
        throwIfOutOfMemory(parseError, fileName);
        if (parseError)
            return false;
        if (parsed.type() == element_type::OBJECT)
            call(context, as<JsonObject>(parsed));
        return true;
    };

    simdjson::ondemand::json_type type;
    if (document.type().get(type))
        return false;
    if (type == simdjson::ondemand::json_type::array) {
        simdjson::ondemand::array items;
        if (document.get_array().get(items))
            return false;
        for (auto result : items) {
            simdjson::ondemand::value value;
            if (result.get(value) || !item(value))
                return false;
        }
    } else if (type == simdjson::ondemand::json_type::object) {
        simdjson::ondemand::object fields;
        if (document.get_object().get(fields))
            return false;
        for (auto result : fields) {
            simdjson::ondemand::value value;
            if (result.value().get(value) || !item(value))
                return false;
        }
    } else {
        return true; // a single value has no entries, valid or not
    }
    // the item documents' working memory goes back with the file
    const simdjson::error_code released = _parser.allocate(0);
    Q_UNUSED(released);
    // nothing may follow the list
    return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

void ListReader::release()
{
    _document.reset();
}

std::vector<JsonObject> _list(ListReader &reader, const simdjson::padded_string &text,
                              const char *fileName)
{
    return reader.entries(text, fileName);
}

std::vector<JsonObject> _list(ListReader &reader, const QByteArray &text, const char *fileName)
{
    // the parser reads past the end of its input: give it a padded copy
    const simdjson::padded_string padded(text.constData(), size_t(text.size()));
    return reader.entries(padded, fileName);
}

EntryFields::EntryFields(JsonObject entry)
{
    for (auto field : entry) {
        const int index = keyIndex(field.key);
        if (index >= 0)
            _fields[index] = field.value;
    }
}

QString TextPool::get(std::string_view utf8)
{
    const auto it = _byUtf8.find(utf8);
    if (it != _byUtf8.cend())
        return it->second;
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    _byUtf8.emplace(std::string(utf8), text);
    return text;
}

QString TextPool::get(const QString &text)
{
    auto it = _byText.constFind(text);
    if (it != _byText.cend())
        return *it;
    _byText.insert(text, text);
    return text;
}

QStringList TextPool::one(const QString &pooled)
{
    const auto [found, added] = _ones.try_emplace(pooled.constData());
    if (added)
        found->second = QStringList{pooled};
    return found->second;
}

std::string_view textForm(const Field &value, std::string &scratch)
{
    if (!value)
        return {};
    switch (value->type()) {
    case element_type::STRING:
        return as<std::string_view>(*value);
    case element_type::INT64: {
        scratch.resize(24);
        auto [end, ec] = std::to_chars(scratch.data(), scratch.data() + scratch.size(),
                                       as<int64_t>(*value));
        return {scratch.data(), size_t(end - scratch.data())};
    }
    case element_type::UINT64: {
        scratch.resize(24);
        auto [end, ec] = std::to_chars(scratch.data(), scratch.data() + scratch.size(),
                                       as<uint64_t>(*value));
        return {scratch.data(), size_t(end - scratch.data())};
    }
    case element_type::DOUBLE:
        scratch.resize(400); // fixed notation of values just below 1e21 fits easily
        return formatDouble(as<double>(*value), scratch.data(), scratch.size());
    case element_type::BOOL:
        return as<bool>(*value) ? std::string_view("true") : std::string_view("false");
    case element_type::NULL_VALUE:
        return {};
    case element_type::ARRAY:
    case element_type::OBJECT:
        scratch = simdjson::minify(*value);
        return scratch;
    }
    return {};
}

QString _s(const Field &value)
{
    std::string scratch;
    const std::string_view text = textForm(value, scratch);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

qint64 _int(const Field &value)
{
    if (!value)
        return 0;
    switch (value->type()) {
    case element_type::INT64:
        return as<int64_t>(*value);
    case element_type::DOUBLE: {
        const double d = std::trunc(as<double>(*value));
        // clamp: the conversion of an out-of-range real is undefined
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    case element_type::STRING:
        return parseDecimalInt(as<std::string_view>(*value));
    default:
        // unsigned beyond the signed range, booleans, arrays and objects:
        // their text forms do not parse as a signed 64-bit integer
        return 0;
    }
}

std::string_view imageUtf8(const Field &value)
{
    // only a string's text form can begin with "http"
    if (!value || value->type() != element_type::STRING)
        return {};
    const std::string_view text = trimUtf8(as<std::string_view>(*value));
    if (text.substr(0, 4) != "http")
        return {};
    return text;
}

std::optional<QString> _img(const Field &value)
{
    const std::string_view text = imageUtf8(value);
    if (text.empty())
        return std::nullopt;
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QStringList _catIds(const EntryFields &entry, TextPool *pool)
{
    QVarLengthArray<QString, 4> ids;
    std::string scratch;
    auto add = [&](std::string_view text) {
        if (text.empty())
            return;
        QString id = pool ? pool->get(text) : QString::fromUtf8(text.data(), qsizetype(text.size()));
        if (!ids.contains(id))
            ids.append(std::move(id));
    };
    add(textForm(entry[Key::category_id], scratch));
    const Field &many = entry[Key::category_ids];
    if (many && many->type() == element_type::ARRAY) {
        for (element item : as<simdjson::dom::array>(*many))
            add(textForm(Field(item), scratch));
    }
    // most items list one category: they share its list
    if (pool && ids.size() == 1)
        return pool->one(ids.front());
    return QStringList(ids.cbegin(), ids.cend());
}

double _rating(const EntryFields &entry)
{
    double rating = ratingPart(entry[Key::rating]);
    if (rating <= 0)
        rating = ratingPart(entry[Key::rating_5based]) * 2;
    if (std::isnan(rating) || rating < 0)
        return 0;
    return rating > 10 ? 10 : rating;
}

QList<Category> _cats(const std::vector<JsonObject> &entries)
{
    QList<Category> categories;
    categories.reserve(qsizetype(entries.size()));
    for (const JsonObject &entry : entries) {
        const EntryFields fields(entry);
        const QString name = _s(fields[Key::category_name]);
        categories.append(Category{_s(fields[Key::category_id]), trimmedSpace(name),
                                   normalizeForSearch(name), 0});
    }
    return categories;
}

qint64 parseDecimalInt(std::string_view text)
{
    text = trimUtf8(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return 0; // "+-5", "+ 5"
    }
    qint64 value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

std::string_view trimUtf8(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 1;
        const char32_t cp = decodeAt(text, begin, &length);
        if (!isPatternSpace(cp))
            break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        size_t length = 1;
        const char32_t cp = decodeAt(text, start, &length);
        if (!isPatternSpace(cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace zelvo
