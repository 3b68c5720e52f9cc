/*
 * Packs texts and text maps as UTF-8 into one growing byte array, and reads the maps back. Texts
 * are written at the old end after growArena has made room, and come back as an ArenaSpan: an
 * offset, which stays right when the array moves, where a pointer would not. readTextMap relies on
 * the exact layout that appendTextMap writes.
 */
#include "data/m3u/compactmap.h"

#include "core/hugepages.h"

#include <QStringEncoder>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace zelvo {

namespace {

constexpr qsizetype kLargeArena = qsizetype(4) << 20;

// Makes room for up to more bytes after the arena's end.
void growArena(QByteArray &arena, qsizetype more)
{
    // The limit comes from ArenaSpan, whose offset and size have 32 bits.
    const qsizetype most = arena.size() + more;
    if (most > qsizetype(std::numeric_limits<quint32>::max()))
        throw std::length_error("a compact map's texts exceed 4 GiB");
    // Grown by doubling: resize alone would reallocate on every text.
    if (most > arena.capacity()) {
        // A full arena of 3 MiB that needs one more byte gets 6 MiB, and so takes the large path
        // below.
        const qsizetype room = std::max(most, 2 * arena.capacity());
        if (room < kLargeArena) {
            arena.reserve(room);
        } else {
            // A large arena moves into fresh room advised before it is
            // touched: tens of megabytes in 2 MB pages, not 4 KB ones.
            QByteArray larger;
            larger.reserve(room);
            adviseHugePages(larger.constData(), size_t(larger.capacity()));
            larger.append(arena);
            arena.swap(larger);
        }
    }
    // The added bytes are not initialised: the caller must fill them or cut them off.
    arena.resize(most);
}

} // namespace

ArenaSpan appendUtf8ToArena(QByteArray &arena, QUtf8StringView text)
{
    const qsizetype at = arena.size();
    growArena(arena, text.size());
    if (!text.isEmpty())
        std::memcpy(arena.data() + at, text.data(), size_t(text.size()));
    return ArenaSpan{quint32(at), quint32(text.size())};
}

ArenaSpan appendToArena(QByteArray &arena, QStringView text)
{
    const qsizetype at = arena.size();
    // Nearly every key, id and link is ASCII: a byte per unit, sized once.
    if (QtPrivate::isAscii(text)) {
        growArena(arena, text.size());
        char *to = arena.data() + at;
        for (const QChar c : text)
            *to++ = char(c.unicode());
        return ArenaSpan{quint32(at), quint32(text.size())};
    }
    // A UTF-16 unit takes at most three bytes, and a surrogate pair four for its two units, so
    // this is room enough for the encoder; the resize below cuts off what it left.
    growArena(arena, 3 * text.size());
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *const end = encoder.appendToBuffer(arena.data() + at, text);
    arena.resize(end - arena.constData());
    return ArenaSpan{quint32(at), quint32(arena.size() - at)};
}

namespace {

void appendLength(QByteArray &arena, quint32 size)
{
    arena.append(reinterpret_cast<const char *>(&size), sizeof size);
}

} // namespace

ArenaSpan appendTextMap(QByteArray &arena, const QMap<QString, QString> &map)
{
    const qsizetype at = arena.size();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        for (const QString *text : {&it.key(), &it.value()}) {
            const qsizetype length = arena.size();
            // Holds the length's place until the encoded size is known.
            appendLength(arena, 0);
            const quint32 size = appendToArena(arena, *text).size;
            std::memcpy(arena.data() + length, &size, sizeof size);
        }
    }
    return ArenaSpan{quint32(at), quint32(arena.size() - at)};
}

QMap<QString, QString> readTextMap(const QByteArray &arena, ArenaSpan span)
{
    QMap<QString, QString> map;
    const char *p = arena.constData() + span.at;
    const char *const end = p + span.size;
    const auto next = [&p] {
        quint32 size = 0;
        // Copied rather than read through a pointer, as lengths follow texts of any size and need
        // not be aligned.
        std::memcpy(&size, p, sizeof size);
        p += sizeof size;
        const QString text = size ? QString::fromUtf8(p, size) : QString();
        p += size;
        return text;
    };
    while (p < end) {
        // The key is read in a statement of its own, because the order in which arguments are
        // evaluated is not fixed.
        QString key = next();
        map.insert(std::move(key), next());
    }
    return map;
}

} // namespace zelvo
