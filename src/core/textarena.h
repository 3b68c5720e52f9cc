#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

namespace zelvo {

// A piece of block as a string of its own, sharing block's buffer instead
// of owning a copy (a playlist's links are cut out of one buffer so). The
// piece must lie inside block and end with a '\0' in the block, so that the
// string is terminated like any other; the block stays alive as long as
// one of its pieces does. Changing such a string copies it first as usual
// while the block is shared.
inline QString sharedText(const QString &block, const QChar *at, qsizetype size)
{
    QStringPrivate whole = block.data_ptr();
    QStringPrivate piece(whole.d_ptr(), reinterpret_cast<char16_t *>(const_cast<QChar *>(at)), size);
    if (piece.d_ptr())
        piece.d_ptr()->ref();
    return QString(std::move(piece));
}

// Hands out texts (of a catalogue build, a converted playlist's index) as
// ordinary QStrings that share a few large blocks instead of one heap
// block each. Every string holds one reference to its block, so copies
// only count references, a string that is written to first copies itself
// out as any shared QString does, and a block goes when the arena and the
// last of its strings are gone: a text kept elsewhere keeps only its own
// block alive. Each text is followed by a '\0' in the block, as utf16()
// promises. One arena per thread.
class TextArena {
public:
    // blockUnits: the UTF-16 units of a block; longer texts get their own.
    explicit TextArena(qsizetype blockUnits = 8192);
    ~TextArena();
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;

    // An empty text is null when the input is, as QStringView::toString()
    // and QString::fromUtf8() make it.
    QString text(QStringView text);
    // UTF-8 that the caller has checked is valid.
    QString fromUtf8(std::string_view utf8);
    QString fromLatin1(std::string_view latin1);
    // units UTF-16 code units at bytes, which need not be aligned
    QString fromUtf16Bytes(const char *bytes, qsizetype units);
    // An item key: an ASCII prefix and QString::number(id).
    QString key(std::string_view prefix, qint64 id);

private:
    using Block = QTypedArrayData<char16_t>;
    // room for units plus the '\0' in the current block, or nullptr when
    // such a text gets a block of its own
    char16_t *room(qsizetype units);
    QString handOut(char16_t *begin, qsizetype size);

    qsizetype _blockUnits;
    Block *_block = nullptr; // the arena's own reference
    char16_t *_next = nullptr;
    char16_t *_end = nullptr;
};

} // namespace zelvo
