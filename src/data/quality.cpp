#include "data/quality.h"

#include "core/textfold.h"

#include <QList>
#include <QRegularExpression>

#include <array>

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
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Same result as keyEdges and keyOthers for an all-ASCII text, whose only
// symbols of the kept kinds are the modifier symbols ^ and `; most names
// take this way.
QString asciiKey(QStringView folded)
{
    const auto edge = [](char16_t c) { return isAsciiSpace(c) || c == u'^' || c == u'`'; };
    qsizetype begin = 0;
    qsizetype end = folded.size();
    while (begin < end && edge(folded[begin].unicode()))
        ++begin;
    while (end > begin && edge(folded[end - 1].unicode()))
        --end;
    QString key;
    key.reserve(end - begin);
    bool gap = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = folded[i].unicode();
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (c >= u'0' && c <= u'9') || c == u':' || c == u'+';
        if (kept) {
            if (gap && !key.isEmpty())
                key += u' ';
            gap = false;
            key += QChar(c);
        } else {
            gap = true;
        }
    }
    return key;
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString mergeKeyOf(QStringView cleanName)
{
    QString key = normalizeForSearch(cleanName);
    if (isAscii(key)) {
        key = asciiKey(key);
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

} // namespace

QualityInfo parseQuality(QStringView name)
{
    QString text = name.toString();
    const QString folded = text.toCaseFolded();
    QString label;
    qint64 rank = 0;

    // Every row removes its tokens; only the first that matched names the quality.
    for (const QualityToken &token : _qualityTokens()) {
        if (!containsAny(folded, token.needles))
            continue;
        if (replaceAll(text, token.pattern, u" ") && rank == 0) {
            label = token.label;
            rank = token.rank;
        }
    }

    QStringList modifiers;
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

} // namespace zelvo
