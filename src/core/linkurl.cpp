#include "core/linkurl.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace zelvo {

namespace {

enum class Part { host, userInfo, path, query };

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isUnreserved(char16_t c)
{
    return isAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelim(char16_t c)
{
    return QStringView(u"!$&'()*+,;=").contains(QChar(c));
}

bool mayStand(char16_t c, Part part)
{
    if (isUnreserved(c) || isSubDelim(c))
        return true;
    switch (part) {
    case Part::host:
        return false;
    case Part::userInfo:
        return c == u':';
    case Part::path:
        return c == u':' || c == u'@' || c == u'/';
    case Part::query:
        return c == u':' || c == u'@' || c == u'/' || c == u'?';
    }
    return false;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

void appendEscape(QString &out, uchar byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(digits[byte >> 4]);
    out += QLatin1Char(digits[byte & 0xF]);
}

QString normalise(QStringView s, Part part)
{
    const bool lower = part == Part::host;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'%') {
            const int hi = i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
            const int lo = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                out += QLatin1String("%25");
                continue;
            }
            const char16_t value = char16_t(hi * 16 + lo);
            if (isUnreserved(value))
                out += QChar(lower ? asciiLower(value) : value);
            else
                appendEscape(out, uchar(value));
            i += 2;
        } else if (c < 0x80 && mayStand(c, part)) {
            out += QChar(lower ? asciiLower(c) : c);
        } else {
            const qsizetype n =
                (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
            for (const char byte : s.mid(i, n).toUtf8())
                appendEscape(out, uchar(byte));
            i += n - 1;
        }
    }
    return out;
}

// RFC 3986 section 5.2.4.
QString removeDotSegments(const QString &path)
{
    if (!path.contains(QLatin1Char('.')))
        return path;
    QString input = path;
    QString output;
    const auto dropLastSegment = [&output] {
        output.truncate(qMax<qsizetype>(0, output.lastIndexOf(QLatin1Char('/'))));
    };
    while (!input.isEmpty()) {
        if (input.startsWith(QLatin1String("../"))) {
            input.remove(0, 3);
        } else if (input.startsWith(QLatin1String("./"))) {
            input.remove(0, 2);
        } else if (input.startsWith(QLatin1String("/./"))) {
            input.remove(0, 2);
        } else if (input == QLatin1String("/.")) {
            input = QStringLiteral("/");
        } else if (input.startsWith(QLatin1String("/../"))) {
            input.remove(0, 3);
            dropLastSegment();
        } else if (input == QLatin1String("/..")) {
            input = QStringLiteral("/");
            dropLastSegment();
        } else if (input == QLatin1String(".") || input == QLatin1String("..")) {
            input.clear();
        } else {
            qsizetype end = input.indexOf(QLatin1Char('/'), 1);
            if (end < 0)
                end = input.size();
            output += QStringView(input).left(end);
            input.remove(0, end);
        }
    }
    return output;
}

std::optional<int> parsePort(QStringView text)
{
    if (text.isEmpty())
        return -1;
    if (text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 65535)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<LinkUrl> LinkUrl::parse(QStringView text)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(\A([A-Za-z][A-Za-z0-9+.\-]*)://([^/?#]*)([^?#]*)(?:\?([^#]*))?(?:#.*)?\z)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    LinkUrl url;
    url.scheme = m.captured(1).toLower();
    const QStringView authority = m.capturedView(2);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        url.userInfo = normalise(authority.left(at), Part::userInfo);
    const QStringView hostPort = authority.mid(at + 1);

    QStringView portText;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        const QString literal = hostPort.mid(1, close - 1).toString();
        QHostAddress address;
        if (!address.setAddress(literal) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        url.host = literal.toLower();
        const QStringView rest = hostPort.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.mid(1);
        }
    } else {
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        const QStringView host = colon < 0 ? hostPort : hostPort.left(colon);
        if (host.contains(QLatin1Char('[')) || host.contains(QLatin1Char(']')))
            return std::nullopt;
        url.host = normalise(host, Part::host);
        if (colon >= 0)
            portText = hostPort.mid(colon + 1);
    }
    const std::optional<int> port = parsePort(portText);
    if (!port)
        return std::nullopt;
    const bool isDefault = (url.scheme == QLatin1String("http") && *port == 80)
        || (url.scheme == QLatin1String("https") && *port == 443);
    url.port = isDefault ? -1 : *port;

    url.path = removeDotSegments(normalise(m.capturedView(3), Part::path));
    url.hasQuery = m.capturedStart(4) >= 0;
    if (url.hasQuery)
        url.query = normalise(m.capturedView(4), Part::query);
    return url;
}

QString LinkUrl::hostForUrl() const
{
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

QString LinkUrl::origin() const
{
    QString out = scheme + QLatin1String("://") + hostForUrl();
    if (port >= 0)
        out += QLatin1Char(':') + QString::number(port);
    return out;
}

QStringList LinkUrl::pathSegments() const
{
    QStringView rest = path;
    if (rest.startsWith(QLatin1Char('/')))
        rest = rest.mid(1);
    if (rest.isEmpty())
        return {};
    QStringList segments;
    for (const QStringView segment : rest.split(QLatin1Char('/')))
        segments += percentDecode(segment, false);
    return segments;
}

QList<QPair<QString, QString>> LinkUrl::queryParameters() const
{
    QList<QPair<QString, QString>> params;
    for (const QStringView part : QStringView(query).split(QLatin1Char('&'))) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString name = percentDecode(eq < 0 ? part : part.left(eq), true);
        const QString value = eq < 0 ? QString() : percentDecode(part.mid(eq + 1), true);
        auto known = std::find_if(params.begin(), params.end(),
                                  [&name](const auto &p) { return p.first == name; });
        if (known != params.end())
            known->second = value;
        else
            params.append({name, value});
    }
    return params;
}

QString LinkUrl::percentDecode(QStringView text, bool plusAsBlank, bool *ok)
{
    if (ok)
        *ok = true;
    if (!text.contains(QLatin1Char('%')) && !(plusAsBlank && text.contains(QLatin1Char('+'))))
        return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                bytes += char(hi * 16 + lo);
                i += 2;
                continue;
            }
            if (ok) {
                *ok = false;
                return {};
            }
            bytes += '%';
        } else if (c == u'+' && plusAsBlank) {
            bytes += ' ';
        } else if (c.unicode() < 0x80) {
            bytes += char(c.unicode());
        } else {
            const qsizetype n =
                (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
            bytes += text.mid(i, n).toUtf8();
            i += n - 1;
        }
    }
    // Stateless: a sequence cut off at the end is an error, not a pending state.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (ok && decoder.hasError()) {
        *ok = false;
        return {};
    }
    return decoded;
}

} // namespace zelvo
