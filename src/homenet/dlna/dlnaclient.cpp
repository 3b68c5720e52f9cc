/*
 * Finds media servers on the local network by multicast search and reads the description document
 * of one to learn its name, UDN and control URL. discover sends the search and passes each
 * datagram to parseSsdp; the location of a device found this way is what describe expects.
 * describe checks that URL, downloads the document through _fetchDescription and gives the text to
 * parseDeviceDescription. The search keeps its state in locals and does not touch the HTTP client,
 * so the two steps are tied only by the location string.
 */
#include "homenet/dlna/dlnaclient.h"

#include "homenet/net/listinglimits.h"
#include "homenet/webdav/davreply.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QUdpSocket>

namespace zelvo {

namespace {

constexpr const char *kSsdpAddress = "239.255.255.250";
constexpr quint16 kSsdpPort = 1900;
constexpr int kSearchSends = 3;
constexpr std::chrono::milliseconds kSendGap(120);
constexpr int kSearchHopLimit = 4;

// A failed bind yields null, which discover turns into an empty list.
std::unique_ptr<QUdpSocket> defaultSearchSocket()
{
    auto socket = std::make_unique<QUdpSocket>();
    // ShareAddress is SO_REUSEADDR alone on Linux; Qt allows broadcast on
    // every UDP socket it makes.
    if (!socket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress))
        return nullptr;
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    return socket;
}

} // namespace

// discover calls this anew for each search, so a replacement takes effect from the next search on.
DlnaClient::SocketFactory DlnaClient::bindSearchSocket = defaultSearchSocket;

std::optional<QString> SsdpDevice::udn() const
{
    if (!usn)
        return std::nullopt;
    // "uuid:1::upnp:rootdevice" is cut at 6 and gives "uuid:1"; the single colon after "uuid" does
    // not match.
    const qsizetype cut = usn->indexOf(QLatin1String("::"));
    return cut < 0 ? *usn : usn->left(cut);
}

// _own must stay declared before _client: members are initialised in declaration order, and
// _client may take its pointer from _own. A client passed in is not owned and must outlive this
// object.
DlnaClient::DlnaClient(QNetworkAccessManager *client)
    : _own(client ? nullptr : new QNetworkAccessManager)
    , _client(client ? client : _own.get())
    , _listingTimeoutMs(int(listing::deadline.count()))
{
}

DlnaClient::~DlnaClient() = default;

void DlnaClient::close()
{
    // A borrowed client is left alone, since its other users may still need the cached
    // connections.
    if (_own)
        _own->clearConnectionCache();
}

QByteArray DlnaClient::mSearch(const QString &searchTarget, const QString &host, int mx)
{
    // The last CR LF is the empty line that ends the header. MX is the number of seconds over
    // which devices may spread their answers, so with the default of 2 a much shorter listening
    // window can miss late ones.
    const QString text = QStringLiteral("M-SEARCH * HTTP/1.1\r\n") + QStringLiteral("HOST: ") + host
        + QStringLiteral("\r\n") + QStringLiteral("MAN: \"ssdp:discover\"\r\n") + QStringLiteral("MX: ")
        + QString::number(mx) + QStringLiteral("\r\n") + QStringLiteral("ST: ") + searchTarget
        + QStringLiteral("\r\n") + QStringLiteral("USER-AGENT: Zelvo Player/1.0 UPnP/1.0\r\n") + QStringLiteral("\r\n");
    return text.toUtf8();
}

std::optional<SsdpDevice> DlnaClient::parseSsdp(const QString &text)
{
    std::optional<QString> location;
    std::optional<QString> usn;
    std::optional<QString> server;
    qsizetype start = 0;
    const QStringView view(text);
    // Takes CR LF, a lone CR or a lone LF as a line end. In "A:1\r\nB:2" (8 characters) the first
    // line ends at 3, the pair moves end to 4 and the next starts at 5; that one ends at 8, so
    // start becomes 9 and the loop stops.
    while (start <= view.size()) {
        qsizetype end = start;
        while (end < view.size() && view[end] != QLatin1Char('\r') && view[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line = view.mid(start, end - start);
        if (end < view.size() && view[end] == QLatin1Char('\r') && end + 1 < view.size()
            && view[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;

        // Only the first colon splits, so the colons inside a URL stay in the value. A status line
        // without a colon is skipped here, as is a line with no name before it.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString name = line.left(colon).trimmed().toString().toUpper();
        const QString value = line.mid(colon + 1).trimmed().toString();
        // A repeated header overwrites the earlier value.
        if (name == QLatin1String("LOCATION"))
            location = value;
        else if (name == QLatin1String("USN"))
            usn = value;
        else if (name == QLatin1String("SERVER"))
            server = value;
    }
    if (!location || location->isEmpty())
        return std::nullopt;
    return SsdpDevice{*location, usn, server};
}

QCoro::Task<QList<SsdpDevice>> DlnaClient::discover(std::chrono::milliseconds window)
{
    QList<SsdpDevice> devices;
    // Maps a location to its index in devices. The indexes stay right because devices is only
    // appended to or overwritten in place.
    QHash<QString, qsizetype> places;
    std::unique_ptr<QUdpSocket> socket;
    try {
        socket = bindSearchSocket();
    } catch (...) {
        socket.reset();
    }
    if (!socket)
        co_return devices;
    // Set after the factory has run, so it replaces the hop limit of 1 the default socket comes
    // with.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, kSearchHopLimit);

    bool failed = false;
    QUdpSocket *udp = socket.get();
    const auto onRead = [udp, &devices, &places] {
        // Drains the whole queue, because readyRead is not emitted again while a datagram is left
        // unread.
        while (udp->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = udp->receiveDatagram();
            std::optional<SsdpDevice> device = parseSsdp(QString::fromUtf8(datagram.data()));
            if (!device)
                continue;
            device->source = datagram.senderAddress();
            const auto known = places.constFind(device->location);
            if (known != places.constEnd()) {
                // A repeated answer refreshes the entry but keeps its place, even when the list is
                // full.
                devices[*known] = *device;
            } else if (devices.size() < kMaxSearchDevices) {
                // A flood of made-up locations is read and dropped.
                places.insert(device->location, devices.size());
                devices.append(*device);
            }
        }
    };
    QObject::connect(udp, &QUdpSocket::readyRead, udp, onRead);
    QObject::connect(udp, &QAbstractSocket::errorOccurred, udp, [&failed] { failed = true; });

    const QByteArray request = mSearch(QStringLiteral("urn:schemas-upnp-org:service:ContentDirectory:1"));
    const QHostAddress group(QString::fromLatin1(kSsdpAddress));
    // Each send is followed by the gap, the last one too, so three sends take about 360 ms before
    // the window starts. Answers are handled during these waits. An error ends the sending and
    // skips the window, but devices already heard are still returned.
    for (int i = 0; i < kSearchSends && !failed; ++i) {
        if (udp->writeDatagram(request, group, kSsdpPort) < 0)
            failed = true;
        co_await QCoro::sleepFor(kSendGap);
    }
    if (!failed)
        co_await QCoro::sleepFor(window);
    // Datagrams that arrived during the last wait and were not signalled yet.
    onRead();
    // The handlers refer to locals of this coroutine, and failed is destroyed before socket, so
    // they are disconnected first.
    udp->disconnect();
    udp->close();
    co_return devices;
}

QCoro::Task<std::optional<QByteArray>> DlnaClient::_fetchDescription(QUrl uri, int timeoutMs)
{
    // One deadline spans head and body: with 8000 ms, a head that takes 3000 leaves 5000 for the
    // body.
    const QDeadlineTimer deadline(timeoutMs);
    QNetworkRequest request(uri);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *got = _client->get(request);
    got->setReadBufferSize(kReadBufferBytes);
    DavReply reply(got);
    const bool head = co_await reply.waitForHead(int(deadline.remainingTime()));
    // Anything but 200: the body is dropped unread with the reply.
    if (!head || reply.status() != 200)
        co_return std::nullopt;
    QByteArray body;
    const int remaining = int(std::max<qint64>(deadline.remainingTime(), 0));
    const bool read = co_await reply.readBody(&body, remaining, remaining, kMaxDescriptionBytes);
    // Exactly kMaxDescriptionBytes is still accepted; a longer body is refused whole, not cut.
    if (!read || body.size() > kMaxDescriptionBytes)
        co_return std::nullopt;
    if (reply.reply() && reply.reply()->error() != QNetworkReply::NoError)
        co_return std::nullopt; // broken off
    co_return body;
}

QCoro::Task<std::optional<DlnaServer>> DlnaClient::describe(QString location, std::chrono::milliseconds timeout)
{
    // Strict mode rejects a malformed URL where the default mode would try to repair it.
    const QUrl uri(location.trimmed(), QUrl::StrictMode);
    // Only http reaches the HTTP client: it would open file: URLs too.
    const QString scheme = uri.scheme().toLower();
    if (!uri.isValid() || uri.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    const std::optional<QByteArray> body = co_await _fetchDescription(uri, int(timeout.count()));
    if (!body)
        co_return std::nullopt;
    try {
        // Invalid UTF-8 becomes replacement characters here, so a badly encoded name does not lose
        // the server.
        co_return parseDeviceDescription(QString::fromUtf8(*body), uri);
    } catch (const DlnaException &) {
        co_return std::nullopt;
    }
}

std::optional<DlnaServer> DlnaClient::parseDeviceDescription(const QString &xml, const QUrl &uri)
{
    // Relative control URLs resolve against the document's own URL unless a usable URLBase
    // replaces it. From /desc/root.xml, "ctl/cd" becomes /desc/ctl/cd and "/ctl/cd" stays /ctl/cd.
    QUrl base = uri;
    if (const std::optional<QString> urlBase = _tagText(xml, QStringLiteral("URLBase"))) {
        const QUrl parsed(urlBase->trimmed(), QUrl::StrictMode);
        if (!urlBase->trimmed().isEmpty() && parsed.isValid())
            base = parsed;
    }
    std::optional<QString> controlPath;
    bool found = false;
    for (const QString &service : _blocks(xml, QStringLiteral("service"))) {
        const QString type = _tagText(service, QStringLiteral("serviceType")).value_or(QString());
        // A substring test, so any version of the service type matches. The first match decides:
        // if it has no control URL the result is none, and later services are not tried.
        if (!type.contains(QLatin1String("ContentDirectory")))
            continue;
        controlPath = _tagText(service, QStringLiteral("controlURL"));
        found = true;
        break;
    }
    if (!found || !controlPath || controlPath->trimmed().isEmpty())
        return std::nullopt;

    DlnaServer server;
    server.controlUrl = base.resolved(QUrl(controlPath->trimmed())).toString(QUrl::FullyEncoded);
    const std::optional<QString> name = _tagText(xml, QStringLiteral("friendlyName"));
    // The fallback covers only a missing element; one that is present but blank gives an empty
    // name.
    server.name = name ? name->trimmed() : QStringLiteral("DLNA");
    server.udn = _tagText(xml, QStringLiteral("UDN")).value_or(QString()).trimmed();
    return server;
}

} // namespace zelvo
