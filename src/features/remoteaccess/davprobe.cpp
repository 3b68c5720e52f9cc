/*
 * Sends one PROPFIND to an address and reduces the outcome to a small verdict: open WebDAV,
 * sign-in needed, not WebDAV, or unreachable with an error word. The probe checks its arguments,
 * waits for the reply's head, and then either names the network fault or gives status and headers
 * to the classifier. The classifier and the header parser work on plain values without a network,
 * so they can be used by themselves. Failures are returned as results.
 */
#include "features/remoteaccess/davprobe.h"

#include "homenet/webdav/davreply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <memory>
#include <QRegularExpression>
#include <QStringDecoder>

namespace zelvo {

QString printedName(DavProbeKind kind)
{
    switch (kind) {
    case DavProbeKind::open: return QStringLiteral("DavProbeKind.open");
    case DavProbeKind::needsSignIn: return QStringLiteral("DavProbeKind.needsSignIn");
    case DavProbeKind::notDav: return QStringLiteral("DavProbeKind.notDav");
    case DavProbeKind::unreachable: return QStringLiteral("DavProbeKind.unreachable");
    }
    return {};
}

QString DavProbeResult::toString() const
{
    // A dash stands in when there is no status, so the text keeps its shape for a hand-made result
    // too.
    const QString code = status ? QString::number(*status) : QStringLiteral("-");
    switch (kind) {
    case DavProbeKind::open:
        return code + QStringLiteral(" (open WebDAV)");
    case DavProbeKind::needsSignIn: {
        QString text = code + QLatin1Char(' ') + scheme.value_or(QString());
        if (realm)
            text += QStringLiteral(" realm=\"") + *realm + QLatin1Char('"');
        return text + QStringLiteral(" (sign-in needed)");
    }
    case DavProbeKind::notDav:
        return code + QStringLiteral(" (not WebDAV)");
    case DavProbeKind::unreachable:
        return QStringLiteral("unreachable (") + error.value_or(QStringLiteral("network")) + QLatin1Char(')');
    }
    return {};
}

// Works in two passes, since commas separate both challenges and their parameters. Basic realm="a,
// Digest b", Digest nonce="x" first becomes Basic realm="", Digest nonce="", and then yields
// "basic" and "digest".
QSet<QString> parseAuthSchemes(const QString &header)
{
    static const QRegularExpression quoted(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\""));
    // A scheme stands at the start or after a comma and is followed by a space and a parameter, by
    // a comma or by the end. In , charset="UTF-8" the word is followed by an equals sign and so is
    // not taken.
    static const QRegularExpression token(
        QStringLiteral("(?:^|,)\\s*([A-Za-z][A-Za-z0-9_-]*)(?=\\s+[^=,]|\\s*$|\\s*,)"));
    QString plain = header;
    // Quoted values are emptied first, or a comma and a word within a realm could pass for another
    // challenge.
    plain.replace(quoted, QStringLiteral("\"\""));
    QSet<QString> schemes;
    for (const QRegularExpressionMatch &m : token.globalMatch(plain))
        schemes.insert(m.captured(1).toLower());
    return schemes;
}

// Only 207 proves WebDAV and only a 401 with Basic or Digest asks for sign-in. All else is notDav:
// a plain 200, a redirect, or a 401 that offers just other schemes such as Bearer.
DavProbeResult classifyDavProbe(const QString &uri, int status, const QHash<QString, QString> &headers)
{
    DavProbeResult result;
    result.uri = uri;
    result.status = status;
    if (status == 207) {
        result.kind = DavProbeKind::open;
        return result;
    }
    if (status == 401) {
        // The lookup is case-sensitive, so a caller that keeps "WWW-Authenticate" as sent would
        // get notDav for each 401.
        const QString header = headers.value(QStringLiteral("www-authenticate"));
        const QSet<QString> schemes = parseAuthSchemes(header);
        std::optional<QString> scheme;
        // Basic wins when both are offered, whatever their order in the header.
        if (schemes.contains(QStringLiteral("basic")))
            scheme = QStringLiteral("Basic");
        else if (schemes.contains(QStringLiteral("digest")))
            scheme = QStringLiteral("Digest");
        if (scheme) {
            static const QRegularExpression realm(QStringLiteral("realm=\"([^\"]*)\""),
                                                  QRegularExpression::CaseInsensitiveOption);
            result.kind = DavProbeKind::needsSignIn;
            result.scheme = scheme;
            // Searches the header as received, because parseAuthSchemes empties the quoted values
            // in its own copy. A header without a realm leaves the optional empty, while realm=""
            // gives an empty text.
            const QRegularExpressionMatch m = realm.match(header);
            if (m.hasMatch())
                result.realm = m.captured(1);
            return result;
        }
    }
    result.kind = DavProbeKind::notDav;
    return result;
}

QString davErrorWord(int networkError, const QString &errorText)
{
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::TimeoutError:
    // Qt reports an aborted request, its own transfer time-out included, as cancelled, so both
    // codes count as a time-out.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("timeout");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("tls");
    default:
        break;
    }
    // Some TLS faults come under a more general code, so the message decides next. This works only
    // for English wording; other texts end as "network".
    const QString lower = errorText.toLower();
    if (lower.contains(QLatin1String("handshake")) || lower.contains(QLatin1String("certificate")))
        return QStringLiteral("tls");
    return QStringLiteral("network");
}

namespace {

// Leaves the status unset, which marks that no HTTP answer came.
DavProbeResult unreachable(const QString &uri, const QString &word)
{
    DavProbeResult result;
    result.uri = uri;
    result.kind = DavProbeKind::unreachable;
    result.error = word;
    return result;
}

// Asks for the resource type alone, which keeps the answer small; the verdict rests on the status,
// not on the properties.
const QByteArray &probeBody()
{
    static const QByteArray body = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/>"
        "</d:prop></d:propfind>");
    return body;
}

} // namespace

QCoro::Task<DavProbeResult> probeWebdav(QNetworkAccessManager *client, QString uri,
                                        std::chrono::milliseconds limit)
{
    const QUrl url(uri);
    // Checked before anything is sent, so a missing client or another scheme such as ftp costs no
    // request.
    if (!client || !url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        co_return unreachable(uri, QStringLiteral("network"));
    // A caller whose time budget is used up gets its time-out at once.
    if (limit.count() <= 0)
        co_return unreachable(uri, QStringLiteral("timeout"));

    QNetworkRequest request(url);
    // Depth 0 asks about the resource itself and not its children, so a large folder is not
    // listed.
    request.setRawHeader("Depth", "0");
    request.setRawHeader("Content-Type", "application/xml; charset=\"utf-8\"");
    request.setRawHeader("User-Agent", "Zelvo IPTV Streamer/1.0");
    // A redirect is thus judged by its own status: a 301 gives notDav instead of the verdict of
    // its target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    DavReply reply(client->sendCustomRequest(request, "PROPFIND", probeBody()));
    // The body is not used: keep the transfer itself bounded too.
    reply.reply()->setReadBufferSize(kDavProbeHeadBytes * 2);
    auto tlsFault = std::make_shared<bool>(false);
    // Connected before the first co_await, so that no signal is missed. The handler only notes the
    // fault and does not ignore it, so the handshake still fails. The flag is shared, so it stays
    // valid for the handler even if this coroutine ends first.
    QObject::connect(reply.reply(), &QNetworkReply::sslErrors, reply.reply(),
                     [tlsFault](const QList<QSslError> &) { *tlsFault = true; });

    const bool head = co_await reply.waitForHead(int(limit.count()));
    if (!head)
        co_return unreachable(uri, QStringLiteral("timeout"));
    const int status = reply.status();
    // The wait can also end because the request failed; without an HTTP status there is nothing to
    // classify, only a fault to name.
    if (status == 0) {
        QNetworkReply *r = reply.reply();
        // The noted flag goes before the error code, as a certificate fault is then known for
        // certain and needs no guess from code or text.
        const QString word = !r ? QStringLiteral("network")
            : *tlsFault         ? QStringLiteral("tls")
                                : davErrorWord(r->error(), r->errorString());
        co_return unreachable(uri, word);
    }
    QHash<QString, QString> headers;
    if (QNetworkReply *r = reply.reply()) {
        for (const QNetworkReply::RawHeaderPair &pair : r->rawHeaderPairs()) {
            // Lower case is what classifyDavProbe looks up, whatever spelling the server used.
            const QString name = QString::fromLatin1(pair.first).toLower();
            // Repeated headers come joined by ", ", as challenges may be sent.
            if (!headers.contains(name))
                headers.insert(name, QString::fromLatin1(r->rawHeader(pair.first)));
        }
    }
    // The head of the body, then the rest is dropped; running out of time
    // here is no failure, the status has come.
    QByteArray body;
    // Neither the bytes nor the outcome of this read enter the verdict. The full limit is passed
    // again, not what the wait for the head left over, so a probe can last longer than one limit.
    co_await reply.readBody(&body, int(limit.count()), int(limit.count()), kDavProbeHeadBytes - 1);
    co_return classifyDavProbe(uri, status, headers);
}

} // namespace zelvo
