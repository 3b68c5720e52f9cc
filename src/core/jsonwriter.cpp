#include "core/jsonwriter.h"

#include <QIODevice>
#include <charconv>
#include <stdexcept>

namespace zelvo {

JsonWriter::JsonWriter(QIODevice *device)
    : _device(device)
{
    if (_device)
        _buffer.reserve(kFlushBytes + 64 * 1024);
}

void JsonWriter::separate()
{
    if (_afterKey) {
        _afterKey = false;
        return;
    }
    if (!_needComma.empty()) {
        if (_needComma.back())
            _buffer.append(',');
        _needComma.back() = true;
    }
}

void JsonWriter::beginObject()
{
    separate();
    _buffer.append('{');
    _needComma.push_back(false);
}

void JsonWriter::endObject()
{
    _needComma.pop_back();
    _buffer.append('}');
    maybeFlush();
}

void JsonWriter::beginArray()
{
    separate();
    _buffer.append('[');
    _needComma.push_back(false);
}

void JsonWriter::endArray()
{
    _needComma.pop_back();
    _buffer.append(']');
    maybeFlush();
}

void JsonWriter::key(QStringView name)
{
    separate();
    appendString(_buffer, name);
    _buffer.append(':');
    _afterKey = true;
}

void JsonWriter::key(QLatin1StringView name)
{
    // Keys given this way are plain ASCII names of the format.
    separate();
    _buffer.append('"').append(name.data(), name.size()).append("\":");
    _afterKey = true;
}

void JsonWriter::key(qint64 number)
{
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    _buffer.append('"').append(digits, end - digits).append("\":");
    _afterKey = true;
}

void JsonWriter::value(QStringView text)
{
    separate();
    appendString(_buffer, text);
    maybeFlush();
}

void JsonWriter::value(QLatin1StringView text)
{
    for (const char c : text) {
        if (uchar(c) < 0x20 || uchar(c) >= 0x80 || c == '"' || c == '\\') {
            value(QStringView(QString(text)));
            return;
        }
    }
    separate();
    _buffer.append('"').append(text.data(), text.size()).append('"');
}

void JsonWriter::value(qint64 number)
{
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    _buffer.append(digits, end - digits);
}

void JsonWriter::value(std::nullptr_t)
{
    separate();
    _buffer.append("null");
}

void JsonWriter::rawValue(QByteArrayView json)
{
    separate();
    _buffer.append(json);
    maybeFlush();
}

void JsonWriter::flush()
{
    if (!_device || _buffer.isEmpty())
        return;
    if (_device->write(_buffer) != _buffer.size())
        throw std::runtime_error("cannot write: " + _device->errorString().toStdString());
    _buffer.resize(0); // keeps the capacity
}

void JsonWriter::appendString(QByteArray &out, QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    // Worst case: six bytes per unit (\u001f); reserve once, then write
    // into the array directly.
    const qsizetype start = out.size();
    out.resize(start + 2 + text.size() * 6);
    char *o = out.data() + start;
    *o++ = '"';
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                *o++ = char(c);
                continue;
            }
            *o++ = '\\';
            switch (c) {
            case u'"': *o++ = '"'; break;
            case u'\\': *o++ = '\\'; break;
            case u'\n': *o++ = 'n'; break;
            case u'\r': *o++ = 'r'; break;
            case u'\t': *o++ = 't'; break;
            case u'\b': *o++ = 'b'; break;
            case u'\f': *o++ = 'f'; break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = kHex[c >> 4];
                *o++ = kHex[c & 0xf];
            }
        } else if (c < 0x800) {
            *o++ = char(0xc0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3f));
        } else if (c >= 0xd800 && c <= 0xdfff) {
            if (c < 0xdc00 && p < end && *p >= 0xdc00 && *p <= 0xdfff) {
                const char32_t u = 0x10000 + ((char32_t(c) - 0xd800) << 10) + (char32_t(*p++) - 0xdc00);
                *o++ = char(0xf0 | (u >> 18));
                *o++ = char(0x80 | ((u >> 12) & 0x3f));
                *o++ = char(0x80 | ((u >> 6) & 0x3f));
                *o++ = char(0x80 | (u & 0x3f));
            } else {
                *o++ = char(0xef); // U+FFFD
                *o++ = char(0xbf);
                *o++ = char(0xbd);
            }
        } else {
            *o++ = char(0xe0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3f));
            *o++ = char(0x80 | (c & 0x3f));
        }
    }
    *o++ = '"';
    out.resize(o - out.constData());
}

} // namespace zelvo
