// The lenient XML text rules of the DLNA client: element blocks, element
// texts, entities and attributes, read by hand or with patterns compiled
// once.
#include "homenet/dlna/dlnaclient.h"

#include <QRegularExpression>

namespace zelvo {

namespace {

// Only ASCII letters, digits and the underscore count, so an accented letter, a colon or a hyphen
// is a boundary for nameAt.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Whether `name` is written at `at` (without regard to case) and ends at a
// word boundary there.
bool nameAt(QStringView text, qsizetype at, QStringView name)
{
    if (name.isEmpty() || at + name.size() > text.size())
        return false;
    if (text.mid(at, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype after = at + name.size();
    const bool nextIsWord = after < text.size() && isWordChar(text[after]);
    // The boundary lies where word and non-word characters meet. With the name "item", "<item>"
    // and "<item id" pass, while "<items" fails because the "s" carries the word on. A text that
    // ends right after the name passes too.
    return isWordChar(name.back()) != nextIsWord;
}

// The index of the first "<name" (an opening tag) at or after `from`, or -1.
qsizetype openingTag(QStringView text, QStringView name, qsizetype from)
{
    // Closing tags drop out by themselves, since the "/" after their "<" does not match the first
    // letter of the name. A prefix is part of the name: "title" does not find "<dc:title".
    for (qsizetype lt = text.indexOf(QLatin1Char('<'), from); lt >= 0; lt = text.indexOf(QLatin1Char('<'), lt + 1)) {
        if (nameAt(text, lt + 1, name))
            return lt;
    }
    return -1;
}

void appendCodePoint(QString &out, quint64 code)
{
    if (code > 0x10FFFF)
        throw DlnaException(QStringLiteral("reference"));
    // One QChar holds 16 bits, so a larger code becomes a surrogate pair: 0x1F600 is appended as
    // 0xD83D and 0xDE00.
    if (code > 0xFFFF) {
        const char32_t c = char32_t(code);
        out += QString::fromUcs4(&c, 1);
    } else {
        out += QChar(char16_t(code));
    }
}

// Replaces every match of "&#x<hex>;" or "&#<digits>;" (group 1 the digits).
QString replaceCharReferences(const QString &text, const QRegularExpression &pattern, int base)
{
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    if (!it.hasNext())
        return text;
    out.reserve(text.size());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the untouched stretch since the last match. For "a&#65;b" that is "a"; then "A"
        // is added, and "b" follows after the loop.
        out += QStringView(text).mid(last, m.capturedStart() - last);
        bool ok = false;
        const quint64 code = m.capturedView(1).toULongLong(&ok, base);
        // Too many digits for 64 bits is beyond U+10FFFF as well.
        appendCodePoint(out, ok ? code : std::numeric_limits<quint64>::max());
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

DlnaException::DlnaException(QString code)
    : _code(std::move(code))
    , _what(toString().toUtf8())
{
}

// Returns the outermost elements called `name` as written, tags included; inner ones of the same
// name stay inside their block. `depth` counts the open ones, so an element that is never closed
// yields no block.
QStringList DlnaClient::_blocks(const QString &text, const QString &name)
{
    const QStringView view(text);
    QStringList blocks;
    int depth = 0;
    qsizetype start = 0;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lt = view.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            break;
        qsizetype at = lt + 1;
        const bool closing = at < view.size() && view[at] == QLatin1Char('/');
        if (closing)
            ++at;
        if (!nameAt(view, at, name)) {
            pos = lt + 1;
            continue;
        }
        const qsizetype gt = view.indexOf(QLatin1Char('>'), at + name.size());
        if (gt < 0)
            break;
        // Places inside this tag are never looked at: the scan goes on after it.
        pos = gt + 1;
        if (closing) {
            // Only the tag that closes the outermost element ends a block. A stray closing tag at
            // depth 0 is ignored and must not take the count below zero.
            if (depth == 1)
                blocks.append(text.mid(start, gt + 1 - start));
            if (depth > 0)
                --depth;
        } else if (view[gt - 1] == QLatin1Char('/')) {
            // An empty element has no closing tag, so it leaves `depth` alone. At depth 0 it is a
            // block by itself; deeper down it already belongs to the one being collected.
            if (depth == 0)
                blocks.append(text.mid(lt, gt + 1 - lt));
        } else {
            if (depth == 0)
                start = lt;
            ++depth;
        }
    }
    return blocks;
}

// Takes the text between the first opening tag and the next "</name>", with entities resolved. A
// missing tag gives nullopt, while "<a></a>" gives an empty string. A reference beyond U+10FFFF
// makes _unescape throw.
std::optional<QString> DlnaClient::_tagText(const QString &text, const QString &name)
{
    const QStringView view(text);
    const qsizetype open = openingTag(view, name, 0);
    if (open < 0)
        return std::nullopt;
    const qsizetype gt = view.indexOf(QLatin1Char('>'), open + 1 + name.size());
    if (gt < 0)
        return std::nullopt;
    const QString closing = QStringLiteral("</") + name + QLatin1Char('>');
    const qsizetype close = view.indexOf(closing, gt + 1, Qt::CaseInsensitive);
    if (close < 0)
        return std::nullopt;
    return _unescape(text.mid(gt + 1, close - gt - 1));
}

QString DlnaClient::_unescape(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QRegularExpression hex(QStringLiteral("&#x([0-9a-fA-F]+);"));
    static const QRegularExpression dec(QStringLiteral("&#([0-9]+);"));
    QString out = text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    if (out.contains(QLatin1String("&#"))) {
        out = replaceCharReferences(out, hex, 16);
        out = replaceCharReferences(out, dec, 10);
    }
    // Last, so that "&amp;lt;" stays the text "&lt;".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

QString DlnaClient::_esc(const QString &text)
{
    QString out = text;
    // The ampersand goes first: done last, it would turn a fresh "&lt;" into "&amp;lt;".
    out.replace(QLatin1String("&"), QLatin1String("&amp;"));
    out.replace(QLatin1String("<"), QLatin1String("&lt;"));
    out.replace(QLatin1String(">"), QLatin1String("&gt;"));
    return out;
}

DlnaClient::Attrs DlnaClient::_attrs(const QString &text)
{
    static const QRegularExpression doubleQuoted(QStringLiteral("([A-Za-z0-9_:.\\-]+)\\s*=\\s*\"([^\"]*)\""));
    static const QRegularExpression singleQuoted(QStringLiteral("([A-Za-z0-9_:.\\-]+)\\s*=\\s*'([^']*)'"));
    Attrs attrs;
    QRegularExpressionMatchIterator it = doubleQuoted.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        attrs.insert(m.captured(1), _unescape(m.captured(2)));
    }
    if (text.contains(QLatin1Char('\''))) {
        it = singleQuoted.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString key = m.captured(1);
            // The single-quoted pattern also matches inside double-quoted values. In
            // title="id='7'" id="3" it finds id='7', and this check keeps the real value 3.
            if (!attrs.contains(key))
                attrs.insert(key, _unescape(m.captured(2)));
        }
    }
    return attrs;
}

} // namespace zelvo
