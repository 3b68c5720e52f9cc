/*
 * Does the socket and name lookup work behind the remote access checks: local addresses, reverse
 * lookup, one UDP question and SSDP search. Each network call opens its own socket or lookup,
 * waits in a coroutine until an answer or the time limit, and tears everything down before it
 * returns. Signal handlers pass results to the waiting coroutine through shared values. Failures
 * and timeouts give an empty result.
 */
#include "features/remoteaccess/addressrules.h"
#include "features/remoteaccess/remotenet.h"
#include "core/waker.h"
#include "homenet/scan/interfaceskip.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QCoroTimer>
#include <QTimer>
#include <QUdpSocket>
#include <memory>

namespace zelvo {

namespace {

using std::chrono::milliseconds;

constexpr quint16 kSsdpPort = 1900;
const char *const kSsdpGroup = "239.255.255.250";

std::unique_ptr<QUdpSocket> boundUdp()
{
    // Port 0 lets the system choose a free port, so calls running side by side do not collide. A
    // failed bind gives null, which the callers turn into an empty result.
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, 0))
        return nullptr;
    return socket;
}

milliseconds leftOf(const QElapsedTimer &clock, milliseconds total)
{
    // Held at zero once time is up: 950 ms gone of 900 gives 0, not -50.
    return std::max(milliseconds(0), total - milliseconds(clock.elapsed()));
}

} // namespace

// Works on a plain listing instead of the live interfaces, so the filter depends on nothing but
// its input. The order of interfaces and addresses is kept.
QStringList IoRemoteNet::_privateAddresses(const QList<QPair<QString, QStringList>> &interfaces)
{
    QStringList out;
    for (const auto &[name, addresses] : interfaces) {
        if (LanInterfaceSkip::skips(name))
            continue;
        for (const QString &address : addresses) {
            if (ipv4Kind(address) == Ipv4Kind::private_)
                out.append(address);
        }
    }
    return out;
}

QStringList IoRemoteNet::localIPv4()
{
    QList<QPair<QString, QStringList>> listing;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        QStringList addresses;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.isLoopback() || ip.isLinkLocal())
                continue;
            addresses.append(ip.toString());
        }
        listing.append({iface.name(), addresses});
    }
    return _privateAddresses(listing);
}

QCoro::Task<QStringList> IoRemoteNet::systemReverse(QString address, milliseconds limit)
{
    QHostAddress ip;
    if (!ip.setAddress(address.trimmed()) || limit.count() <= 0)
        co_return QStringList();
    struct Found {
        std::optional<QString> name;
        bool done = false;
    };
    // The callback holds its own references to the result and the waker, so they last as long as
    // it does.
    auto found = std::make_shared<Found>();
    auto waker = std::make_shared<Waker>();
    // The lookup is tied to this object: once it is destroyed with the coroutine, the callback is
    // no longer delivered.
    QObject context;
    const int id = QHostInfo::lookupHost(ip.toString(), &context, [found, waker](const QHostInfo &info) {
        found->done = true;
        if (info.error() == QHostInfo::NoError)
            found->name = info.hostName();
        waker->wake();
    });
    if (!found->done)
        co_await waker->wait(limit);
    // Time ran out, so the lookup is cancelled and a late result is not reported.
    if (!found->done) {
        QHostInfo::abortHostLookup(id);
        co_return QStringList();
    }
    const QString name = found->name.value_or(QString());
    // A lookup that finds no name may hand back the address itself. It is compared in the form
    // given and in the normalised form, and either one counts as no name.
    if (name.isEmpty() || name == address.trimmed() || name == ip.toString())
        co_return QStringList();
    QStringList names;
    names.append(name);
    co_return names;
}

QCoro::Task<std::optional<QByteArray>> IoRemoteNet::udpRequest(QString host, quint16 port, QByteArray payload,
                                                              milliseconds limit)
{
    QHostAddress target;
    if (!target.setAddress(host.trimmed()) || limit.count() <= 0)
        co_return std::nullopt;
    std::unique_ptr<QUdpSocket> socket = boundUdp();
    if (!socket)
        co_return std::nullopt;
    QUdpSocket *udp = socket.get();
    auto answer = std::make_shared<std::optional<QByteArray>>();
    auto ended = std::make_shared<bool>(false);
    Waker waker;
    QObject::connect(udp, &QUdpSocket::readyRead, udp, [udp, answer, ended, target, port, &waker] {
        while (udp->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = udp->receiveDatagram();
            // Datagrams are still taken off the queue after the end, because readyRead is not
            // emitted again while one is left unread. Their content is ignored, so the first
            // accepted answer stands.
            if (*ended)
                continue;
            // Only the asked host's own port answers; anything else on the
            // LAN could forge a reply.
            if (datagram.senderAddress().isEqual(target, QHostAddress::ConvertV4MappedToIPv4)
                && datagram.senderPort() == port) {
                *answer = datagram.data();
                *ended = true;
                waker.wake();
            }
        }
    });
    // A socket error ends the wait early, with the answer still unset if none had come.
    QObject::connect(udp, &QAbstractSocket::errorOccurred, udp, [ended, &waker] {
        *ended = true;
        waker.wake();
    });
    if (udp->writeDatagram(payload, target, port) < 0) {
        udp->disconnect();
        co_return std::nullopt;
    }
    QTimer resend;
    resend.setSingleShot(true);
    QObject::connect(&resend, &QTimer::timeout, udp, [udp, payload, target, port, ended] {
        if (!*ended)
            udp->writeDatagram(payload, target, port);
    });
    // UDP may lose a packet, so the same payload goes out once more at half time, at 500 ms of a
    // 1000 ms limit, unless an answer or an error came first.
    resend.start(limit / 2);
    if (!*ended)
        co_await waker.wait(limit);
    resend.stop();
    // The handlers hold a reference to the local waker, which is destroyed before the socket, so
    // they must be cut off before the coroutine ends.
    udp->disconnect();
    udp->close();
    co_return *answer;
}

QCoro::Task<QList<SsdpDevice>> IoRemoteNet::ssdpSearch(QString target, QStringList unicastHosts, milliseconds window)
{
    QList<SsdpDevice> devices;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QUdpSocket> socket = boundUdp();
    if (!socket)
        co_return devices;
    // A lifetime of one hop keeps the multicast search on the local network.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    QUdpSocket *udp = socket.get();
    auto collected = std::make_shared<QList<SsdpDevice>>();
    auto places = std::make_shared<QHash<QString, qsizetype>>();
    auto failed = std::make_shared<bool>(false);
    const auto drain = [udp, collected, places] {
        while (udp->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = udp->receiveDatagram();
            const std::optional<SsdpDevice> device = DlnaClient::parseSsdp(QString::fromUtf8(datagram.data()));
            // One device may answer the multicast, the direct question and the second burst. Its
            // location identifies it, and the first answer is kept.
            if (!device || places->contains(device->location))
                continue;
            places->insert(device->location, collected->size());
            collected->append(*device);
        }
    };
    QObject::connect(udp, &QUdpSocket::readyRead, udp, drain);
    QObject::connect(udp, &QAbstractSocket::errorOccurred, udp, [failed] { *failed = true; });

    const auto burst = [&] {
        udp->writeDatagram(DlnaClient::mSearch(target, QStringLiteral("239.255.255.250:1900"), 1),
                           QHostAddress(QString::fromLatin1(kSsdpGroup)), kSsdpPort);
        // The known hosts are also asked directly, which reaches a device even where multicast is
        // not passed on. Entries that are not literal addresses are skipped.
        for (const QString &host : unicastHosts) {
            QHostAddress address;
            if (!address.setAddress(host))
                continue;
            udp->writeDatagram(DlnaClient::mSearch(target, host + QStringLiteral(":1900"), 1), address, kSsdpPort);
        }
    };
    burst();
    const milliseconds third = window / 3;
    // Both sleeps are measured from the same clock. With a 1800 ms window the first ends at 600
    // and the second at 1800, not at 2400.
    co_await QCoro::sleepFor(leftOf(clock, third));
    // Datagrams may be waiting before their signal is handled, so the queue is emptied by hand
    // before deciding on a second burst.
    drain();
    if (collected->isEmpty() && !*failed)
        burst();
    // After a socket error the rest of the window is skipped, and the devices found so far are
    // still returned.
    if (!*failed)
        co_await QCoro::sleepFor(leftOf(clock, window));
    drain();
    udp->disconnect();
    udp->close();
    devices = *collected;
    co_return devices;
}

} // namespace zelvo
