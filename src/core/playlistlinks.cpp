/*
 * Takes pasted playlist links apart by string rules alone, without any network access. A pasted
 * text first loses its pipe headers in splitPipeHeaders; the bare link then goes through
 * parseLink, which adds a missing scheme, and the judging functions work on the parsed parts.
 * isM3uAccountLink tries its rules from the surest to the vaguest and falls back on
 * xtreamLoginOfM3uLink and isTokenLikeSegment. The only shared state is constant: regular
 * expressions and word lists built on first use.
 */
#include "core/playlistlinks.h"

#include "core/linkurl.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace zelvo {

namespace {

// A pasted link often lacks its scheme ("host:8080/get.php?...").
QString _withScheme(const QString &link)
{
    // The "//" is required, since "host:8080/get.php" would otherwise pass "host" off as a scheme.
    static const QRegularExpression hasScheme(QStringLiteral(R"(\A[A-Za-z][A-Za-z0-9+.\-]*://)"));
    return hasScheme.match(link).hasMatch() ? link : QStringLiteral("http://") + link;
}

std::optional<LinkUrl> parseLink(const QString &link)
{
    return LinkUrl::parse(_withScheme(link.trimmed()));
}

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also accept the digits of other scripts and so change the results.
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A UUID, or a long run of key characters in which digits and other
// characters alternate often: a long word, a long number or a word followed
// by a number is no key.
bool _looksLikeKey(const QString &value)
{
    static const QRegularExpression _uuid(
        QStringLiteral(R"(\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\z)"));
    static const QRegularExpression _keyChars(QStringLiteral(R"(\A[A-Za-z0-9+=]{20,}\z)"));
    if (_uuid.match(value).hasMatch())
        return true;
    if (!_keyChars.match(value).hasMatch())
        return false;
    // Counts the borders between digits and other characters. "abc123def456ghi789jk" has 6 and is
    // a key; "abcdefghijklmnop2024", just as long, has 1 and is not.
    int changes = 0;
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (isAsciiDigit(value[i - 1]) != isAsciiDigit(value[i]))
            ++changes;
    }
    return changes >= 4;
}

// Expects the name lower-cased and trimmed. An empty answer marks a header that is not supported,
// which splitPipeHeaders then drops.
QString headerNameFor(const QString &name)
{
    if (name == QLatin1String("user-agent") || name == QLatin1String("useragent"))
        return QStringLiteral("User-Agent");
    if (name == QLatin1String("referer") || name == QLatin1String("referrer"))
        return QStringLiteral("Referer");
    if (name == QLatin1String("origin"))
        return QStringLiteral("Origin");
    if (name == QLatin1String("cookie"))
        return QStringLiteral("Cookie");
    return {};
}

// The value of the first parameter whose name, lower-cased, is the word.
QString paramNamed(const QList<QPair<QString, QString>> &params, QLatin1String word)
{
    // The first match decides even when its value is empty; a later parameter of the same name is
    // not looked at.
    for (const auto &[name, value] : params) {
        if (name.toLower() == word)
            return value;
    }
    return {};
}

// Keeps only a-z and 0-9 after lower-casing, so that "access_token" and "Access-Token" both become
// "accesstoken" and one entry in the word list covers them. Percent escapes are not decoded.
QString secretWordOf(QStringView rawName)
{
    QString out;
    for (const QChar c : rawName.toString().toLower()) {
        if ((c >= u'a' && c <= u'z') || isAsciiDigit(c))
            out += c;
    }
    return out;
}

} // namespace

PipeHeaders splitPipeHeaders(const QString &link)
{
    const qsizetype bar = link.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {link.trimmed(), {}};
    PipeHeaders result{link.left(bar).trimmed(), {}};
    for (const QStringView part : QStringView(link).mid(bar + 1).split(QLatin1Char('&'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Skips a part without "=" as well as one with nothing before it.
        if (eq <= 0)
            continue;
        const QString header = headerNameFor(part.left(eq).trimmed().toString().toLower());
        const QStringView raw = part.mid(eq + 1).trimmed();
        bool ok = false;
        // Decoding comes after the split at "&", so an escaped "&" stays inside its value. A value
        // that cannot be decoded is kept as written.
        QString value = LinkUrl::percentDecode(raw, false, &ok);
        if (!ok)
            value = raw.toString();
        if (header.isEmpty() || value.isEmpty())
            continue;
        result.headers.insert(header, value);
    }
    return result;
}

// The order of the tests matters: the API paths are settled first, because the later rule that any
// query means a playlist would also claim logins.
std::optional<bool> isM3uAccountLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString bare = splitPipeHeaders(trimmed).link;
    const std::optional<LinkUrl> url = parseLink(bare);
    if (!url || url->host.isEmpty())
        return std::nullopt;

    static const QRegularExpression apiPath(QStringLiteral(R"(/(get|player_api)\.php\z)"));
    const QString path = url->path.toLower();
    if (apiPath.match(path).hasMatch()) {
        // Only the presence of the names counts here, not their values:
        // "get.php?username=&password=" is still a login.
        QSet<QString> names;
        for (const auto &param : url->queryParameters())
            names.insert(param.first.toLower());
        const bool hasUser = names.contains(QStringLiteral("username"));
        const bool hasPassword = names.contains(QStringLiteral("password"));
        if (hasUser && hasPassword)
            return false;
        if (path.endsWith(QLatin1String("/player_api.php")))
            return std::nullopt;
        // Half a login or no parameters at all is too little to decide on; other parameters alone,
        // as in "get.php?id=5", make it a playlist.
        if (hasUser || hasPassword || names.isEmpty())
            return std::nullopt;
        return true;
    }

    if (path.endsWith(QLatin1String(".m3u")) || path.endsWith(QLatin1String(".m3u8")) || url->hasQuery)
        return true;
    QStringList segments = url->pathSegments();
    // Doubled or trailing slashes leave empty segments, and the last one must be a real name for
    // the test below.
    segments.removeAll(QString());
    if (segments.isEmpty())
        return std::nullopt;
    // The search starts at index 1, so a leading dot as in ".hidden" does not count as the start
    // of a file extension.
    if (segments.last().indexOf(QLatin1Char('.'), 1) > 0)
        return true;
    if (xtreamLoginOfM3uLink(bare))
        return true;
    if (std::any_of(segments.cbegin(), segments.cend(),
                    [](const QString &s) { return isTokenLikeSegment(s); }))
        return true;
    return std::nullopt;
}

// Looks for a login in the query first, then in a path of the form
// "/playlist/<username>/<password>". The base of the second form is the origin alone, whatever
// stands before "playlist".
std::optional<XtreamLogin> xtreamLoginOfM3uLink(const QString &link)
{
    const std::optional<LinkUrl> url = parseLink(link);
    if (!url || url->host.isEmpty())
        return std::nullopt;
    const QString origin = url->origin();

    const auto params = url->queryParameters();
    const QString username = paramNamed(params, QLatin1String("username"));
    const QString password = paramNamed(params, QLatin1String("password"));
    if (!username.isEmpty() && !password.isEmpty()) {
        static const QRegularExpression apiTail(QStringLiteral(R"(/(get|player_api)\.php.*\z)"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::DotMatchesEverythingOption);
        // Keeps the folder a server is mounted under: "/iptv/get.php" leaves "/iptv". "/list.m3u"
        // does not match, still holds a dot and is cleared.
        QString prefix = url->path;
        prefix.remove(apiTail);
        // What is left after a file name like list.m3u is no server path.
        if (prefix.contains(QLatin1Char('.')))
            prefix.clear();
        // Removes the slashes at the end, so that "/" becomes empty and the base never ends in
        // one.
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        return XtreamLogin{origin + prefix, username, password};
    }

    const QStringList segments = url->pathSegments();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments[i].toLower() != QLatin1String("playlist"))
            continue;
        if (i + 2 < segments.size() && !segments[i + 1].isEmpty() && !segments[i + 2].isEmpty())
            return XtreamLogin{origin, segments[i + 1], segments[i + 2]};
        // Only the first "playlist" segment is tried; one without two non-empty segments after it
        // ends the search.
        break;
    }
    return std::nullopt;
}

// Rebuilds the link from its parsed parts with the query parameters sorted, so that their order
// makes no difference: "host/a?b=2&a=1" and "host/a?a=1&b=2" give the same text. Parameters are
// compared whole and repeated ones stay. A link that does not parse comes back trimmed, without an
// added scheme.
QString canonicalM3uLink(const QString &link)
{
    const std::optional<LinkUrl> url = parseLink(link);
    if (!url)
        return link.trimmed();
    QString out = url->scheme + QLatin1String("://");
    if (!url->userInfo.isEmpty())
        out += url->userInfo + QLatin1Char('@');
    out += url->hostForUrl();
    // A negative port stands for a link that names none.
    if (url->port >= 0)
        out += QLatin1Char(':') + QString::number(url->port);
    out += url->path;
    if (!url->query.isEmpty()) {
        QStringList parts = url->query.split(QLatin1Char('&'));
        // QString's operator< compares UTF-16 code units, as the form needs.
        std::sort(parts.begin(), parts.end());
        out += QLatin1Char('?') + parts.join(QLatin1Char('&'));
    }
    return out;
}

// Answers true at the first sign of a credential: user info, a telling parameter name, a key-like
// value, the pair "u" and "p", or a key-like path segment. A link that does not parse counts as
// having none.
bool m3uLinkHasSecret(const QString &link)
{
    const std::optional<LinkUrl> url = parseLink(link);
    if (!url)
        return false;
    if (!url->userInfo.isEmpty())
        return true;

    static const QSet<QString> secretNames{
        QStringLiteral("user"),      QStringLiteral("username"),    QStringLiteral("usr"),
        QStringLiteral("login"),     QStringLiteral("uid"),         QStringLiteral("userid"),
        QStringLiteral("pass"),      QStringLiteral("password"),    QStringLiteral("passwd"),
        QStringLiteral("pwd"),       QStringLiteral("pw"),          QStringLiteral("token"),
        QStringLiteral("accesstoken"), QStringLiteral("authtoken"), QStringLiteral("auth"),
        QStringLiteral("authkey"),   QStringLiteral("key"),         QStringLiteral("apikey"),
        QStringLiteral("sig"),       QStringLiteral("signature"),   QStringLiteral("secret"),
        QStringLiteral("sid"),       QStringLiteral("sessionid"),   QStringLiteral("jwt"),
        QStringLiteral("mac")};
    // These are matched anywhere in a name, which catches compounds such as "mytokenid". Short
    // words like "key" or "pw" are left to the exact list, since they would also hit harmless
    // names such as "keyword".
    static const QLatin1String secretParts[] = {QLatin1String("token"), QLatin1String("secret"),
                                                QLatin1String("passw"), QLatin1String("apikey"),
                                                QLatin1String("signature")};

    QSet<QString> names;
    for (const QStringView part : QStringView(url->query).split(QLatin1Char('&'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // A part without "=" is taken as a name with an empty value.
        const QString name = secretWordOf(eq < 0 ? part : part.left(eq));
        if (name.isEmpty())
            continue;
        names.insert(name);
        if (secretNames.contains(name))
            return true;
        for (const QLatin1String word : secretParts) {
            if (name.contains(word))
                return true;
        }
        const QStringView raw = eq < 0 ? QStringView() : part.mid(eq + 1);
        bool ok = false;
        QString value = LinkUrl::percentDecode(raw, true, &ok);
        if (!ok)
            value = raw.toString();
        if (_looksLikeKey(value))
            return true;
    }
    // Either letter alone is too common to mean a login; both together count as user and password.
    if (names.contains(QStringLiteral("u")) && names.contains(QStringLiteral("p")))
        return true;

    for (QString segment : url->pathSegments()) {
        // Cuts an extension of up to 5 characters, as in "<key>.m3u8", because _looksLikeKey
        // accepts no dot. A longer ending stays and a leading dot is no extension.
        const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && segment.size() - dot - 1 <= 5)
            segment.truncate(dot);
        if (_looksLikeKey(segment))
            return true;
    }
    return false;
}

// Looser than _looksLikeKey: 16 characters suffice, "-", "_", "~" and "." are allowed, and one
// digit and one letter are enough. "abcd1234efgh5678.ts" passes by its 16-character stem;
// "documentationpage" has no digit and fails.
bool isTokenLikeSegment(QStringView segment)
{
    static const QRegularExpression _tokenSegment(QStringLiteral(R"(\A[A-Za-z0-9_\-~=+.]{16,}\z)"));
    QStringView stem = segment;
    if (stem.contains(QLatin1Char('.')) && !stem.startsWith(QLatin1Char('.')))
        stem = stem.left(stem.lastIndexOf(QLatin1Char('.')));
    if (!_tokenSegment.match(stem).hasMatch())
        return false;
    return std::any_of(stem.begin(), stem.end(), isAsciiDigit)
        && std::any_of(stem.begin(), stem.end(), isAsciiLetter);
}

} // namespace zelvo
