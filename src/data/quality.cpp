#include "data/quality.h"

#include "core/textfold.h"

#include <QList>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace zelvo {
namespace {

// The patterns are written in ECMAScript's dialect, whose \s is Unicode white
// space; PCRE2's \s without UCP is ASCII only, and names scraped from web
// pages often carry no-break spaces. \v is spelt \x{0B}: in PCRE2 it is a class.
constexpr QStringView kSpaceClass =
    u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    u"\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

bool isSpace(QChar c)
{
    return isPatternSpace(c.unicode());
}

QString withEcmaSpace(QStringView pattern)
{
    QString out;
    out.reserve(pattern.size() * 2);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar next = pattern[++i];
            if (next == u's') {
                if (inClass)
                    out += kSpaceClass;
                else
                    out += u'[' + kSpaceClass.toString() + u']';
            } else {
                out += c;
                out += next;
            }
            continue;
        }
        if (c == u'[' && !inClass)
            inClass = true;
        else if (c == u']' && inClass)
            inClass = false;
        out += c;
    }
    return out;
}

QRegularExpression compile(QStringView pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression re(withEcmaSpace(pattern), options);
    Q_ASSERT_X(re.isValid(), "parseQuality", qPrintable(re.errorString()));
    re.optimize();
    return re;
}

constexpr auto kCi = QRegularExpression::CaseInsensitiveOption;
constexpr auto kUni = QRegularExpression::UseUnicodePropertiesOption;

// Every match of a pattern contains one of its needles, so a name whose
// case-folded form holds none of them skips the pattern. Needles hold no
// white space: the spaces that replace earlier matches cannot make one.
QStringList needles(std::initializer_list<QStringView> words)
{
    QStringList folded;
    for (QStringView word : words)
        folded.append(word.toString().toCaseFolded());
    return folded;
}

bool containsAny(const QString &folded, const QStringList &needles)
{
    for (const QString &needle : needles) {
        if (folded.contains(needle))
            return true;
    }
    return false;
}

struct QualityToken {
    QRegularExpression pattern;
    QString label;
    qint64 rank;
    QStringList needles;
};

const std::array<QualityToken, 7> &_qualityTokens()
{
    static const std::array<QualityToken, 7> tokens{{
        {compile(u"(?<![A-Za-z0-9])(4K|UHD|2160P|ᵁᴴᴰ|⁴ᴷ)(?![A-Za-z0-9])", kCi),
         QStringLiteral("4K"), 2160, needles({u"4K", u"UHD", u"2160P", u"ᵁᴴᴰ", u"⁴ᴷ"})},
        {compile(u"(?<![A-Za-z0-9])(FHD|FULL\\s?HD|1080[PI]|ᶠᴴᴰ)(?![A-Za-z0-9])", kCi),
         QStringLiteral("FHD"), 1080, needles({u"FHD", u"FULL", u"1080", u"ᶠᴴᴰ"})},
        {compile(u"(?<![A-Za-z0-9])(HD|720P|ᴴᴰ)(?![A-Za-z0-9])", kCi),
         QStringLiteral("HD"), 720, needles({u"HD", u"720P", u"ᴴᴰ"})},
        {compile(u"(?<![A-Za-z0-9])(576P)(?![A-Za-z0-9])", kCi),
         QStringLiteral("SD"), 576, needles({u"576P"})},
        {compile(u"(?<![A-Za-z0-9])(SD|480P|ˢᴰ)(?![A-Za-z0-9])", kCi),
         QStringLiteral("SD"), 480, needles({u"SD", u"480P", u"ˢᴰ"})},
        {compile(u"(?<![A-Za-z0-9])(360P)(?![A-Za-z0-9])", kCi),
         QStringLiteral("360p"), 360, needles({u"360P"})},
        {compile(u"(?<![A-Za-z0-9])(LQ)(?![A-Za-z0-9])", kCi),
         QStringLiteral("LQ"), 300, needles({u"LQ"})},
    }};
    return tokens;
}

const QRegularExpression &_modifiers()
{
    static const QRegularExpression re = compile(
        u"(?<![A-Za-z0-9])(HEVC|H\\.?265|H\\.?264|RAW|ʳᵃʷ|ᴿᴬᵂ|50\\s?FPS|60\\s?FPS|25\\s?FPS|HDR|"
        u"YEDEK|BACKUP)(?![A-Za-z0-9])",
        kCi);
    return re;
}

const QStringList &modifierNeedles()
{
    static const QStringList words = needles({u"HEVC", u"265", u"264", u"RAW", u"ʳᵃʷ", u"ᴿᴬᵂ", u"FPS",
                                              u"HDR", u"YEDEK", u"BACKUP"});
    return words;
}

const QRegularExpression &_rawRe()
{
    static const QRegularExpression re = compile(u"RAW|ʳᵃʷ|ᴿᴬᵂ", kCi);
    return re;
}

const QRegularExpression &_bitrate()
{
    static const QRegularExpression re =
        compile(u"[\\[(]\\s*\\d+\\s*(KB|KBPS|MB|MBPS)\\s*[\\])]", kCi);
    return re;
}

const QRegularExpression &emptyBrackets()
{
    static const QRegularExpression re = compile(u"[\\(\\[\\{]\\s*[\\)\\]\\}]");
    return re;
}

const QRegularExpression &trailingSeparator()
{
    static const QRegularExpression re = compile(u"\\s*[|/\\-]\\s*$");
    return re;
}

const QRegularExpression &spaceRun()
{
    static const QRegularExpression re = compile(u"\\s+");
    return re;
}

const QRegularExpression &keyEdges()
{
    static const QRegularExpression re =
        compile(u"^[\\p{So}\\p{Sk}\\p{M}\\s]+|[\\p{So}\\p{Sk}\\p{M}\\s]+$", kUni);
    return re;
}

const QRegularExpression &keyOthers()
{
    static const QRegularExpression re = compile(u"[^\\p{L}\\p{N}\\p{So}:+]+", kUni);
    return re;
}

// Replaces every match by `with` and says whether there was one; `found`
// sees each match before it goes.
template<typename Found>
bool replaceAll(QString &text, const QRegularExpression &re, QStringView with, Found found)
{
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    if (!it.hasNext())
        return false;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        found(m);
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += with;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    text = std::move(out);
    return true;
}

bool replaceAll(QString &text, const QRegularExpression &re, QStringView with)
{
    return replaceAll(text, re, with, [](const QRegularExpressionMatch &) {});
}

QString trimmed(QStringView text)
{
    return trimSpace(text).toString();
}

// trimmed() of a text that is not needed otherwise, without a copy.
void trimInPlace(QString &text)
{
    if (text.isEmpty())
        return; // a null text's view has no data to measure from
    const QStringView cut = trimSpace(text);
    const qsizetype begin = cut.data() - text.constData();
    text.truncate(begin + cut.size());
    text.remove(0, begin);
}

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Same result as keyEdges and keyOthers for an all-ASCII text, whose only
// symbols of the kept kinds are the modifier symbols ^ and `; most names
// take this way. The key is never longer than the text: written over it.
void asciiKey(QString &folded)
{
    const auto edge = [](char16_t c) { return isAsciiSpace(c) || c == u'^' || c == u'`'; };
    qsizetype begin = 0;
    qsizetype end = folded.size();
    while (begin < end && edge(folded[begin].unicode()))
        ++begin;
    while (end > begin && edge(folded[end - 1].unicode()))
        --end;
    QChar *const data = folded.data();
    qsizetype size = 0;
    bool gap = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = data[i].unicode();
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (c >= u'0' && c <= u'9') || c == u':' || c == u'+';
        if (kept) {
            // A gap is written only after a kept unit: behind the reading.
            if (gap && size > 0)
                data[size++] = u' ';
            gap = false;
            data[size++] = QChar(c);
        } else {
            gap = true;
        }
    }
    folded.truncate(size);
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString mergeKeyOf(QString cleanName)
{
    QString key = normalizeForSearch(std::move(cleanName));
    if (isAscii(key)) {
        asciiKey(key);
    } else {
        replaceAll(key, keyEdges(), u"");
        replaceAll(key, keyOthers(), u" ");
        // Every run of white space fell inside one run of keyOthers, so only
        // a single space can remain at either end.
        key = trimmed(key);
    }
    if (key.endsWith(u" tv"))
        key.chop(3);
    return key;
}

// Cheap tests that let most names skip the cleaning patterns; each holds
// whenever its pattern would change the text.
bool endsWithSeparator(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && isSpace(text[end - 1]))
        --end;
    return end > 0 && (text[end - 1] == u'|' || text[end - 1] == u'/' || text[end - 1] == u'-');
}

bool hasSpaceRun(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u' ' ? i > 0 && text[i - 1] == u' ' : isSpace(text[i]))
            return true;
    }
    return false;
}

QString modifierName(const QString &word)
{
    if (_rawRe().match(word).hasMatch())
        return QStringLiteral("RAW");
    QString name;
    for (QChar c : word) {
        if (!isSpace(c) && c != u'.')
            name += c.toUpper();
    }
    if (name == u"H265")
        return QStringLiteral("HEVC");
    return name;
}

// The same cleaning as the patterns, without them, for a name that
// withoutPatterns lets through: the patterns cost a large share of a big
// playlist's conversion, and nearly every name is of that kind. There the
// patterns' \s is these six, \d the ASCII digits, and their tokens match
// ASCII letters in either case and nothing else.
namespace ascii {

bool space(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool alnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

char16_t upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// One alternative of a token pattern, in upper case: '_' stands for an
// optional white space (\s?) and '~' for an optional dot (\.?), both
// greedy. Returns the length matched at `at`, or -1.
qsizetype matchAlternative(QStringView text, qsizetype at, const char *alt)
{
    if (*alt == '\0')
        return 0;
    if (*alt == '_' || *alt == '~') {
        const bool optional = *alt == '_' ? at < text.size() && space(text[at].unicode())
                                          : at < text.size() && text[at] == u'.';
        if (optional) {
            const qsizetype rest = matchAlternative(text, at + 1, alt + 1);
            if (rest >= 0)
                return rest + 1;
        }
        return matchAlternative(text, at, alt + 1);
    }
    if (at >= text.size() || upper(text[at].unicode()) != char16_t(uchar(*alt)))
        return -1;
    const qsizetype rest = matchAlternative(text, at + 1, alt + 1);
    return rest < 0 ? -1 : rest + 1;
}

// (?<![A-Za-z0-9])(alternatives)(?![A-Za-z0-9]) at `at`: the first
// alternative, in order, that matches with a boundary after it.
template <size_t N>
qsizetype matchToken(QStringView text, qsizetype at, const std::array<const char *, N> &alternatives)
{
    if (at > 0 && alnum(text[at - 1].unicode()))
        return -1;
    for (const char *alt : alternatives) {
        if (!alt)
            break;
        const qsizetype length = matchAlternative(text, at, alt);
        if (length > 0 && (at + length == text.size() || !alnum(text[at + length].unicode())))
            return length;
    }
    return -1;
}

// Replaces every match, left to right and without overlap, by `with`;
// `found` sees each match. Says whether there was one.
template <typename Match, typename Found>
bool replaceEach(QString &text, QStringView with, Match match, Found found)
{
    QString out;
    bool any = false;
    qsizetype last = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = match(QStringView(text), i);
        if (length <= 0) {
            ++i;
            continue;
        }
        if (!any) {
            out.reserve(text.size());
            any = true;
        }
        found(QStringView(text).mid(i, length));
        out += QStringView(text).mid(last, i - last);
        out += with;
        i += length;
        last = i;
    }
    if (!any)
        return false;
    out += QStringView(text).mid(last);
    text = std::move(out);
    return true;
}

template <typename Match>
bool replaceEach(QString &text, QStringView with, Match match)
{
    return replaceEach(text, with, match, [](QStringView) {});
}

qsizetype skipSpace(QStringView text, qsizetype at)
{
    while (at < text.size() && space(text[at].unicode()))
        ++at;
    return at;
}

// [\[(]\s*\d+\s*(KB|KBPS|MB|MBPS)\s*[\])]
qsizetype matchBitrate(QStringView text, qsizetype at)
{
    if (text[at] != u'[' && text[at] != u'(')
        return -1;
    qsizetype i = skipSpace(text, at + 1);
    const qsizetype digits = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    if (i == digits)
        return -1;
    i = skipSpace(text, i);
    if (i + 1 >= text.size() || (upper(text[i].unicode()) != u'K' && upper(text[i].unicode()) != u'M')
        || upper(text[i + 1].unicode()) != u'B')
        return -1;
    i += 2;
    // KB or MB alone when a closing bracket follows, else with PS.
    for (const bool withPs : {false, true}) {
        qsizetype j = i;
        if (withPs) {
            if (j + 1 >= text.size() || upper(text[j].unicode()) != u'P' || upper(text[j + 1].unicode()) != u'S')
                return -1;
            j += 2;
        }
        j = skipSpace(text, j);
        if (j < text.size() && (text[j] == u']' || text[j] == u')'))
            return j + 1 - at;
    }
    return -1;
}

// [\(\[\{]\s*[\)\]\}]
qsizetype matchEmptyBrackets(QStringView text, qsizetype at)
{
    if (text[at] != u'(' && text[at] != u'[' && text[at] != u'{')
        return -1;
    const qsizetype i = skipSpace(text, at + 1);
    if (i < text.size() && (text[i] == u')' || text[i] == u']' || text[i] == u'}'))
        return i + 1 - at;
    return -1;
}

// \s*[|/\-]\s*$, removed.
void dropTrailingSeparator(QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && space(text[end - 1].unicode()))
        --end;
    if (end == 0 || (text[end - 1] != u'|' && text[end - 1] != u'/' && text[end - 1] != u'-'))
        return;
    --end;
    while (end > 0 && space(text[end - 1].unicode()))
        --end;
    text.truncate(end);
}

// \s+ becomes one space.
void squeezeSpace(QString &text)
{
    if (!hasSpaceRun(text))
        return;
    replaceEach(text, u" ", [](QStringView t, qsizetype at) {
        if (!space(t[at].unicode()))
            return qsizetype(-1);
        return skipSpace(t, at) - at;
    });
}

struct Row {
    std::array<const char *, 4> alternatives; // the unused ones null
    QStringView label;
    qint64 rank;
};

// One bit per ASCII digit and upper-case letter.
quint64 bitOf(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return quint64(1) << (c - u'0');
    return quint64(1) << (10 + c - u'A');
}

template <size_t N>
quint64 firstCharacters(const std::array<const char *, N> &alternatives)
{
    quint64 first = 0;
    for (const char *alt : alternatives) {
        if (alt)
            first |= bitOf(char16_t(uchar(*alt)));
    }
    return first;
}

} // namespace ascii

// The patterns' work on a name that withoutPatterns lets through; the same
// text, label, rank and modifiers as the patterns give. Without `modifiers`
// only the text is worked out.
void cleanAscii(QString &text, QString &label, qint64 &rank, QStringList *modifiers)
{
    static const ascii::Row rows[] = {
        {{"4K", "UHD", "2160P"}, u"4K", 2160},
        {{"FHD", "FULL_HD", "1080P", "1080I"}, u"FHD", 1080},
        {{"HD", "720P"}, u"HD", 720},
        {{"576P"}, u"SD", 576},
        {{"SD", "480P"}, u"SD", 480},
        {{"360P"}, u"360p", 360},
        {{"LQ"}, u"LQ", 300},
    };
    static constexpr std::array<const char *, 10> modifierWords{
        "HEVC", "H~265", "H~264", "RAW", "50_FPS", "60_FPS", "25_FPS", "HDR", "YEDEK", "BACKUP"};
    // Most names hold no token at all: the rows are tried where they can
    // match, at the start of a word with their first character, in one walk;
    // only the rows found there go over the text. Removing a token (with no
    // letter or digit on either side) makes no match of a later row that was
    // not in the name before.
    static const std::array<quint64, std::size(rows)> firsts = [] {
        std::array<quint64, std::size(rows)> out{};
        for (size_t r = 0; r < std::size(rows); ++r)
            out[r] = ascii::firstCharacters(rows[r].alternatives);
        return out;
    }();
    static const quint64 modifierFirsts = ascii::firstCharacters(modifierWords);
    constexpr unsigned modifierBit = 1u << std::size(rows);
    unsigned found = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!ascii::alnum(c) || (i > 0 && ascii::alnum(text[i - 1].unicode())))
            continue;
        const quint64 bit = ascii::bitOf(ascii::upper(c));
        for (size_t r = 0; r < std::size(rows); ++r) {
            if (!(found & (1u << r)) && (firsts[r] & bit) && ascii::matchToken(text, i, rows[r].alternatives) > 0)
                found |= 1u << r;
        }
        if (!(found & modifierBit) && (modifierFirsts & bit) && ascii::matchToken(text, i, modifierWords) > 0)
            found |= modifierBit;
    }
    for (size_t r = 0; r < std::size(rows); ++r) {
        if (!(found & (1u << r)))
            continue;
        const ascii::Row &row = rows[r];
        const auto match = [&row](QStringView t, qsizetype at) { return ascii::matchToken(t, at, row.alternatives); };
        if (ascii::replaceEach(text, u" ", match) && rank == 0) {
            label = row.label.toString();
            rank = row.rank;
        }
    }
    if (found & modifierBit) {
        ascii::replaceEach(
            text, u" ", [](QStringView t, qsizetype at) { return ascii::matchToken(t, at, modifierWords); },
            [modifiers](QStringView word) {
                if (!modifiers)
                    return;
                const QString modifier = modifierName(word.toString());
                if (!modifiers->contains(modifier))
                    modifiers->append(modifier);
            });
    }
    // Both begin with an opening bracket.
    if (text.contains(u'(') || text.contains(u'[') || text.contains(u'{')) {
        ascii::replaceEach(text, u" ", ascii::matchBitrate);
        ascii::replaceEach(text, u" ", ascii::matchEmptyBrackets);
    }
    ascii::dropTrailingSeparator(text);
    ascii::squeezeSpace(text);
}

// Whether cleanAscii gives the patterns' result: ASCII, and the letters of
// the Latin, Greek, Cyrillic and other alphabets below U+1000 but U+017F
// (a long s, which a case-blind pattern takes for an s). None of those is
// white space, a superscript mark or an ASCII letter in another case.
bool withoutPatterns(QStringView name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && (u < 0xa1 || u > 0x0fff || (u >= 0x0250 && u < 0x0300) || u == 0x017f))
            return false;
    }
    return true;
}

void cleanByPatterns(QString &text, QString &label, qint64 &rank, QStringList &modifiers)
{
    const QString folded = text.toCaseFolded();
    // Every row removes its tokens; only the first that matched names the quality.
    for (const QualityToken &token : _qualityTokens()) {
        if (!containsAny(folded, token.needles))
            continue;
        if (replaceAll(text, token.pattern, u" ") && rank == 0) {
            label = token.label;
            rank = token.rank;
        }
    }

    if (containsAny(folded, modifierNeedles())) {
        replaceAll(text, _modifiers(), u" ", [&](const QRegularExpressionMatch &m) {
            const QString modifier = modifierName(m.captured(1));
            if (!modifiers.contains(modifier))
                modifiers.append(modifier);
        });
    }

    if (folded.contains(u'[') || folded.contains(u'(') || folded.contains(u'{')) {
        replaceAll(text, _bitrate(), u" ");
        replaceAll(text, emptyBrackets(), u" ");
    }
    if (endsWithSeparator(text))
        replaceAll(text, trailingSeparator(), u"");
    if (hasSpaceRun(text))
        replaceAll(text, spaceRun(), u" ");
}

QualityInfo parse(QStringView name, bool patternsOnly)
{
    QString text = name.toString();
    QString label;
    qint64 rank = 0;
    QStringList modifiers;
    if (!patternsOnly && withoutPatterns(name))
        cleanAscii(text, label, rank, &modifiers);
    else
        cleanByPatterns(text, label, rank, modifiers);
    QString cleanName = trimmed(text);
    if (cleanName.isEmpty())
        cleanName = trimmed(name);

    if (rank == 0) {
        if (modifiers.removeOne(QStringLiteral("RAW"))) {
            rank = 1090;
            label = QStringLiteral("RAW");
        } else {
            rank = 600;
            label = QStringLiteral("Standart");
        }
    }
    if (!modifiers.isEmpty()) {
        label += u' ' + modifiers.join(u' ');
        rank += 1;
    }

    QualityInfo info;
    info.mergeKey = mergeKeyOf(cleanName);
    info.cleanName = std::move(cleanName);
    info.label = std::move(label);
    info.rank = rank;
    return info;
}

} // namespace

QualityInfo parseQuality(QStringView name)
{
    return parse(name, false);
}

QualityInfo parseQualityByPatterns(QStringView name)
{
    return parse(name, true);
}

QString guideNameKey(QStringView name)
{
    if (!withoutPatterns(name))
        return parseQuality(name).mergeKey;
    // parseQuality's way without the label and its modifier names, which
    // take a pattern each.
    QString text = name.toString();
    QString label;
    qint64 rank = 0;
    cleanAscii(text, label, rank, nullptr);
    trimInPlace(text);
    if (text.isEmpty())
        text = trimmed(name);
    return mergeKeyOf(std::move(text));
}

} // namespace zelvo
