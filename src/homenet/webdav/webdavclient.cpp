/*
 * Carries WebDAV operations over HTTP and turns a server's PROPFIND answer into folder entries. An
 * operation first awaits _maySend, then builds its request through _request, which puts in the
 * path, the sign-in and the redirect choice, and waits on a DavReply that owns the reply until the
 * operation ends or releases it. list passes the body to a worker thread, where membersOf decodes
 * it, responseBlocks cuts it into views and _parseMembers makes the entries, with _memberPath
 * dropping what is not a direct child. The coroutines use the client again after they resume, so
 * it has to outlive its running operations.
 */
#include "homenet/webdav/webdavclient.h"

#include "core/errors.h"
#include "core/redact.h"
#include "homenet/net/listinglimits.h"
#include "homenet/net/locality.h"
#include "homenet/webdav/davreply.h"

#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringConverter>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvo {

namespace {

constexpr const char *kWebdavUserAgent = "Zelvo IPTV Streamer/1.0";
constexpr int kListHeadMs = 15000;
// Used in _send once for the head and again for the body, so one DELETE or MOVE can wait up to 60
// seconds in all.
constexpr int kSendMs = 30000;
constexpr int kOpenReadMs = 20000;

const QByteArray &propfindBody()
{
    // Of the properties asked for, _parseMembers reads only resourcetype and getcontentlength; an
    // entry's name comes from its href, not from displayname.
    static const QByteArray body = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:displayname/>"
        "<d:getcontentlength/><d:getlastmodified/><d:resourcetype/><d:getcontenttype/></d:prop></d:propfind>");
    return body;
}

void addPropfind(QNetworkRequest &request, const char *depth)
{
    // Depth "1" asks for the folder and its direct members, as list needs; "0" asks for the
    // resource alone, which is enough for check.
    request.setRawHeader("Depth", depth);
    request.setRawHeader("Content-Type", "application/xml; charset=\"utf-8\"");
}

// Percent-decodes as UTF-8, all but "%2F" (a slash inside a name, which a
// decoded path would take for a separator); none when a sequence is broken
// or the bytes are not UTF-8.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray raw = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes += raw[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%4" the percent sign is at 1 and 1 + 2
        // reaches the size 3, so the whole text is refused. The cast to uchar matters because
        // isxdigit is undefined for negative values.
        if (i + 2 >= raw.size() || !isxdigit(uchar(raw[i + 1])) || !isxdigit(uchar(raw[i + 2])))
            return std::nullopt;
        const char c = char(QByteArray(raw.constData() + i + 1, 2).toInt(nullptr, 16));
        // The three source characters are copied as they stand, so "%2f" keeps its lower case;
        // setPathOf accepts either case on the way back.
        if (c == '/')
            bytes += QByteArray(raw.constData() + i, 3);
        else
            bytes += c;
        i += 2;
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    // decode only returns a proxy; the conversion runs when it becomes a QString, so hasError has
    // to be asked after this line.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// Replaces each numeric reference by its character; group 1 of the pattern holds the digits in the
// given base. With base 16, "x&#x41;y" becomes "xAy": the text before the match is copied, 0x41
// gives "A", and the tail after the last match follows.
QString replaceReferences(const QString &text, const QRegularExpression &pattern, int base)
{
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &m : pattern.globalMatch(text)) {
        bool ok = false;
        const uint code = m.captured(1).toUInt(&ok, base);
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // Zero, surrogates, values past the Unicode range and numbers too large for uint stay in
        // the text as they were written. A valid code above 0xFFFF becomes two UTF-16 units.
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            out += QString::fromUcs4(&c, 1);
        } else {
            out += m.captured(0);
        }
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString withoutTrailingSlash(QString path)
{
    // The size test keeps the root "/" from becoming an empty path. One slash goes at most, so
    // "/a//" becomes "/a/".
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// RFC 3986's removal of "." and ".." segments from an absolute path.
QString withoutDotSegments(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QStringList kept;
    // Starts at 1 because splitting an absolute path leaves an empty piece before its first slash.
    // "/dav/x/../y/." keeps dav, drops x at the "..", keeps y, and ends as "/dav/y/".
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts[i];
        const bool last = i == parts.size() - 1;
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            // Size 2 tells ".." from "."; a ".." with nothing left to remove is dropped, so the
            // path cannot climb above the root.
            if (part.size() == 2 && !kept.isEmpty())
                kept.removeLast();
            // A final dot segment names a folder; the empty piece gives the joined path its
            // closing slash.
            if (last)
                kept.append(QString());
            continue;
        }
        kept.append(part);
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

// Fills in the scheme's default port, so that an https URL without a port and one with 443 count
// as the same origin in _memberPath.
int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// The members of a listing's body: what it names inside `collection`. None
// past the entry limit.
std::optional<QList<WebdavEntry>> membersOf(QByteArray body, QByteArray contentType, QUrl collection)
{
    const QString text = WebdavClient::_decodeBody(body, contentType);
    body.clear();
    // One more than the limit is asked for: a folder of exactly maxEntries passes, and a single
    // further entry proves it too large without the rest being turned into entries.
    QList<WebdavEntry> entries = WebdavClient::_parseMembers(text, &collection, listing::maxEntries + 1);
    if (entries.size() > listing::maxEntries)
        return std::nullopt;
    return entries;
}

} // namespace

// _code is declared before _what, so toString can already read it here. The bytes are stored
// because what() returns a pointer that has to stay valid as long as the exception.
WebdavException::WebdavException(QString code)
    : _code(std::move(code))
    , _what(toString().toUtf8())
{
}

// Aborts a reply still running, then leaves the deletion to the event loop, since a reply must not
// be deleted directly from a slot connected to its own signals.
void ReplyDeleter::operator()(QNetworkReply *reply) const
{
    if (!reply)
        return;
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

// A manager passed in the options is borrowed: it is not deleted here and has to outlive the
// client's use of it. _own is declared before _client, so _own.get() is already set when it is
// read.
WebdavClient::WebdavClient(QUrl baseUri, WebdavOptions options)
    : _baseUri(std::move(baseUri))
    , _own(options.client ? nullptr : new QNetworkAccessManager)
    , _client(options.client ? options.client : _own.get())
    , _listDeadlineMs(int(listing::deadline.count()))
{
    // An empty user name counts as no sign-in: no Authorization header is sent, and _maySend then
    // allows plain http to any host.
    if (options.username && !options.username->isEmpty())
        _authorization = basicAuth(*options.username, options.password);
}

// Defined here because the header only forward-declares QNetworkAccessManager, and destroying the
// unique_ptr needs the complete type.
WebdavClient::~WebdavClient() = default;

void WebdavClient::close()
{
    if (_own)
        _own->clearConnectionCache();
}

// "u" with password "p" gives "Basic dTpw", the Base64 of "u:p". A missing password is encoded
// like an empty one, with the colon kept.
QString WebdavClient::basicAuth(const QString &username, const std::optional<QString> &password)
{
    const QByteArray pair = (username + QLatin1Char(':') + password.value_or(QString())).toUtf8();
    return QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64());
}

QString WebdavClient::_normalize(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("/");
    if (!path.startsWith(QLatin1Char('/')))
        return QLatin1Char('/') + path;
    return path;
}

// "films" becomes "/films/" for a folder and "/films" for a file. A slash already at the end of a
// file's path is left there.
QString WebdavClient::_collection(const QString &path, bool isDir)
{
    QString p = _normalize(path);
    if (isDir && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

void WebdavClient::setPathOf(QUrl &url, const QString &path)
{
    static const QRegularExpression slash(QStringLiteral("%2F"), QRegularExpression::CaseInsensitiveOption);
    // In DecodedMode a percent sign is a plain character, so "%2F" would go out as "%252F". Paths
    // without it can take this simple way.
    if (!path.contains(slash)) {
        url.setPath(path, QUrl::DecodedMode);
        return;
    }
    // Each piece between the encoded slashes is encoded by itself, then joined with "%2F" and set
    // as already encoded: "/a%2Fb c" splits into "/a" and "b c" and goes out as "/a%2Fb%20c". A
    // percent sign elsewhere in a piece becomes "%25".
    QStringList parts;
    for (const QString &part : path.split(slash))
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(part, "/!$&'()*+,;=:@")));
    url.setPath(parts.join(QStringLiteral("%2F")), QUrl::StrictMode);
}

QUrl WebdavClient::_uri(const QString &path) const
{
    QUrl uri = _baseUri;
    setPathOf(uri, path);
    return uri;
}

QNetworkRequest WebdavClient::_request(const QString &path, bool followRedirects) const
{
    QNetworkRequest request(_uri(path));
    if (_authorization)
        request.setRawHeader("Authorization", _authorization->toUtf8());
    request.setRawHeader("User-Agent", kWebdavUserAgent);
    // The wire form of each request matters; HTTP/2 would reshape it.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Without following, a redirect is itself the answer: a 301 makes check report notWebdav and
    // _send throw "status 301", so a DELETE or MOVE is not carried on to another address.
    if (!followRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QCoro::Task<bool> WebdavClient::_maySend()
{
    // A Basic sign-in over plain http can be read by anyone on the way: it
    // goes only to this machine or the home network.
    if (!_authorization || _baseUri.scheme() == QLatin1String("https"))
        co_return true;
    // The answer is kept for the client's lifetime, as the base address does not change; later
    // operations skip the lookup.
    if (!_local) {
        const bool local = co_await resolvesLocally(_baseUri.host());
        _local = local;
    }
    co_return *_local;
}

QNetworkRequest WebdavClient::downloadRequest(const QString &path) const
{
    return _request(_normalize(path), true);
}

QString WebdavClient::_decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression declPattern(
        QStringLiteral("^\\s*<\\?xml[^>]*?encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    QByteArray name;
    const QRegularExpressionMatch charset = charsetPattern.match(QString::fromLatin1(contentType));
    // A charset in the Content-Type settles the matter even when Qt does not know its name: the
    // text is then read as UTF-8 and the XML declaration is not consulted.
    if (charset.hasMatch()) {
        name = charset.captured(1).toLatin1();
    } else {
        // Latin-1 maps each byte to one character, so the start of a body in an unknown encoding
        // can be searched without a decoding error.
        const QRegularExpressionMatch decl = declPattern.match(QString::fromLatin1(body.left(200)));
        if (decl.hasMatch())
            name = decl.captured(1).toLatin1();
    }
    const std::optional<QStringConverter::Encoding> encoding =
        name.isEmpty() ? std::nullopt : QStringConverter::encodingForName(name.constData());
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(body);
}

// The path is taken by value because the coroutine still reads it after its waits, when the
// caller's string may be gone.
QCoro::Task<QList<WebdavEntry>> WebdavClient::list(QString path)
{
    // One clock for the whole exchange, started before the locality lookup so that this time
    // counts too.
    const QDeadlineTimer ends(_listDeadlineMs);
    // Cuts a wait to what the deadline leaves: with 4000 ms left, the 15000 ms for the head become
    // 4000; with nothing left the result is 0.
    const auto within = [&ends](int ms) { return int(std::clamp<qint64>(ends.remainingTime(), 0, ms)); };
    // Does not return: a spent deadline is reported as the listing's limit, while a single wait
    // that ran out earlier is a "timeout".
    const auto timedOut = [&ends] {
        if (ends.hasExpired())
            listing::failDeadline();
        throw WebdavException(QStringLiteral("timeout"));
    };
    const bool allowed = co_await _maySend();
    if (!allowed)
        throw WebdavException(QStringLiteral("insecure"));
    QNetworkRequest request = _request(_normalize(path), true);
    addPropfind(request, "1");
    DavReply reply(_client->sendCustomRequest(request, "PROPFIND", propfindBody()));
    const bool head = co_await reply.waitForHead(within(kListHeadMs));
    if (!head)
        timedOut();
    QByteArray body;
    const bool read = co_await reply.readBody(&body, _listBodyIdleMs, within(_listDeadlineMs), listing::maxBodyBytes);
    if (!read)
        timedOut();
    // Tested before the status and the error: a read past the limit has aborted the request yet
    // returned true, and the error test below would report that as "network".
    if (body.size() > listing::maxBodyBytes)
        listing::failTooLarge();
    const int status = reply.status();
    // The status is judged before error(), because Qt also sets an error for answers such as 401,
    // which would otherwise lose their own code.
    if (status == 0)
        throw WebdavException(QStringLiteral("network"));
    if (status == 401)
        throw WebdavException(QStringLiteral("auth"));
    if (status != 200 && status != 207)
        throw WebdavException(QStringLiteral("status %1").arg(status));
    if (reply.reply()->error() != QNetworkReply::NoError)
        throw WebdavException(QStringLiteral("network")); // the body broke off

    // Megabytes for a large folder: read on a worker, off the interface's thread.
    QUrl collection = _uri(_collection(path, true));
    // The body and the URL are moved, so neither may be used here afterwards. The collection URL
    // was built with its closing slash, on which resolving relative hrefs depends.
    QFuture<std::optional<QList<WebdavEntry>>> reading =
        QtConcurrent::run(&membersOf, std::move(body), reply.reply()->rawHeader("Content-Type"), std::move(collection));
    std::optional<QList<WebdavEntry>> entries = co_await reading;
    if (!entries)
        listing::failTooLarge();
    co_return *entries;
}

// Turns each outcome into a WebdavCheck value. timeoutMs bounds the head and the body separately,
// so the default of 12000 can mean 24 seconds, besides the locality lookup.
QCoro::Task<WebdavCheck> WebdavClient::check(QString path, int timeoutMs)
{
    const bool allowed = co_await _maySend();
    if (!allowed)
        co_return WebdavCheck::insecure;
    QNetworkRequest request = _request(_normalize(path), false);
    addPropfind(request, "0");
    DavReply reply(_client->sendCustomRequest(request, "PROPFIND", propfindBody()));
    const bool head = co_await reply.waitForHead(timeoutMs);
    if (!head)
        co_return WebdavCheck::unreachable;
    // Read only to its end, and no further than a listing may go.
    QByteArray body;
    // A body over the limit still returns true, so the status decides; one that stalls counts as
    // unreachable although a status had arrived.
    const bool read = co_await reply.readBody(&body, timeoutMs, timeoutMs, listing::maxBodyBytes);
    const int status = reply.status();
    if (!read || status == 0)
        co_return WebdavCheck::unreachable;
    // Only 207 proves WebDAV here. A plain 200, which list would accept, ends as notWebdav, since
    // an ordinary web server may answer that to anything.
    if (status == 207)
        co_return WebdavCheck::ok;
    if (status == 401)
        co_return WebdavCheck::badLogin;
    if (status == 403)
        co_return WebdavCheck::forbidden;
    co_return WebdavCheck::notWebdav;
}

// Sends a request without a body and returns only for a status in `good`; other outcomes become a
// WebdavException. The arguments are values because they have to live across the waits.
QCoro::Task<void> WebdavClient::_send(QByteArray method, QNetworkRequest request, QList<int> good)
{
    DavReply reply(_client->sendCustomRequest(request, method));
    const bool head = co_await reply.waitForHead(kSendMs);
    if (!head)
        throw WebdavException(QStringLiteral("timeout"));
    QByteArray body;
    // The content is not used; reading it lets the request run to its end before the status is
    // judged.
    const bool read = co_await reply.readBody(&body, kSendMs, kSendMs);
    if (!read)
        throw WebdavException(QStringLiteral("timeout"));
    const int status = reply.status();
    if (status == 0)
        throw WebdavException(QStringLiteral("network"));
    if (good.contains(status))
        co_return;
    // 405 is reported like 403, as the server refuses the method there. 412 is the answer to
    // move's "Overwrite: F" when the target exists, hence "exists".
    switch (status) {
    case 401:
        throw WebdavException(QStringLiteral("auth"));
    case 403:
    case 405:
        throw WebdavException(QStringLiteral("forbidden"));
    case 409:
        throw WebdavException(QStringLiteral("conflict"));
    case 412:
        throw WebdavException(QStringLiteral("exists"));
    case 423:
        throw WebdavException(QStringLiteral("locked"));
    default:
        throw WebdavException(QStringLiteral("status %1").arg(status));
    }
}

QCoro::Task<void> WebdavClient::remove(QString path, bool isDir)
{
    const bool allowed = co_await _maySend();
    if (!allowed)
        throw WebdavException(QStringLiteral("insecure"));
    // 202 counts as success although the server may still be deleting at that moment.
    QCoro::Task<void> sending = _send(QByteArrayLiteral("DELETE"), _request(_collection(path, isDir), false),
                                      QList<int>{200, 202, 204, 404});
    co_await sending;
}

QCoro::Task<void> WebdavClient::move(QString from, QString to, bool isDir)
{
    const bool allowed = co_await _maySend();
    if (!allowed)
        throw WebdavException(QStringLiteral("insecure"));
    QNetworkRequest request = _request(_collection(from, isDir), false);
    // The header carries the whole target URL, percent-encoded into ASCII, so a name like "b c"
    // travels as "b%20c". Source and target get the same closing slash when a folder is moved.
    request.setRawHeader("Destination", _uri(_collection(to, isDir)).toString(QUrl::FullyEncoded).toUtf8());
    request.setRawHeader("Overwrite", "F");
    QCoro::Task<void> sending = _send(QByteArrayLiteral("MOVE"), request, QList<int>{201, 204});
    co_await sending;
}

QCoro::Task<WebdavReadReply> WebdavClient::openRead(QString path)
{
    const bool allowed = co_await _maySend();
    if (!allowed)
        throw WebdavException(QStringLiteral("insecure"));
    DavReply reply(_client->get(downloadRequest(path)));
    const bool head = co_await reply.waitForHead(kOpenReadMs);
    if (!head)
        throw NetworkError(QNetworkReply::TimeoutError, QStringLiteral("No answer from the server in time"), true);
    // Only a missing status is an error here; a 404 is handed to the caller like a 200. The URLs
    // are redacted because Qt's error text can quote the requested address.
    if (reply.status() == 0) {
        QNetworkReply *failed = reply.reply();
        throw NetworkError(failed->error(), redactUrls(failed->errorString()));
    }
    // release has to happen before `reply` goes out of scope, since its destructor would abort the
    // body that the caller is about to read.
    co_return WebdavReadReply(reply.release());
}

namespace {

// The markup of a listing is read in one pass over the text, with the
// tag grammar of a loose pattern: "<", an optional "prefix:" of word
// characters, the name in any case, then the rest of the tag up to ">".
// A listing of ten thousand members is megabytes of it.

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Where `name` (ASCII, lower case) ends when it stands at `at` in any
// case, else -1.
qsizetype nameAt(QStringView text, qsizetype at, QLatin1StringView name)
{
    // Short texts are refused first, so the loop cannot read past the end; `at` may equal the
    // text's size.
    if (text.size() - at < name.size())
        return -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = text[at + i].unicode();
        // ASCII capitals fold by adding 32 ("R" 82 to "r" 114). Other characters take Unicode case
        // folding, by which the long s, U+017F, matches "s".
        const char16_t folded = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c < 128 ? c : QChar(c).toCaseFolded().unicode();
        if (folded != name[i].unicode())
            return -1;
    }
    return at + name.size();
}

// The end of "prefix:name" or "name" at `at` where `ends(end)` accepts what
// follows; the prefixed reading first. -1 when neither reads.
template<typename Ends>
qsizetype qualifiedNameAt(QStringView text, qsizetype at, QLatin1StringView name, Ends ends)
{
    // In "<d:href>" the run is "d" and the colon sends the search on to "href"; in "<href>" the
    // run meets no colon and the plain reading below applies.
    qsizetype run = at;
    while (run < text.size() && isWordChar(text[run]))
        ++run;
    if (run > at && run < text.size() && text[run] == u':') {
        const qsizetype end = nameAt(text, run + 1, name);
        if (end >= 0 && ends(end))
            return end;
    }
    const qsizetype end = nameAt(text, at, name);
    return end >= 0 && ends(end) ? end : -1;
}

// The name ends at a word boundary.
auto wordEnds(QStringView text)
{
    // Keeps longer names apart: "<d:responsedescription>" is not taken for "response", because a
    // "d" follows where the name would end.
    return [text](qsizetype end) { return end == text.size() || !isWordChar(text[end]); };
}

// The opening tag of `name` at the "<" at `at`: the position after its
// ">", else -1; -2 when no ">" follows anywhere.
qsizetype openingAt(QStringView text, qsizetype at, QLatin1StringView name)
{
    const qsizetype end = qualifiedNameAt(text, at + 1, name, wordEnds(text));
    if (end < 0)
        return -1;
    const qsizetype close = text.indexOf(u'>', end);
    return close < 0 ? -2 : close + 1;
}

// The first element `name` of the text: what stands between its opening
// tag and the first closing tag after it; none without either.
std::optional<QStringView> elementText(QStringView text, QLatin1StringView name)
{
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        // -2 stops the search at once: without a ">" further on, no later opening can be complete
        // either. -1 only means that this "<" opens something else.
        const qsizetype inside = openingAt(text, at, name);
        if (inside == -2)
            return std::nullopt;
        if (inside < 0)
            continue;
        const auto closes = [text](qsizetype end) { return end < text.size() && text[end] == u'>'; };
        for (qsizetype close = text.indexOf(QLatin1String("</"), inside); close >= 0;
             close = text.indexOf(QLatin1String("</"), close + 1)) {
            // The result is a view into `text`, valid only while that text lives. In "<a>xy</a>"
            // the inside starts at 3 and the closing tag at 5, giving the two characters "xy".
            if (qualifiedNameAt(text, close + 2, name, closes) >= 0)
                return text.sliced(inside, close - inside);
        }
        // A later opening has no closing tag after it either.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> tagText(QStringView block, QLatin1StringView name)
{
    const std::optional<QStringView> text = elementText(block, name);
    if (!text)
        return std::nullopt;
    return WebdavClient::_unescape(text->toString());
}

// The outermost "response" elements, nested ones inside their parent's;
// self-closed ones, stray closing tags and an unclosed last one are skipped.
QList<QStringView> responseBlocks(QStringView xml)
{
    static constexpr QLatin1StringView response("response");
    QList<QStringView> blocks;
    // Counts the open "response" elements. For one nested in another it goes 1, 2, 1, 0, and only
    // the step from 1 to 0 adds a block, running from the outer "<" to the outer ">". The blocks
    // are views into `xml`, which has to outlive them.
    int depth = 0;
    qsizetype start = 0;
    qsizetype at = xml.indexOf(u'<');
    while (at >= 0) {
        const bool closing = at + 1 < xml.size() && xml[at + 1] == u'/';
        const qsizetype end = qualifiedNameAt(xml, at + (closing ? 2 : 1), response, wordEnds(xml));
        const qsizetype close = end < 0 ? -1 : xml.indexOf(u'>', end);
        if (close < 0) {
            at = xml.indexOf(u'<', at + 1);
            continue;
        }
        // With "<response>" close equals end and there is no room for a slash; in "<response/>"
        // close lies one further and the slash stands just before it. Such an element has no
        // content and leaves the depth alone.
        const bool selfClosed = close > end && xml[close - 1] == u'/';
        if (!closing && !selfClosed) {
            if (depth == 0)
                start = at;
            ++depth;
        } else if (closing && depth > 0) {
            if (depth == 1)
                blocks.append(xml.sliced(start, close + 1 - start));
            --depth;
        }
        at = xml.indexOf(u'<', close + 1);
    }
    return blocks;
}

// "<collection" opens a tag of that name somewhere in the text.
bool namesCollection(QStringView text)
{
    static constexpr QLatin1StringView collection("collection");
    // "</d:collection>" does not count, since a slash follows its "<"; "<d:collection/>" does, as
    // the slash there ends the word.
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        if (qualifiedNameAt(text, at + 1, collection, wordEnds(text)) >= 0)
            return true;
    }
    return false;
}

} // namespace

QStringList WebdavClient::_blocks(const QString &xml)
{
    QStringList blocks;
    for (const QStringView block : responseBlocks(xml))
        blocks.append(block.toString());
    return blocks;
}

std::optional<QString> WebdavClient::_tagText(const QString &block, const QString &name)
{
    // tagText compares against a lower-case name, and the view passed to it only points into
    // `lower`, which therefore has to stay a named variable.
    const QByteArray lower = name.toLower().toLatin1();
    return tagText(block, QLatin1StringView(lower));
}

QString WebdavClient::_hrefPath(const QString &href)
{
    QString text = href.trimmed();
    // Most hrefs are plain paths: no scheme without a colon, nothing to
    // decode without a percent sign.
    if (text.contains(QLatin1Char(':'))) {
        const QUrl url(text);
        // The path is taken out still encoded, so that percentDecoded does the one and only
        // decoding and can keep "%2F" apart from a real slash.
        if (url.isValid() && !url.scheme().isEmpty())
            text = url.path(QUrl::FullyEncoded);
    }
    if (!text.contains(QLatin1Char('%')) && text.isValidUtf16())
        return text;
    // An href that does not decode is used as written: "/a%zz" stays "/a%zz" rather than losing
    // the member.
    return percentDecoded(text).value_or(text);
}

QString WebdavClient::_unescape(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    // Static patterns are compiled once, and their initialisation is thread-safe, which matters as
    // listings are parsed on worker threads.
    static const QRegularExpression hex(QStringLiteral("&#x([0-9a-fA-F]+);"));
    static const QRegularExpression dec(QStringLiteral("&#([0-9]+);"));
    QString out = text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    out = replaceReferences(out, hex, 16);
    out = replaceReferences(out, dec, 10);
    // Last, so that an escaped entity stays an entity's text.
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// "/a/b/" gives "b", and text without a slash is returned whole, since lastIndexOf's -1 plus 1 is
// 0. The root is empty once its slash is cut, and so gets the name "/".
QString WebdavClient::_lastSegment(const QString &path)
{
    QString p = path;
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const QString last = p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
    return last.isEmpty() ? QStringLiteral("/") : last;
}

std::optional<QString> WebdavClient::_memberPath(const QString &href, const QUrl &collection)
{
    const QUrl reference(href.trimmed());
    if (!reference.isValid())
        return std::nullopt;
    QUrl folder = collection;
    QString folderPath = folder.path(QUrl::FullyEncoded);
    // Resolving replaces whatever follows the last slash: "x" against "/dav" would give "/x",
    // against "/dav/" it gives "/dav/x".
    if (!folderPath.endsWith(QLatin1Char('/')))
        folder.setPath(folderPath + QLatin1Char('/'), QUrl::StrictMode);
    // Relative names, absolute paths and full URLs all become full URLs here, so one origin test
    // serves them all.
    const QUrl target = folder.resolved(reference);
    if (target.scheme() != folder.scheme() || target.host() != folder.host() || portOf(target) != portOf(folder))
        return std::nullopt;
    // An encoded dot is a dot (RFC 3986, 6.2.2.2), before the dot segments go.
    QString encoded = target.path(QUrl::FullyEncoded);
    // resolved() leaves encoded dots alone. "/dav/%2e%2e/x" becomes "/dav/../x" here, then "/x",
    // and so fails the test against the parent "/dav/".
    encoded.replace(QLatin1String("%2e"), QLatin1String("."), Qt::CaseInsensitive);
    const QString path = _hrefPath(withoutDotSegments(encoded));
    const QString parent = _hrefPath(folder.path(QUrl::FullyEncoded));
    const QString bare = withoutTrailingSlash(path);
    const qsizetype cut = bare.lastIndexOf(QLatin1Char('/'));
    // For parent "/dav/", "/dav/films/" is cut to "/dav/films", whose part up to the last slash
    // matches; "/dav/a/b" yields "/dav/a/" and is refused. The second test refuses an empty name,
    // such as the root listed within itself: "/" matches its parent but has nothing after the
    // slash.
    if (bare.left(cut + 1) != parent || cut + 1 >= bare.size())
        return std::nullopt;
    // Returned with any closing slash, which _parseMembers takes as a sign of a folder.
    return path;
}

QList<WebdavEntry> WebdavClient::parseMultiStatus(const QString &xml)
{
    // No size equals -1, so nothing is cut off; without a collection the listed folder's own entry
    // stays in the result.
    return _parseMembers(xml, nullptr, -1);
}

QList<WebdavEntry> WebdavClient::_parseMembers(const QString &xml, const QUrl *collection, qsizetype atMost)
{
    QList<WebdavEntry> entries;
    for (const QStringView block : responseBlocks(xml)) {
        if (entries.size() == atMost)
            break;
        const std::optional<QString> link = tagText(block, QLatin1StringView("href"));
        if (!link || link->isEmpty())
            continue;
        WebdavEntry entry;
        if (collection) {
            std::optional<QString> member = _memberPath(*link, *collection);
            if (!member)
                continue;
            entry.path = std::move(*member);
        } else {
            entry.path = _hrefPath(*link);
        }
        const std::optional<QString> type = tagText(block, QLatin1StringView("resourcetype"));
        // Either sign is enough, as a server may leave out the resource type or the closing slash.
        entry.isDir = (type && namesCollection(*type)) || entry.path.endsWith(QLatin1Char('/'));
        if (!entry.isDir) {
            if (const std::optional<QString> length = tagText(block, QLatin1StringView("getcontentlength"))) {
                bool ok = false;
                const qint64 size = length->trimmed().toLongLong(&ok);
                // A length that is missing, not a number or too large for 64 bits leaves the size
                // unset instead of 0, and the entry is still kept.
                if (ok)
                    entry.size = size;
            }
        }
        entry.name = _lastSegment(entry.path);
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace zelvo
