/*
 * Collects tab-separated text in one byte buffer and passes it to a stdio stream in chunks. The
 * field, number and separator calls append and return the writer, so a record can be built as one
 * chain that ends in endLine. A failed write sets a flag that stays set, and finish reports it.
 * Callers must call finish, since no destructor writes what is left in the buffer.
 */
#include "tools/zelvo-tool/linewriter.h"

#include <charconv>
#include <cstring>

namespace zelvo::tool {

namespace {
constexpr qsizetype kChunk = 4 * 1024 * 1024;
}

LineWriter::LineWriter(std::FILE *out)
    : _out(out)
{
    // The extra 64 KiB lets a field of up to about 21,800 UTF-16 units, at 3 bytes each, be added
    // just under the flush limit without reallocating.
    _buffer.reserve(kChunk + 64 * 1024);
}

LineWriter &LineWriter::field(QStringView text)
{
    const qsizetype n = text.size();
    const qsizetype start = _buffer.size();
    _buffer.resize(start + n * 3); // a UTF-16 unit never takes more than 3 bytes
    auto *out = reinterpret_cast<unsigned char *>(_buffer.data() + start);
    const char16_t *p = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t u = p[i];
        if (u < 0x80) {
            *out++ = (u == '\t' || u == '\r' || u == '\n') ? ' ' : static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *out++ = 0xC0 | (u >> 6);
            *out++ = 0x80 | (u & 0x3F);
        } else if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00
                   && p[i + 1] < 0xE000) {
            // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. Its 4 bytes fit in the 6 set aside for two units.
            const char32_t c = 0x10000 + ((u - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
            *out++ = 0xF0 | (c >> 18);
            *out++ = 0x80 | ((c >> 12) & 0x3F);
            *out++ = 0x80 | ((c >> 6) & 0x3F);
            *out++ = 0x80 | (c & 0x3F);
        } else if (u >= 0xD800 && u < 0xE000) {
            // A lone surrogate has no UTF-8 form: write U+FFFD, as Qt does.
            *out++ = 0xEF;
            *out++ = 0xBF;
            *out++ = 0xBD;
        } else {
            *out++ = 0xE0 | (u >> 12);
            *out++ = 0x80 | ((u >> 6) & 0x3F);
            *out++ = 0x80 | (u & 0x3F);
        }
    }
    _buffer.resize(reinterpret_cast<char *>(out) - _buffer.data());
    flushIfFull();
    return *this;
}

// The bytes are copied unchanged, so unlike in the overload above a tab or newline in them would
// break up the record.
LineWriter &LineWriter::field(const char *ascii)
{
    raw(ascii, qsizetype(std::strlen(ascii)));
    return *this;
}

LineWriter &LineWriter::number(qint64 value)
{
    // The longest qint64, -9223372036854775808, takes 20 characters, so the conversion can't run
    // out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    raw(digits, end - digits);
    return *this;
}

LineWriter &LineWriter::fixed3(double value)
{
    // to_chars ignores the C locale, unlike printf under a decimal-comma locale.
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    if (result.ec == std::errc())
        raw(digits, result.ptr - digits);
    return *this;
}

LineWriter &LineWriter::tab()
{
    _buffer.append('\t');
    return *this;
}

LineWriter &LineWriter::comma()
{
    _buffer.append(',');
    return *this;
}

LineWriter &LineWriter::slash()
{
    _buffer.append('/');
    return *this;
}

LineWriter &LineWriter::endLine()
{
    _buffer.append('\n');
    flushIfFull();
    return *this;
}

bool LineWriter::finish()
{
    flush();
    if (std::fflush(_out) != 0)
        _failed = true;
    return !_failed;
}

void LineWriter::raw(const char *data, qsizetype size)
{
    _buffer.append(data, size);
    flushIfFull();
}

void LineWriter::flushIfFull()
{
    if (_buffer.size() >= kChunk)
        flush();
}

void LineWriter::flush()
{
    if (_buffer.isEmpty())
        return;
    // After a failure nothing more is written, but the buffer is still emptied below so that it
    // can't keep growing.
    if (!_failed
        && std::fwrite(_buffer.constData(), 1, size_t(_buffer.size()), _out)
               != size_t(_buffer.size()))
        _failed = true;
    _buffer.resize(0); // keeps the capacity
}

} // namespace zelvo::tool
