/*
 * Finds the home router over UPnP and reads its external address and port mappings. Discovery
 * collects SSDP answers, describe downloads a device description, and parseDescription picks the
 * WAN connection service out of it. That IgdService is then handed to the SOAP calls, which go
 * through get. Downloads and SOAP calls share _fetch, which enforces the time limit, the size
 * limit and the 200 status. Failures on the network come back as an empty optional or a shorter
 * list.
 */
#include "features/remoteaccess/igdclient.h"

#include "homenet/dlna/dlnaclient.h"
#include "homenet/webdav/davreply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <stdexcept>

namespace zelvo {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kMappingLimit(600);
constexpr int kMaxMappings = 32;

constexpr QRegularExpression::PatternOptions kXml =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

// Text that is not a whole decimal number, or does not fit an int, gives none, so a missing field
// is not mistaken for port 0.
std::optional<int> integer(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString IgdService::host() const
{
    return QUrl(location).host();
}

std::optional<Ipv4Kind> IgdStatus::externalKind() const
{
    if (!externalAddress)
        return std::nullopt;
    return ipv4Kind(*externalAddress);
}

std::optional<QString> IgdClient::_tag(const QString &xml, const QString &name)
{
    const QString escaped = QRegularExpression::escape(name);
    // The namespace prefix is optional, attributes are skipped and case is ignored. The word
    // boundary keeps a search for "model" from matching "modelName", and the lazy group stops at
    // the first closing tag. The first match wins, and its text is returned untrimmed with
    // entities still encoded.
    const QRegularExpression pattern(QStringLiteral("<(?:\\w+:)?") + escaped + QStringLiteral("\\b[^>]*>(.*?)</(?:\\w+:)?")
                                         + escaped + QLatin1Char('>'),
                                     kXml);
    const QRegularExpressionMatch m = pattern.match(xml);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

std::optional<IgdService> IgdClient::parseDescription(const QString &xml, const QString &location,
                                                      const std::optional<QString> &server)
{
    QUrl base(location);
    // The location must be absolute, because its host is later the yardstick for the control
    // address.
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        return std::nullopt;
    // Kept before URLBase may replace base, so the host check below compares with where the
    // description really came from.
    const QUrl locationUrl = base;
    if (const auto urlBase = _tag(xml, QStringLiteral("URLBase"))) {
        const QUrl parsed(urlBase->trimmed());
        // An empty or relative URLBase is ignored and the location stays the base.
        if (!urlBase->trimmed().isEmpty() && parsed.isValid() && !parsed.scheme().isEmpty())
            base = parsed;
    }
    static const QRegularExpression services(QStringLiteral("<service\\b[^>]*>(.*?)</service>"), kXml);
    // Services are tried in document order and the first WAN connection with a control address
    // decides the result. If that address is on another host, the search ends with none instead of
    // moving on to the next service.
    for (const QRegularExpressionMatch &m : services.globalMatch(xml)) {
        const QString block = m.captured(1);
        const QString type = _tag(block, QStringLiteral("serviceType")).value_or(QString()).trimmed();
        const QString control = _tag(block, QStringLiteral("controlURL")).value_or(QString()).trimmed();
        // A substring test accepts the type whatever version number ends it; the full type is
        // stored because SOAP calls must repeat it.
        if (!type.contains(QLatin1String("WANIPConnection")) && !type.contains(QLatin1String("WANPPPConnection")))
            continue;
        if (control.isEmpty())
            continue;
        // Relative addresses resolve as in a browser: with a base path of /a/desc.xml, "ctl"
        // becomes /a/ctl and "/ctl" stays /ctl.
        const QUrl controlUrl = base.resolved(QUrl(control));
        // The POST goes only to the device that described itself: a
        // description cannot aim it at another machine.
        if (controlUrl.host().compare(locationUrl.host(), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        IgdService service;
        service.location = location;
        service.controlUrl = controlUrl.toString();
        service.serviceType = type;
        service.server = server;
        if (const auto model = _tag(xml, QStringLiteral("modelName")))
            service.modelName = model->trimmed();
        return service;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<std::pair<QByteArray, QString>>> IgdClient::_fetch(QNetworkRequest request, QByteArray method,
                                                                            QByteArray body, milliseconds limit)
{
    if (!_client || limit.count() <= 0)
        co_return std::nullopt;
    // Started before the request is sent, so head and body share one limit: if the head takes 200
    // of 600 ms, the body has 400 left.
    const QDeadlineTimer deadline(limit);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect is not followed; it arrives with its own 3xx status and fails the 200 check, so
    // the request stays with the host it was meant for.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    DavReply reply(_client->sendCustomRequest(request, method, body));
    const bool head = co_await reply.waitForHead(int(limit.count()));
    if (!head || reply.status() != 200)
        co_return std::nullopt;
    const QString server = reply.reply() ? QString::fromLatin1(reply.reply()->rawHeader("Server")) : QString();
    QByteArray data;
    const int left = int(std::max<qint64>(deadline.remainingTime(), 0));
    const bool read = co_await reply.readBody(&data, left, left, kMaxBodyBytes);
    if (!read || data.size() > kMaxBodyBytes)
        co_return std::nullopt;
    // A connection can still break after a 200 head has arrived, so the error is looked at once
    // the body has been read.
    if (reply.reply() && reply.reply()->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    co_return std::pair {data, server};
}

QCoro::Task<std::optional<IgdService>> IgdClient::describe(QString location, std::optional<QString> server,
                                                           milliseconds limit)
{
    const QUrl url(location);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        co_return std::nullopt;
    const auto fetched = co_await _fetch(QNetworkRequest(url), "GET", QByteArray(), limit);
    if (!fetched)
        co_return std::nullopt;
    // Text given by the caller wins; the HTTP Server header only fills the gap when there is none.
    std::optional<QString> serverText = server;
    if (!serverText && !fetched->second.isEmpty())
        serverText = fetched->second;
    co_return parseDescription(QString::fromUtf8(fetched->first), location, serverText);
}

// Arguments are written in list order, which is why they come as pairs and not as a hash. Values
// are escaped, so a "<" in one cannot open an element.
QByteArray IgdClient::soapEnvelope(const QString &serviceType, const QString &action,
                                   const QList<std::pair<QString, QString>> &args)
{
    QString body = QStringLiteral("<?xml version=\"1.0\"?>"
                                  "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                  "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>");
    body += QStringLiteral("<u:") + action + QStringLiteral(" xmlns:u=\"") + serviceType + QStringLiteral("\">");
    for (const auto &[name, value] : args)
        body += QLatin1Char('<') + name + QLatin1Char('>') + DlnaClient::_esc(value) + QStringLiteral("</") + name
            + QLatin1Char('>');
    body += QStringLiteral("</u:") + action + QStringLiteral("></s:Body></s:Envelope>");
    return body.toUtf8();
}

QCoro::Task<std::optional<QHash<QString, QString>>> IgdClient::get(IgdService service, QString action,
                                                                   milliseconds limit,
                                                                   QList<std::pair<QString, QString>> args)
{
    // The test is case-sensitive, so "getX" is refused too. Because this is a coroutine, the
    // exception reaches the caller when it awaits the task, not at the call itself.
    if (!action.startsWith(QLatin1String("Get")))
        throw std::invalid_argument("action: read-only: Get* actions only");
    const QUrl url(service.controlUrl);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        co_return std::nullopt;
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "text/xml; charset=\"utf-8\"");
    // The header is the quoted service type, "#" and the action; both parts must agree with those
    // in the envelope.
    request.setRawHeader("SOAPAction", ('"' + service.serviceType + QLatin1Char('#') + action + '"').toUtf8());
    const auto fetched = co_await _fetch(request, "POST", soapEnvelope(service.serviceType, action, args), limit);
    if (!fetched)
        co_return std::nullopt;
    // A 200 reply without any New elements gives an empty hash, which is different from none for a
    // failed request.
    co_return parseSoapResponse(QString::fromUtf8(fetched->first));
}

QHash<QString, QString> IgdClient::parseSoapResponse(const QString &text)
{
    // The back-reference makes the closing tag repeat the opening name. Only plain tags that begin
    // with "New" match, without prefix or attributes, so the envelope around them is passed over.
    static const QRegularExpression pattern(QStringLiteral("<(New\\w+)\\s*>(.*?)</\\1\\s*>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QHash<QString, QString> out;
    for (const QRegularExpressionMatch &m : pattern.globalMatch(text)) {
        QString value = m.captured(2).trimmed();
        value.replace(QLatin1String("&lt;"), QLatin1String("<"));
        value.replace(QLatin1String("&gt;"), QLatin1String(">"));
        value.replace(QLatin1String("&quot;"), QLatin1String("\""));
        value.replace(QLatin1String("&apos;"), QLatin1String("'"));
        // The ampersand must be decoded last: "&amp;lt;" then becomes the literal text "&lt;",
        // whereas decoding it first would turn it into "<". If a name occurs twice, the later
        // value stays.
        value.replace(QLatin1String("&amp;"), QLatin1String("&"));
        out.insert(m.captured(1), value);
    }
    return out;
}

QCoro::Task<std::optional<QString>> IgdClient::externalIp(IgdService service, milliseconds limit)
{
    const auto reply = co_await get(service, QStringLiteral("GetExternalIPAddress"), limit);
    // A missing element gives none, while an element that is present but empty gives an empty
    // string.
    if (!reply || !reply->contains(QStringLiteral("NewExternalIPAddress")))
        co_return std::nullopt;
    co_return reply->value(QStringLiteral("NewExternalIPAddress"));
}

QCoro::Task<QList<IgdPortMapping>> IgdClient::mappings(IgdService service, QDeadlineTimer deadline)
{
    QList<IgdPortMapping> out;
    // The deadline is tested only between requests, so one that starts just before it may still
    // run for its 600 ms.
    for (int index = 0; index < kMaxMappings && !deadline.hasExpired(); ++index) {
        QList<std::pair<QString, QString>> args;
        args.append({QStringLiteral("NewPortMappingIndex"), QString::number(index)});
        const auto entry = co_await get(service, QStringLiteral("GetGenericPortMappingEntry"), kMappingLimit, args);
        // A router reports an index past the end of its table as an error, not as a 200 reply, so
        // a failed request is the normal end of the list. A timeout ends it the same way, and the
        // entries read so far are kept.
        if (!entry)
            break;
        const auto external = integer(entry->value(QStringLiteral("NewExternalPort")));
        const auto internal = integer(entry->value(QStringLiteral("NewInternalPort")));
        // An entry without readable ports is dropped, but the loop goes on, since later indexes
        // may still be good.
        if (!external || !internal)
            continue;
        IgdPortMapping mapping;
        mapping.externalPort = *external;
        mapping.internalPort = *internal;
        mapping.protocol = entry->value(QStringLiteral("NewProtocol")).toUpper();
        mapping.internalClient = entry->value(QStringLiteral("NewInternalClient"));
        // A missing flag counts as enabled; only "0" turns the mapping off.
        mapping.enabled = entry->value(QStringLiteral("NewEnabled"), QStringLiteral("1")) != QLatin1String("0");
        mapping.remoteHost = entry->value(QStringLiteral("NewRemoteHost"));
        mapping.description = entry->value(QStringLiteral("NewPortMappingDescription"));
        out.append(mapping);
    }
    co_return out;
}

QCoro::Task<std::optional<IgdFound>> _findIgd(QNetworkAccessManager *client, RemoteNet *net, QStringList guesses,
                                              milliseconds limit)
{
    if (limit.count() <= 0 || !net)
        co_return std::nullopt;
    // Whole-number division rounds the window down and the subtraction below gives the rest to the
    // descriptions: 1000 ms splits into 666 and 334.
    const milliseconds window = limit * 2 / 3;
    QList<SsdpDevice> answers = co_await net->ssdpSearch(
        QStringLiteral("urn:schemas-upnp-org:device:InternetGatewayDevice:1"), guesses, window);
    // Only the first three answers are described, so order decides who is asked. The stable
    // partition moves the guessed hosts ahead and keeps the order of arrival within each group.
    std::stable_partition(answers.begin(), answers.end(),
                          [&guesses](const SsdpDevice &d) { return guesses.contains(QUrl(d.location).host()); });
    const milliseconds describeLimit = limit - window;
    IgdClient igd(client);
    for (qsizetype i = 0; i < answers.size() && i < 3; ++i) {
        const auto service = co_await igd.describe(answers[i].location, answers[i].server, describeLimit);
        if (service)
            co_return IgdFound {answers[i].server, *service};
    }
    co_return std::nullopt;
}

} // namespace zelvo
