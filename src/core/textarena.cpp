#include "core/textarena.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

namespace zelvo {

namespace {

void release(QTypedArrayData<char16_t> *block)
{
    if (block && !block->deref())
        QTypedArrayData<char16_t>::deallocate(block);
}

} // namespace

TextArena::TextArena(qsizetype blockUnits) : _blockUnits(blockUnits) {}

TextArena::~TextArena()
{
    release(_block);
}

char16_t *TextArena::room(qsizetype units)
{
    // a long text would leave most of a block unused behind it
    if (units + 1 > _blockUnits / 8)
        return nullptr;
    if (_block && _end - _next >= units + 1)
        return _next;
    release(_block);
    auto [block, data] = Block::allocate(_blockUnits);
    if (!block)
        throw std::bad_alloc();
    _block = block;
    _next = data;
    _end = data + _blockUnits;
    return _next;
}

QString TextArena::handOut(char16_t *begin, qsizetype size)
{
    begin[size] = u'\0';
    _next = begin + size + 1;
    // The string adopts the reference taken here. Its capacity runs to the
    // block's end: only a sole owner can write there, when no other text of
    // the block is left to overwrite.
    _block->ref();
    return QString(QString::DataPointer(_block, begin, size));
}

namespace {

// Empty texts stay null or not as Qt's own conversions make them.
QString emptyLike(bool null)
{
    return null ? QString() : QStringView(u"").toString();
}

} // namespace

QString TextArena::text(QStringView text)
{
    if (text.isEmpty())
        return emptyLike(text.isNull());
    char16_t *at = room(text.size());
    if (!at)
        return text.toString();
    std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return handOut(at, text.size());
}

QString TextArena::fromUtf8(std::string_view utf8)
{
    if (utf8.empty())
        return emptyLike(utf8.data() == nullptr);
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
    const size_t size = utf8.size();
    char16_t *at = room(qsizetype(size));
    if (!at)
        return QString::fromUtf8(utf8.data(), qsizetype(size));
    // Widened as ASCII in one pass; any other byte leaves the room unused
    // and the text to Qt's decoder.
    unsigned char seen = 0;
    for (size_t i = 0; i < size; ++i) {
        at[i] = bytes[i];
        seen |= bytes[i];
    }
    if (seen & 0x80)
        return text(QString::fromUtf8(utf8.data(), qsizetype(size)));
    return handOut(at, qsizetype(size));
}

QString TextArena::fromLatin1(std::string_view latin1)
{
    if (latin1.empty())
        return emptyLike(latin1.data() == nullptr);
    const auto *bytes = reinterpret_cast<const unsigned char *>(latin1.data());
    char16_t *at = room(qsizetype(latin1.size()));
    if (!at)
        return QString::fromLatin1(latin1.data(), qsizetype(latin1.size()));
    for (size_t i = 0; i < latin1.size(); ++i)
        at[i] = bytes[i];
    return handOut(at, qsizetype(latin1.size()));
}

QString TextArena::fromUtf16Bytes(const char *bytes, qsizetype units)
{
    if (units == 0)
        return emptyLike(bytes == nullptr);
    char16_t *at = room(units);
    if (!at) {
        QString text(units, Qt::Uninitialized);
        std::memcpy(text.data(), bytes, size_t(units) * 2);
        return text;
    }
    std::memcpy(at, bytes, size_t(units) * 2);
    return handOut(at, units);
}

QString TextArena::key(std::string_view prefix, qint64 id)
{
    char text[48];
    const size_t size = std::min(prefix.size(), sizeof text - 24);
    std::memcpy(text, prefix.data(), size);
    const auto [end, ec] = std::to_chars(text + size, text + sizeof text, id);
    Q_UNUSED(ec); // 24 places hold any qint64
    return fromLatin1(std::string_view(text, size_t(end - text)));
}

} // namespace zelvo
