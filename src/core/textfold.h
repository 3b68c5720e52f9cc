#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <optional>

class QWindow;

namespace zelvo {

// The white space of the text patterns and of every trim of provider text:
// tab, line feed, vertical tab, form feed, carriage return, space, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
// Not Unicode's own list, which adds U+0085 and leaves out U+FEFF: Qt's
// trimmed() and the Unicode-property \s of its patterns follow that one.
inline bool isPatternSpace(char32_t c)
{
    // Inline: it is asked of nearly every character a playlist has.
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0d);
    switch (c) {
    case 0xa0: case 0x1680: case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000: case 0xfeff:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}
inline bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
// The text without pattern white space at both ends.
QStringView trimSpace(QStringView text);
QString trimmedSpace(const QString &text); // shares the text when nothing is cut

// The same class for patterns, as the inside of a bracket expression and
// as a whole class; spelled out, since \s depends on the pattern's options.
#define ZELVO_SPACE_CHARS "\\t\\n\\x{0b}\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}"
#define ZELVO_SPACE "[" ZELVO_SPACE_CHARS "]"

// Search form of a text: Turkish and common Latin accents folded, lower case.
QString normalizeForSearch(QStringView text);
QString normalizeForSearch(QString &&text); // in place

// The per-code-unit fold that naturalCompare uses.
char16_t foldForSort(char16_t unit);

// Natural order of names: digit runs by value, letters folded; -1, 0 or 1.
int naturalCompare(QStringView a, QStringView b);

// The folded first units of a name, for sorting many names: where two
// prefixes differ in a place both fill, naturalCompare orders the names as
// the prefixes do. It stops at a digit or a combining mark.
struct NaturalPrefix {
    quint64 words[4] = {0, 0, 0, 0};
};
NaturalPrefix naturalPrefix(QStringView name);
// -1 or 1 when the prefixes decide naturalCompare's answer; 0 when they do not.
int compareNaturalPrefixes(const NaturalPrefix &a, const NaturalPrefix &b);

// A year 1920..2039 at the end of a title (or in parentheses anywhere).
std::optional<int> extractYear(QStringView title);

// The trailing-year pattern: a title's year at its end.
const QRegularExpression &yearRegex();

// A name usable as a file or folder name.
QString fileSafeName(QStringView text);

// "512 B", "1.5 KB", "150 MB"; empty below 1.
QString formatBytes(qint64 bytes);

bool isWindowFullscreen(const QWindow *window);
void setWindowFullscreen(QWindow *window, bool enter);

namespace Links {
QString appTerms(const QString &languageCode);
QString privacyFor(const QString &languageCode);
} // namespace Links

} // namespace zelvo
