/*
 * Finds out which encoding subtitle bytes are in and turns them into text. Whole files go through
 * decodeSubtitle, which tries byte-order marks, then UTF-8, then a chosen or guessed code page.
 * Text from the player takes another path: subtitleTextFromBytes keeps bytes that are not UTF-8 as
 * Latin-1 characters, looksMisdecoded spots such lines, and redecodeLine turns them back into
 * bytes and decodes them properly. Both paths end in decodeCodepage, which needs an id that
 * tableIndex can find.
 */
#include "player/subtitles/subtitleencoding.h"

#include "player/subtitles/subtitlecodepages.h"


namespace zelvo {

namespace {

int tableIndex(const QString &id)
{
    // The position found here also selects the row in kTables, so the two arrays must stay in the
    // same order. Ids such as "auto", "utf-8" and "utf-16" give -1.
    for (int i = 0; i < subtitlecodepages::kCount; ++i) {
        if (id == QLatin1String(subtitlecodepages::kIds[size_t(i)]))
            return i;
    }
    return -1;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no cut sequence. Stops at the first fault, so a legacy file costs little.
bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        // Only the second byte ever has a narrower range than 0x80-0xBF. After 0xE0 it starts at
        // 0xA0, which shuts out overlong forms; after 0xED it ends at 0x9F, which shuts out
        // surrogates. 0xF0 and 0xF4 likewise mark the lower and upper ends of the four-byte range.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length test comes first, so a sequence cut off by the end of the data is refused
        // before p[1] is read.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

QString decodeUtf16(const QByteArray &bytes, qsizetype from, bool littleEndian)
{
    QString text;
    text.reserve((bytes.size() - from) / 2);
    // Surrogate pairs need no special care, as QString holds UTF-16 too. An odd last byte is
    // dropped. For FF FE 41 00, reading starts at index 2 and gives 0x0041, "A".
    for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
        const auto a = quint8(bytes.at(i));
        const auto b = quint8(bytes.at(i + 1));
        text.append(QChar(littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b)));
    }
    return text;
}

bool oneOf(const QString &hint, std::initializer_list<const char *> codes)
{
    for (const char *code : codes) {
        if (hint == QLatin1String(code))
            return true;
    }
    return false;
}

} // namespace

const QList<SubtitleEncoding> &SubtitleEncoding::all()
{
    using R = SubtitleRegion;
    // The "auto" entry must stay first, because subtitleEncodingById falls back to it. The list is
    // built once, so references to its entries stay valid.
    static const QList<SubtitleEncoding> list = {
        {QStringLiteral("auto"), QString(), std::nullopt},
        {QStringLiteral("utf-8"), QStringLiteral("UTF-8"), R::unicode},
        {QStringLiteral("cp1254"), QStringLiteral("Windows-1254"), R::turkish},
        {QStringLiteral("iso-8859-9"), QStringLiteral("ISO-8859-9"), R::turkish},
        {QStringLiteral("cp1252"), QStringLiteral("Windows-1252"), R::western},
        {QStringLiteral("iso-8859-1"), QStringLiteral("ISO-8859-1"), R::western},
        {QStringLiteral("iso-8859-15"), QStringLiteral("ISO-8859-15"), R::western},
        {QStringLiteral("cp1250"), QStringLiteral("Windows-1250"), R::central},
        {QStringLiteral("iso-8859-2"), QStringLiteral("ISO-8859-2"), R::central},
        {QStringLiteral("cp1251"), QStringLiteral("Windows-1251"), R::cyrillic},
        {QStringLiteral("koi8-r"), QStringLiteral("KOI8-R"), R::russian},
        {QStringLiteral("cp1253"), QStringLiteral("Windows-1253"), R::greek},
        {QStringLiteral("iso-8859-7"), QStringLiteral("ISO-8859-7"), R::greek},
        {QStringLiteral("cp1255"), QStringLiteral("Windows-1255"), R::hebrew},
        {QStringLiteral("cp1256"), QStringLiteral("Windows-1256"), R::arabic},
    };
    return list;
}

DecodedSubtitle decodeSubtitle(const QByteArray &bytes, const QString &chosen, const std::optional<QString> &hint)
{
    const auto at = [&bytes](qsizetype i) { return quint8(bytes.at(i)); };
    if (bytes.size() > 2 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return {QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3), QStringLiteral("utf-8")};
    if (bytes.size() > 1 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)))
        return {decodeUtf16(bytes, 2, at(0) == 0xFF), QStringLiteral("utf-16")};
    // Plain ASCII and empty input count as valid UTF-8 and end here, whatever code page was
    // chosen. When UTF-8 was chosen, invalid bytes are not sent to a guess; fromUtf8 puts
    // replacement characters in their place.
    if (chosen == u"utf-8" || isValidUtf8(bytes))
        return {QString::fromUtf8(bytes), QStringLiteral("utf-8")};
    const QString id = isLegacyCodepage(chosen) ? chosen : guessCodepage(bytes, hint);
    return {decodeCodepage(bytes, id), id};
}

QString guessCodepage(const QByteArray &bytes, const std::optional<QString> &hint)
{
    qint64 letters = 0, high = 0, upper = 0, lower = 0, turkish = 0, central = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    for (; p < end; ++p) {
        const unsigned char c = *p;
        if (c < 0x80) {
            letters += (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A);
            continue;
        }
        // Bytes 0x80-0xBF are not counted as letters, though some of them still count as Central
        // European evidence below.
        if (c >= 0xC0) {
            ++letters;
            ++high;
            if (c <= 0xDF)
                ++upper;
            else
                ++lower;
        }
        switch (c) {
        case 0xD0: case 0xDD: case 0xDE: case 0xF0: case 0xFD: case 0xFE:
            ++turkish;
            break;
        case 0x8C: case 0x8D: case 0x9D: case 0x9F: case 0xA5: case 0xAF: case 0xB3: case 0xB9:
            ++central;
            break;
        default:
            break;
        }
    }
    const QString h = hint.value_or(QString()).toLower();
    // Mostly high letters point to a non-Latin script: 7 of 10 gives 0.7 and passes, 6 of 10 does
    // not. The byte counts cannot tell these scripts apart, so the hint decides, and without a
    // matching one the text is taken as Cyrillic.
    if (letters > 0 && double(high) / double(letters) > 0.6) {
        if (h == u"el")
            return QStringLiteral("cp1253");
        if (oneOf(h, {"he", "iw"}))
            return QStringLiteral("cp1255");
        if (oneOf(h, {"ar", "fa", "ur"}))
            return QStringLiteral("cp1256");
        if (h == u"tr")
            return QStringLiteral("cp1254");
        // Lower-case Cyrillic lies at 0xC0-0xDF in KOI8-R, at 0xE0-0xFF in 1251.
        return upper > lower ? QStringLiteral("koi8-r") : QStringLiteral("cp1251");
    }
    // This must come before the Turkish test, which a single byte satisfies: with 3 central and 1
    // turkish the answer is cp1250, while a tie of 1 to 1 goes on to cp1254. A listed language
    // wins whatever the counts are.
    if (oneOf(h, {"pl", "cs", "sk", "hu", "hr", "sl", "ro", "sr", "bs"}) || central > turkish)
        return QStringLiteral("cp1250");
    if (turkish >= 1 || oneOf(h, {"tr", "az"}))
        return QStringLiteral("cp1254");
    return QStringLiteral("cp1252");
}

QString decodeCodepage(const QByteArray &bytes, const QString &id)
{
    const int index = tableIndex(id);
    Q_ASSERT(index >= 0);
    // Each byte gives exactly one UTF-16 unit, so the text can be sized up front and the loop
    // fills all of it. The table covers the upper half only: 0xE9 reads entry 0x69. Where asserts
    // are compiled out, an unknown id uses the first table.
    const char16_t *table = subtitlecodepages::kTables[index < 0 ? 0 : index];
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = p[i] < 0x80 ? char16_t(p[i]) : table[p[i] - 0x80];
    return text;
}

QString subtitleTextFromBytes(const QByteArray &bytes)
{
    // Latin-1 gives every byte the character of the same number, so toLatin1 in redecodeLine can
    // recover the original bytes.
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

bool isLegacyCodepage(const QString &id)
{
    return tableIndex(id) >= 0;
}

QString redecodeLine(const QString &line, const QString &id)
{
    if (!isLegacyCodepage(id))
        return line;
    // A character above 255 has no Latin-1 byte and would be lost in toLatin1, so such a line is
    // returned as it is.
    for (const QChar c : line) {
        if (c.unicode() > 255)
            return line;
    }
    return decodeCodepage(line.toLatin1(), id);
}

bool looksMisdecoded(const QString &line, bool automatic)
{
    bool suspect = false;
    int letters = 0;
    int highLetters = 0;
    for (const QChar ch : line) {
        const char16_t c = ch.unicode();
        if (c > 255)
            return false;
        // These are control characters in Latin-1 but mostly printable in the Windows code pages,
        // so one is proof enough.
        if (c >= 128 && c <= 159)
            return true;
        // ³ ¹ Ð Þ ð þ are rare in Latin-1 text and common as 1250/1254 letters.
        if (c == 179 || c == 185 || c == 208 || c == 222 || c == 240 || c == 254
            || (!automatic && (c == 221 || c == 253)))
            suspect = true;
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
            ++letters;
        } else if (c >= 192 && c != 215 && c != 247) {
            ++letters;
            ++highLetters;
        }
    }
    // Without a telltale character, at least 4 letters are needed and more than half must be high:
    // 3 of 4 is suspect, 2 of 4 is not.
    return suspect || (letters > 3 && double(highLetters) / double(letters) > 0.5);
}

const SubtitleEncoding &subtitleEncodingById(const QString &id)
{
    const QList<SubtitleEncoding> &list = SubtitleEncoding::all();
    for (const SubtitleEncoding &entry : list) {
        if (entry.id == id)
            return entry;
    }
    return list.first();
}

} // namespace zelvo
