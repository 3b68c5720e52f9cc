#include "core/jsonwriter.h"

#include <QIODevice>
#include <QString>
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

void JsonWriter::key(QUtf8StringView name)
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

void JsonWriter::value(QUtf8StringView text)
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

namespace {

// Writes the JSON escape of an ASCII character that needs one.
char *escapeAscii(char *o, unsigned c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *o++ = '\\';
    switch (c) {
    case '"': *o++ = '"'; break;
    case '\\': *o++ = '\\'; break;
    case '\n': *o++ = 'n'; break;
    case '\r': *o++ = 'r'; break;
    case '\t': *o++ = 't'; break;
    case '\b': *o++ = 'b'; break;
    case '\f': *o++ = 'f'; break;
    default:
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 0xf];
    }
    return o;
}

// The length of the well-formed UTF-8 sequence of more than one byte at p
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF), or
// 0 when there is none.
int sequenceLength(const unsigned char *p, const unsigned char *end)
{
    const auto continuation = [](unsigned char c) { return (c & 0xc0) == 0x80; };
    const unsigned char lead = p[0];
    const qsizetype left = end - p;
    if (lead >= 0xc2 && lead <= 0xdf)
        return left >= 2 && continuation(p[1]) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        if (left < 3 || !continuation(p[1]) || !continuation(p[2]))
            return 0;
        if ((lead == 0xe0 && p[1] < 0xa0) || (lead == 0xed && p[1] >= 0xa0))
            return 0;
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
            return 0;
        if ((lead == 0xf0 && p[1] < 0x90) || (lead == 0xf4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

void JsonWriter::appendString(QByteArray &out, QStringView text)
{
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
            o = escapeAscii(o, c);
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

void JsonWriter::appendString(QByteArray &out, QUtf8StringView text)
{
    // Valid UTF-8 comes out as it stands, escapes apart, which is what
    // encoding its decoded text gives; anything else takes the decoding,
    // whose replacement characters the UTF-16 path then writes.
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    const qsizetype start = out.size();
    out.resize(start + 2 + text.size() * 6);
    char *o = out.data() + start;
    *o++ = '"';
    while (p < end) {
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // Signed: bytes from 0x80 up count as below 0x20, and are
            // looked at one by one.
            const __m128i special = _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                                              _mm_cmpeq_epi8(bytes, backslash)));
            if (_mm_movemask_epi8(special) != 0)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
            o += 16;
            p += 16;
        }
        if (p == end)
            break;
#endif
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int length = sequenceLength(p, end);
            if (length == 0) {
                out.resize(start);
                appendString(out, QStringView(QString::fromUtf8(text.data(), text.size())));
                return;
            }
            std::memcpy(o, p, size_t(length));
            o += length;
            p += length;
            continue;
        }
        ++p;
        if (c >= 0x20 && c != '"' && c != '\\') {
            *o++ = char(c);
            continue;
        }
        o = escapeAscii(o, c);
    }
    *o++ = '"';
    out.resize(o - out.constData());
}

} // namespace zelvo
