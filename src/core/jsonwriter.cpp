#include "core/jsonwriter.h"

#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelvo {

namespace {

// Room for `bytes` more at the end, returned for writing: QByteArray's
// append of a run of bytes goes through its general insert, and the
// writer only ever adds at the end.
char *grow(QByteArray &buffer, qsizetype bytes)
{
    const qsizetype at = buffer.size();
    buffer.resize(at + bytes);
    return buffer.data() + at;
}

void appendBytes(QByteArray &buffer, const char *bytes, qsizetype size)
{
    std::memcpy(grow(buffer, size), bytes, size_t(size));
}

// The number's decimal text, between `before` and `after` when they are
// not empty.
void appendNumber(QByteArray &buffer, qint64 number, QLatin1StringView before, QLatin1StringView after)
{
    char *o = grow(buffer, before.size() + 20 + after.size());
    o = std::copy(before.begin(), before.end(), o);
    o = std::to_chars(o, o + 20, number).ptr;
    o = std::copy(after.begin(), after.end(), o);
    buffer.resize(o - buffer.constData());
}

} // namespace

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
    char *o = grow(_buffer, name.size() + 3);
    *o++ = '"';
    o = std::copy(name.begin(), name.end(), o);
    *o++ = '"';
    *o = ':';
    _afterKey = true;
}

void JsonWriter::key(qint64 number)
{
    separate();
    appendNumber(_buffer, number, QLatin1StringView("\""), QLatin1StringView("\":"));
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
    char *o = grow(_buffer, text.size() + 2);
    *o++ = '"';
    o = std::copy(text.begin(), text.end(), o);
    *o = '"';
}

void JsonWriter::value(qint64 number)
{
    separate();
    appendNumber(_buffer, number, {}, {});
}

void JsonWriter::value(std::nullptr_t)
{
    separate();
    appendBytes(_buffer, "null", 4);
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
#if defined(__SSE2__)
        // Printable ASCII needs no escape and is one byte a unit: eight
        // units at a time while they are all such, as most texts are.
        const __m128i space = _mm_set1_epi16(0x20);
        const __m128i del = _mm_set1_epi16(0x7f);
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i backslash = _mm_set1_epi16(u'\\');
        while (end - p >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // Signed: units from 0x8000 up count as below 0x20.
            const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(units, space), _mm_cmpgt_epi16(units, del));
            const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash));
            if (_mm_movemask_epi8(_mm_or_si128(outside, escaped)) != 0)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(units, units));
            o += 8;
            p += 8;
        }
        if (p == end)
            break;
#endif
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
