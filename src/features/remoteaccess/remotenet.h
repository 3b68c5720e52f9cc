#pragma once

#include "homenet/dlna/dlnaclient.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace zelvo {

// The names a server's certificate carries: its subject common name when
// found, then the DNS names of its subjectAltName, as found.
struct TlsPeer {
    QStringList names;
    bool operator==(const TlsPeer &) const = default;
};

// Every raw network operation of outside-access detection, so that its logic
// runs against a scripted network as well as the real one. None fails: errors
// give empty answers.
class RemoteNet {
public:
    virtual ~RemoteNet() = default;
    // The device's private IPv4 addresses, in interface order.
    virtual QStringList localIPv4() = 0;
    // At most one name: the system's reverse lookup of an IP address text.
    virtual QCoro::Task<QStringList> systemReverse(QString address, std::chrono::milliseconds limit) = 0;
    // The first datagram back from exactly that address and port.
    virtual QCoro::Task<std::optional<QByteArray>> udpRequest(QString host, quint16 port, QByteArray payload,
                                                             std::chrono::milliseconds limit) = 0;
    // SSDP answers heard in the window, each location once.
    virtual QCoro::Task<QList<SsdpDevice>> ssdpSearch(QString target, QStringList unicastHosts,
                                                      std::chrono::milliseconds window) = 0;
    // The names in the certificate a TLS server shows, without validating it.
    virtual QCoro::Task<std::optional<TlsPeer>> tlsPeer(QString host, quint16 port, std::chrono::milliseconds limit,
                                                       std::optional<QString> sni = std::nullopt) = 0;
};

// The socket implementation; holds no state.
class IoRemoteNet : public RemoteNet {
public:
    QStringList localIPv4() override;
    QCoro::Task<QStringList> systemReverse(QString address, std::chrono::milliseconds limit) override;
    QCoro::Task<std::optional<QByteArray>> udpRequest(QString host, quint16 port, QByteArray payload,
                                                     std::chrono::milliseconds limit) override;
    QCoro::Task<QList<SsdpDevice>> ssdpSearch(QString target, QStringList unicastHosts,
                                              std::chrono::milliseconds window) override;
    QCoro::Task<std::optional<TlsPeer>> tlsPeer(QString host, quint16 port, std::chrono::milliseconds limit,
                                               std::optional<QString> sni = std::nullopt) override;

    // localIPv4 over a given interface listing (name, addresses), for tests.
    static QStringList _privateAddresses(const QList<QPair<QString, QStringList>> &interfaces);
};

} // namespace zelvo
