#include "core/redact.h"

#include "core/linkurl.h"
#include "core/playlistlinks.h"

#include <QRegularExpression>
#include <QStringList>

namespace zelvo {

namespace {

#define ZELVO_LONG_WORDS                                                                       \
    "username|password|passwd|passwort|pwd|pass|user|login|token|access_token|refresh_token|" \
    "auth|authorization|api_key|apikey|key|secret|sig|signature|cookie"
// One parameter of an authorization header: name=value or name="value".
#define ZELVO_AUTH_PARAM R"([A-Za-z0-9!#$%'*+.^_`|~\-]+[ \t]*=[ \t]*(?:"(?:[^"\\]|\\[\s\S])*"|[^\s,"&]*))"
// The service key headers ("Api-Key", "X-API-Key") among them.
#define ZELVO_SHORT_WORDS "api-key|username|password|passwd|passwort|pwd|pass|user|token|secret|cookie"

// \s as in the ECMAScript patterns: any Unicode white space.
constexpr auto kCaseless =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kCased = QRegularExpression::UseUnicodePropertiesOption;

// The patterns below are allocated once and never freed: the message handler
// redacts through them, and Qt still logs while singletons are torn down at
// exit, after function-local statics would already be gone.

template <typename Replace>
QString replaceEach(const QString &text, const QRegularExpression &re, Replace &&replace)
{
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(done, m.capturedStart() - done);
        out += replace(m);
        done = m.capturedEnd();
    }
    out += QStringView(text).mid(done);
    return out;
}

QString _maskPath(const QString &path)
{
    // host/<user>/<pass>/<id>.ts: the short Xtream stream form.
    static const QRegularExpression &shortStream = *new QRegularExpression(QStringLiteral(R"(\A/[^/]+/[^/]+/(\d+(?:\.\w+)?)\z)"));
    static const QRegularExpression &playlist = *new QRegularExpression(QStringLiteral(R"(/playlist/[^/]+/[^/]+(?=/|\z))"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression &longRun = *new QRegularExpression(QStringLiteral(R"([A-Za-z0-9_\-~=+.]{16,})"));
    static const QRegularExpression &hex32 = *new QRegularExpression(QStringLiteral(R"(\A[0-9A-Fa-f]{32}\z)"));

    const QRegularExpressionMatch m = shortStream.match(path);
    if (m.hasMatch())
        return QStringLiteral("/***/***/") + m.captured(1);
    QString result = path;
    result.replace(playlist, QStringLiteral("/playlist/***/***"));
    if (!longRun.match(result).hasMatch())
        return result;
    QStringList segments = result.split(QLatin1Char('/'));
    for (QString &segment : segments) {
        // 32 hex digits (a relay token, a digest) may be all digits, which
        // the letter-and-digit test would let through.
        if (!isTokenLikeSegment(segment) && !hex32.match(segment).hasMatch())
            continue;
        const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
        const bool keepExtension = dot > 0 && segment.size() - dot <= 6;
        segment = QStringLiteral("***") + (keepExtension ? segment.mid(dot) : QString());
    }
    return segments.join(QLatin1Char('/'));
}

QString _cleanUrl(const QString &text)
{
    if (const std::optional<LinkUrl> url = LinkUrl::parse(text))
        return url->origin() + _maskPath(url->path);

    qsizetype cut = text.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop);
        if (at >= 0)
            cut = qMin(cut, at);
    }
    const QString rest = text.left(cut);
    const qsizetype sep = rest.indexOf(QLatin1String("://"));
    if (sep < 0)
        return rest;
    const qsizetype authStart = sep + 3;
    qsizetype authEnd = rest.indexOf(QLatin1Char('/'), authStart);
    if (authEnd < 0)
        authEnd = rest.size();
    const QStringView authority = QStringView(rest).mid(authStart, authEnd - authStart);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    // A URL the parser refused (a bad port, say) may still carry stream
    // credentials in its path: mask it as well.
    return rest.left(authStart) + authority.mid(at + 1).toString() + _maskPath(rest.mid(authEnd));
}

QString decodedUrl(const QString &encoded)
{
    QString text = encoded;
    for (int round = 0; round < 4 && text.contains(QLatin1Char('%')); ++round) {
        bool ok = false;
        const QString decoded = LinkUrl::percentDecode(text, false, &ok);
        if (!ok)
            return QStringLiteral("<url>");
        if (decoded == text)
            break;
        text = decoded;
    }
    if (text.contains(QLatin1Char('%')))
        return QStringLiteral("<url>");
    return redactUrls(text);
}

} // namespace

QString redactUrls(const QString &text)
{
    static const QRegularExpression &encodedUrl = *new QRegularExpression(
        QStringLiteral(R"([a-z][a-z0-9+.\-]*%(?:25)*3a%(?:25)*2f%(?:25)*2f[^\s'"<>&]+)"), kCaseless);
    static const QRegularExpression &plainUrl = *new QRegularExpression(
        QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"<>()\[\]{}|\\^`]+)"), kCased);
    static const QRegularExpression &jsonCredential = *new QRegularExpression(
        QStringLiteral(R"((['"])()" ZELVO_LONG_WORDS R"()\1\s*:\s*)"
                       R"((?:"(?:[^"\\]|\\[\s\S])*"|'(?:[^'\\]|\\[\s\S])*'|[^,}\]\s]+))"),
        kCaseless);
    static const QRegularExpression &queryCredential = *new QRegularExpression(
        QStringLiteral(R"((?:[?&;]|%3F|%26)?(?:(?<=%26)|(?<=%3F)|(?<![A-Za-z0-9]))(?:)" ZELVO_LONG_WORDS
                       R"()\s*(?:=|%3D)\s*)"
                       R"((?:"(?:[^"\\]|\\[\s\S])*"|'(?:[^'\\]|\\[\s\S])*'|[^&\s#'",;}\]<>]+))"),
        kCaseless);
    // An HTTP Authorization header: its scheme ("Basic", "Bearer", "Digest")
    // and then a token or a list of parameters. In the "name=value" form of
    // headers after a link the pair goes whole, like query credentials.
    static const QRegularExpression &authorizationHeader = *new QRegularExpression(
        QStringLiteral(R"(((?:[?&;]|%3F|%26)?)(?:(?<=%26)|(?<=%3F)|(?<![A-Za-z0-9]))((?:proxy-)?authorization))"
                       R"([ \t]*([:=])[ \t]*(?:([A-Za-z][A-Za-z0-9._~+\-]*)[ \t]+)?)"
                       R"((?:)" ZELVO_AUTH_PARAM R"((?:[ \t]*,[ \t]*)" ZELVO_AUTH_PARAM R"()*|[^\s,;}&'"]+))"),
        kCaseless);
    static const QRegularExpression &userInfo = *new QRegularExpression(QStringLiteral(R"([^\s/@:'"=]+:[^\s/@'"]*@(?=[^\s/@]))"),
                                             kCased);
    // Qt's own text about an address it could not parse lists its parts,
    // the user information among them: userinfo = "alice:s3cret".
    static const QRegularExpression &qtUserInfo = *new QRegularExpression(QStringLiteral(R"(\buserinfo = "(?:[^"\\]|\\.)*")"), kCased);
    static const QRegularExpression &colonCredential = *new QRegularExpression(
        QStringLiteral(R"((?<![A-Za-z0-9])()" ZELVO_SHORT_WORDS R"()\s*:\s*[^\s,;}&]+)"), kCaseless);
    // A relay token as a segment of a bare request path (the HTTP server's
    // warnings name the path without scheme or host).
    static const QRegularExpression &bareToken = *new QRegularExpression(
        QStringLiteral(R"((?<=/)[0-9A-Fa-f]{32}(?=[/\s?#'"]|\z))"), kCased);
    static const QRegularExpression &streamPath = *new QRegularExpression(
        QStringLiteral(R"(/(live|movie|series|timeshift|playlist)/[^/\s]+/[^/\s]+/)"), kCaseless);

    QString out = replaceEach(text, encodedUrl,
                              [](const QRegularExpressionMatch &m) -> QString { return decodedUrl(m.captured(0)); });
    out = replaceEach(out, plainUrl, [](const QRegularExpressionMatch &m) -> QString {
        const QString url = m.captured(0);
        qsizetype end = url.size();
        while (end > 0 && QStringView(u".,;:!?").contains(url[end - 1]))
            --end;
        return _cleanUrl(url.left(end)) + url.mid(end);
    });
    out = replaceEach(out, authorizationHeader, [](const QRegularExpressionMatch &m) -> QString {
        if (m.captured(3) == QLatin1String("="))
            return {};
        const QString scheme = m.captured(4);
        return m.captured(1) + m.captured(2) + QLatin1String(": ")
            + (scheme.isEmpty() ? QString() : scheme + QLatin1Char(' ')) + QLatin1String("***");
    });
    out = replaceEach(out, jsonCredential, [](const QRegularExpressionMatch &m) -> QString {
        return m.captured(1) + m.captured(2) + m.captured(1) + QLatin1String(R"(:"***")");
    });
    out = replaceEach(out, queryCredential, [](const QRegularExpressionMatch &) -> QString { return {}; });
    out = replaceEach(out, userInfo, [](const QRegularExpressionMatch &) -> QString { return {}; });
    out = replaceEach(out, qtUserInfo,
                      [](const QRegularExpressionMatch &) -> QString { return QStringLiteral(R"(userinfo = "***")"); });
    out = replaceEach(out, colonCredential, [](const QRegularExpressionMatch &m) -> QString {
        return m.captured(1) + QLatin1String(": ***");
    });
    out = replaceEach(out, bareToken, [](const QRegularExpressionMatch &) -> QString { return QStringLiteral("***"); });
    out = replaceEach(out, streamPath, [](const QRegularExpressionMatch &m) -> QString {
        return QLatin1Char('/') + m.captured(1) + QLatin1String("/***/***/");
    });
    return out;
}

} // namespace zelvo
