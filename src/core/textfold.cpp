#include "core/textfold.h"

#include <QScreen>
#include <QWindow>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <utility>

namespace zelvo {

namespace {

// The site that hosts the terms and privacy pages.
constexpr char _webHost[] = "https://zelvoiptv.com";

struct FoldGroup {
    char16_t letter;
    const char16_t *units;
};

// Turkish and common Latin accents that search treats as their base letter.
constexpr FoldGroup _searchGroups[] = {
    {u'a', u"ÀÁÄàáâä"},
    {u'c', u"Çç"},
    {u'e', u"ÈÉèéê"},
    {u'g', u"Ğğ"},
    {u'i', u"Iìíîİı"},
    {u'n', u"Ññ"},
    {u'o', u"ÓÖòóôö"},
    {u's', u"Şş"},
    {u'u', u"ÚÜùúûü"},
};

// Further lower-case Latin letters that only sorting folds.
constexpr FoldGroup _sortGroups[] = {
    {u'a', u"ãåæāăą"},
    {u'c', u"ćĉċč"},
    {u'd', u"ďđ"},
    {u'e', u"ëēĕėęě"},
    {u'g', u"ĝġģ"},
    {u'h', u"ĥħ"},
    {u'i', u"ïĩīĭį"},
    {u'j', u"ĵ"},
    {u'k', u"ķ"},
    {u'l', u"ĺļľŀł"},
    {u'n', u"ńņň"},
    {u'o', u"õøōŏő"},
    {u'r', u"ŕŗř"},
    {u's', u"śŝš"},
    {u't', u"ţťŧ"},
    {u'u', u"ũūŭůűų"},
    {u'w', u"ŵ"},
    {u'y', u"ýÿŷ"},
    {u'z', u"źżž"},
};

// Both maps stay below these bounds, so a lookup is one index; 0 means "not in the map".
constexpr char16_t _searchEnd = 0x160;
constexpr char16_t _sortEnd = 0x180;

template<std::size_t N, std::size_t G>
constexpr std::array<char16_t, N> _mapTable(const FoldGroup (&groups)[G])
{
    std::array<char16_t, N> table {};
    for (const FoldGroup &g : groups) {
        for (const char16_t *p = g.units; *p; ++p)
            table[*p] = g.letter;
    }
    return table;
}

constexpr auto _searchMap = _mapTable<_searchEnd>(_searchGroups);
constexpr auto _sortMap = _mapTable<_sortEnd>(_sortGroups);

constexpr char16_t searchLetter(char16_t unit)
{
    return unit < _searchEnd ? _searchMap[unit] : 0;
}

// Full (locale-independent) lower case of one unit, kept only when it is one unit.
char16_t _lowerUnit(char16_t unit)
{
    const QString lower = QString(QChar(unit)).toLower();
    return lower.size() == 1 ? lower.at(0).unicode() : unit;
}

// Search folding of one unit alone, when that is a single unit.
char16_t searchFoldUnit(char16_t unit)
{
    if (const char16_t letter = searchLetter(unit))
        return letter;
    return _lowerUnit(unit);
}

constexpr std::size_t _latinSize = 592;

std::array<char16_t, _latinSize> _buildLatin()
{
    std::array<char16_t, _latinSize> table {};
    for (std::size_t i = 0; i < _latinSize; ++i) {
        const auto u = char16_t(i);
        // Lower case, then the search letter of the unit itself, then that of
        // its lower case (so Â reaches a through â); a mapping that would
        // give several units leaves the unit as it is.
        char16_t x = _lowerUnit(u);
        if (const char16_t letter = searchLetter(u))
            x = letter;
        x = searchFoldUnit(x);
        if (x < _sortEnd && _sortMap[x])
            x = _sortMap[x];
        table[i] = x;
    }
    return table;
}

const std::array<char16_t, _latinSize> &latinTable()
{
    // Built once on first use; the static's initialisation is thread-safe.
    static const std::array<char16_t, _latinSize> table = _buildLatin();
    return table;
}

// Folded units from 592 up, shared by all threads: a racing fill writes the
// same value, so relaxed order is enough. 0 means "not met yet" (no unit in
// this range lower-cases to U+0000).
std::atomic<char16_t> _wide[0x10000 - _latinSize];

char16_t wideFold(char16_t unit)
{
    std::atomic<char16_t> &slot = _wide[unit - _latinSize];
    char16_t folded = slot.load(std::memory_order_relaxed);
    if (folded == 0) {
        folded = _lowerUnit(unit);
        slot.store(folded, std::memory_order_relaxed);
    }
    return folded;
}

inline bool isAsciiDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

inline bool isCombiningMark(char16_t unit)
{
    return unit >= 0x300 && unit <= 0x36F;
}

inline char16_t sortFold(char16_t unit)
{
    if (unit < 128) {
        if (unit == u'.' || unit == u'_')
            return u' ';
        if (unit >= u'A' && unit <= u'Z')
            return unit + 32;
        return unit;
    }
    if (unit < _latinSize)
        return latinTable()[unit];
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit;
    return wideFold(unit);
}

} // namespace

// Every character of the class is one UTF-16 unit.
QStringView trimSpace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isPatternSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isPatternSpace(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

QString trimmedSpace(const QString &text)
{
    const QStringView cut = trimSpace(QStringView(text));
    return cut.size() == text.size() ? text : cut.toString();
}

QString normalizeForSearch(QStringView text)
{
    return normalizeForSearch(text.toString());
}

QString normalizeForSearch(QString &&text)
{
    QString out = std::move(text);
    // The mapped letters are all single units outside the surrogates, so a
    // unit walk sees every one of them. ASCII is lowered on the way; only a
    // text with other units left needs Qt's lower case.
    QChar *data = out.data();
    bool wide = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        char16_t unit = data[i].unicode();
        if (const char16_t letter = searchLetter(unit))
            unit = letter;
        if (unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit + 32);
        wide = wide || unit >= 0x80;
        data[i] = QChar(unit);
    }
    // Qt lower-cases each code point on its own (no context rules), so one
    // call over the whole text is the per-character mapping.
    return wide ? std::move(out).toLower() : out;
}

char16_t foldForSort(char16_t unit)
{
    return sortFold(unit);
}

int naturalCompare(QStringView a, QStringView b)
{
    // Equal texts need no early test: the walk finds no difference, the tie
    // stays 0 and the final code-unit comparison gives 0.
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    const QChar *pa = a.data();
    const QChar *pb = b.data();
    qsizetype i = 0;
    qsizetype j = 0;
    int tie = 0;

    while (i < n && j < m) {
        const char16_t c = pa[i].unicode();
        const char16_t d = pb[j].unicode();
        const bool cDigit = isAsciiDigit(c);
        const bool dDigit = isAsciiDigit(d);

        if (cDigit && dDigit) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < n && pa[i] == u'0')
                ++i;
            while (j < m && pb[j] == u'0')
                ++j;
            qsizetype k = i;
            qsizetype l = j;
            while (k < n && isAsciiDigit(pa[k].unicode()))
                ++k;
            while (l < m && isAsciiDigit(pb[l].unicode()))
                ++l;
            if (k - i != l - j)
                return k - i < l - j ? -1 : 1;
            for (qsizetype p = 0; p < k - i; ++p) {
                const char16_t x = pa[i + p].unicode();
                const char16_t y = pb[j + p].unicode();
                if (x != y)
                    return x < y ? -1 : 1;
            }
            // Same value: fewer leading zeros first, but only if nothing else differs.
            if (tie == 0 && k - startA != l - startB)
                tie = k - startA < l - startB ? -1 : 1;
            i = k;
            j = l;
            continue;
        }
        if (c == d) {
            ++i;
            ++j;
            continue;
        }
        if (isCombiningMark(c)) {
            ++i;
            continue;
        }
        if (isCombiningMark(d)) {
            ++j;
            continue;
        }
        if (cDigit != dDigit) {
            // Separators (space, "!".."/", "_") sort before a number, letters after it.
            if (cDigit)
                return sortFold(d) < u'0' ? 1 : -1;
            return sortFold(c) < u'0' ? -1 : 1;
        }
        const char16_t fc = sortFold(c);
        const char16_t fd = sortFold(d);
        if (fc != fd)
            return fc < fd ? -1 : 1;
        ++i;
        ++j;
    }

    while (i < n && isCombiningMark(pa[i].unicode()))
        ++i;
    while (j < m && isCombiningMark(pb[j].unicode()))
        ++j;
    if (i < n)
        return 1;
    if (j < m)
        return -1;
    if (tie != 0)
        return tie;
    const int plain = a.compare(b, Qt::CaseSensitive);
    return plain < 0 ? -1 : (plain > 0 ? 1 : 0);
}

NaturalPrefix naturalPrefix(QStringView name)
{
    // Sixteen 16-bit places, the first the most significant; a place holds
    // the unit's fold plus one, 0 where the prefix has ended. Without digits
    // and combining marks naturalCompare walks both names unit by unit and
    // the first differing fold decides.
    NaturalPrefix prefix;
    for (qsizetype i = 0; i < name.size() && i < 16; ++i) {
        const char16_t unit = name[i].unicode();
        if (isAsciiDigit(unit) || isCombiningMark(unit))
            break;
        const char16_t fold = sortFold(unit);
        if (fold == 0xFFFF)
            break;
        prefix.words[i / 4] |= quint64(fold + 1) << (48 - 16 * (i % 4));
    }
    return prefix;
}

int compareNaturalPrefixes(const NaturalPrefix &a, const NaturalPrefix &b)
{
    for (int w = 0; w < 4; ++w) {
        const quint64 x = a.words[w];
        const quint64 y = b.words[w];
        if (x != y) {
            const int shift = (63 - std::countl_zero(x ^ y)) / 16 * 16; // the first differing place
            const quint64 px = (x >> shift) & 0xFFFF;
            const quint64 py = (y >> shift) & 0xFFFF;
            if (px == 0 || py == 0) // one name's prefix ended there: the walk decides
                return 0;
            return px < py ? -1 : 1;
        }
        if ((x & 0xFFFF) == 0) // both ended in this word
            return 0;
    }
    return 0;
}

// The white space is the patterns' own class, not Unicode's; the years use
// [0-9] so that no other script's digits count.
const QRegularExpression &yearRegex()
{
    static const QRegularExpression _yearRe(
        QStringLiteral("[\\(\\[" ZELVO_SPACE_CHARS "\\-](19[2-9][0-9]|20[0-3][0-9])[\\)\\]]?" ZELVO_SPACE "*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return _yearRe;
}

std::optional<int> extractYear(QStringView title)
{
    static const QRegularExpression _yearAnyRe(
        QStringLiteral(R"(\((19[2-9][0-9]|20[0-3][0-9])\))"));
    QRegularExpressionMatch match = yearRegex().match(title);
    if (!match.hasMatch())
        match = _yearAnyRe.match(title);
    if (!match.hasMatch())
        return std::nullopt;
    return match.capturedView(1).toInt();
}

QString fileSafeName(QStringView text)
{
    QString out = text.toString();
    QChar *data = out.data();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = data[i].unicode();
        switch (u) {
        case u'\\': case u'/': case u':': case u'*': case u'?':
        case u'"': case u'<': case u'>': case u'|':
            data[i] = QChar(u' ');
            break;
        default:
            if (u < 0x20)
                data[i] = QChar(u' ');
        }
    }
    return std::move(out).simplified();
}

QString formatBytes(qint64 bytes)
{
    if (bytes < 1)
        return {};
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = double(bytes);
    int index = 0;
    while (v >= 1024 && index < 4) {
        v /= 1024;
        ++index;
    }
    // The digit count is chosen before rounding (99.95 KB shows as "100.0 KB");
    // std::round takes halves away from zero, which printf-style formatting does not.
    const bool oneDigit = index != 0 && v < 100;
    const QString number = oneDigit
        ? QString::number(std::round(v * 10) / 10, 'f', 1)
        : QString::number(std::round(v), 'f', 0);
    return number + QLatin1Char(' ') + QLatin1String(units[index]);
}

bool isWindowFullscreen(const QWindow *window)
{
    // The window's own state: comparing its size with a display is wrong
    // with several displays and for a borderless maximised window.
    if (!window)
        return false;
    return window->visibility() == QWindow::FullScreen || (window->windowStates() & Qt::WindowFullScreen);
}

void setWindowFullscreen(QWindow *window, bool enter)
{
    if (!window)
        return;
    if (enter)
        window->showFullScreen();
    else
        window->showNormal();
}

namespace Links {

QString appTerms(const QString &languageCode)
{
    return QLatin1String(_webHost)
        + (languageCode == QLatin1String("tr") ? QLatin1String("/kullanim-kosullari.html")
                                                : QLatin1String("/terms.html"));
}

QString privacyFor(const QString &languageCode)
{
    return QLatin1String(_webHost)
        + (languageCode == QLatin1String("tr") ? QLatin1String("/gizlilik.html")
                                                : QLatin1String("/privacy.html"));
}

} // namespace Links

} // namespace zelvo
