/*
 * Carries out the network work of a LAN scan with Qt's sockets and HTTP client. IoLanNet lists
 * addresses, binds UDP sockets, tries TCP ports and sends PROPFIND requests, and keeps no state
 * between calls. A bound socket is wrapped in _IoUdpSocket, which turns Qt's signals into decoded
 * datagrams and a lasting note of whether it still works. Failed connects are sorted by the two
 * functions at the end, which look at error codes first and message texts second.
 */
#include "homenet/scan/lannet.h"

#include "homenet/net/tcpconnect.h"
#include "core/waker.h"

#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUdpSocket>

#include <cerrno>

namespace zelvo {

bool LanHttpReply::asksSignIn() const
{
    if (status != 401)
        return false;
    // The scheme has to stand as a word: `negotiate, basic realm=x` matches, `x-basic` does not.
    // The header is lowered first because servers differ in how they write the scheme.
    static const QRegularExpression offer(QStringLiteral("(^|[\\s,])(basic|digest)(\\s|$)"));
    return offer.match(headers.value(QStringLiteral("www-authenticate")).toLower()).hasMatch();
}

IoLanNet &IoLanNet::instance()
{
    static IoLanNet net;
    return net;
}

QList<LanAddress> IoLanNet::localAddresses()
{
    QList<LanAddress> addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress &address = entry.ip();
            if (address.isLoopback() || address.isLinkLocal())
                continue;
            addresses.append({interface.name(), address});
        }
    }
    return addresses;
}

QCoro::Task<std::unique_ptr<LanUdpSocket>> IoLanNet::bindUdp()
{
    auto socket = std::make_unique<QUdpSocket>();
    // Port 0 leaves the choice of port to the system. The error code is the same whatever the
    // cause, so the reason is found in the text.
    if (!socket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress))
        throw SocketError(EADDRNOTAVAIL, socket->errorString());
    co_return std::make_unique<_IoUdpSocket>(std::move(socket));
}

QCoro::Task<TcpProbe> IoLanNet::probeTcp(QHostAddress address, quint16 port, std::chrono::milliseconds timeout)
{
    try {
        // Destroyed at once: only whether it opened matters.
        std::unique_ptr<QTcpSocket> socket = co_await tcpConnect(address, port, timeout);
        socket->abort();
        co_return TcpProbe::open;
    } catch (const SocketError &error) {
        // A refusal proves that a host is there. What is neither a refusal nor an unreachable
        // host, a timeout for example, ends as silent.
        const LanSocketError seen {error.errnum(), error.text(), QString()};
        if (isConnectionRefused(seen))
            co_return TcpProbe::closed;
        if (isHostUnreachable(seen))
            co_return TcpProbe::unreachable;
        co_return TcpProbe::silent;
    } catch (...) {
        co_return TcpProbe::silent;
    }
}

QCoro::Task<std::optional<LanHttpReply>> IoLanNet::propfind(QUrl uri, std::chrono::milliseconds timeout)
{
    if (uri.scheme() != QLatin1String("http") && uri.scheme() != QLatin1String("https"))
        co_return std::nullopt;
    // A client of its own per probe: a failed TLS handshake would poison a
    // shared one for that host.
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    client->setTransferTimeout(int(timeout.count()));
    QNetworkRequest request(uri);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("Depth", "0");
    request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    std::unique_ptr<QNetworkReply> reply(client->sendCustomRequest(request, "PROPFIND", QByteArray()));
    Waker waker;
    // The headers are enough, so the wait ends when they arrive; `finished` covers a request that
    // fails without a status.
    waker.listen(reply.get(), &QNetworkReply::metaDataChanged);
    waker.listen(reply.get(), &QNetworkReply::finished);
    std::optional<LanHttpReply> answer;
    // A reply that is already finished sends no further signal, and waiting for it would use up
    // the whole timeout.
    if (!reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_await waker.wait(timeout);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        LanHttpReply got;
        got.status = status.toInt();
        const QList<QNetworkReply::RawHeaderPair> pairs = reply->rawHeaderPairs();
        for (const QNetworkReply::RawHeaderPair &pair : pairs) {
            const QString name = QString::fromLatin1(pair.first).toLower();
            const QString value = QString::fromLatin1(pair.second);
            // A new name starts with an empty string, and repeated headers are joined in order:
            // `Negotiate` and `Basic realm=x` become `Negotiate, Basic realm=x`, so asksSignIn()
            // finds either offer in one value.
            QString &joined = got.headers[name];
            joined = joined.isEmpty() ? value : joined + QStringLiteral(", ") + value;
        }
        answer = got;
    }
    // The body is not wanted.
    reply->abort();
    // The reply is a child of its manager and has to go first; in the other order it would be
    // deleted twice.
    reply.reset();
    client.reset();
    co_return answer;
}

// Nothing sets `_alive` back to true, so one reported error ends the use of this socket and the
// caller has to bind another. Reaching the unconnected state also emits `ended`.
_IoUdpSocket::_IoUdpSocket(std::unique_ptr<QUdpSocket> socket)
    : _socket(std::move(socket))
{
    connect(_socket.get(), &QUdpSocket::readyRead, this, &_IoUdpSocket::_read);
    connect(_socket.get(), &QAbstractSocket::errorOccurred, this, [this] { _alive = false; });
    connect(_socket.get(), &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState) {
            _alive = false;
            emit ended();
        }
    });
}

_IoUdpSocket::~_IoUdpSocket()
{
    // The socket member is destroyed after this body, and signals it sends while closing must not
    // reach an object that is already half gone.
    if (_socket)
        _socket->disconnect(this);
}

bool _IoUdpSocket::send(const QByteArray &bytes, const QHostAddress &address, quint16 port)
{
    if (!_alive)
        return false;
    // The count of bytes sent is tested, so a failure (-1) and an empty datagram (0) both give
    // false.
    return _socket->writeDatagram(bytes, address, port) > 0;
}

void _IoUdpSocket::close()
{
    _alive = false;
    // Disconnected before it is closed, so a deliberate close does not emit `ended`.
    _socket->disconnect(this);
    _socket->close();
}

void _IoUdpSocket::_read()
{
    // Read until nothing is pending: Qt does not announce the next datagram while an earlier one
    // is left unread.
    while (_socket->hasPendingDatagrams()) {
        const QNetworkDatagram got = _socket->receiveDatagram();
        if (!got.isValid())
            break;
        // A decoder of its own for each datagram, since a decoder carries an unfinished sequence
        // over into its next call.
        QStringDecoder utf8(QStringDecoder::Utf8);
        emit datagram(LanDatagram {utf8.decode(got.data()), got.senderAddress()});
    }
}

namespace {

QString errorText(const LanSocketError &error)
{
    return (error.osMessage + QLatin1Char(' ') + error.message).toLower();
}

} // namespace

bool isConnectionRefused(const LanSocketError &error)
{
    // ECONNREFUSED is the value of the platform built for; the two literals are accepted on every
    // platform besides it.
    if (error.code && (*error.code == 61 || *error.code == ECONNREFUSED || *error.code == 10061))
        return true;
    return errorText(error).contains(QLatin1String("refused"));
}

bool isHostUnreachable(const LanSocketError &error)
{
    if (error.code && (*error.code == 10064 || *error.code == 10065 || *error.code == 10051))
        return true;
    const QString text = errorText(error);
    // On Linux and BSD these phrases decide, since the codes above are Windows ones. errorText()
    // lowers the message, so a phrase added here must be in lower case.
    for (const char *words : {"no route to host", "host is down", "host is unreachable", "network is unreachable"}) {
        if (text.contains(QLatin1String(words)))
            return true;
    }
    return false;
}

} // namespace zelvo
