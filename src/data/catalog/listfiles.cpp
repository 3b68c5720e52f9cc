#include "data/catalog/listfiles.h"

#include "data/catalog/catalogbuild.h"
#include "data/catalog/jsonelement.h"
#include "data/catalog/listset.h"
#include "data/catalog/liststream.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace zelvo {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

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

} // namespace zelvo
