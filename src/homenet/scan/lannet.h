#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

class QUdpSocket;

namespace zelvo {

// One address of one network interface.
struct LanAddress {
    QString name;
    QHostAddress address;
};

struct LanDatagram {
    QString text; // UTF-8, malformed sequences replaced
    QHostAddress address;
};

// How one TCP connect went.
enum class TcpProbe { open, closed, silent, unreachable };

struct LanHttpReply {
    int status = 0;
    QHash<QString, QString> headers; // lower-cased name → values joined by ", "

    // A 401 that offers Basic or Digest sign-in as a word of its own.
    bool asksSignIn() const;
};

// A unicast UDP socket of a LAN scan on a port the system chose. Datagrams
// arrive through `datagram`; `ended` says no more will come.
class LanUdpSocket : public QObject {
    Q_OBJECT

public:
    // False once the socket reported an error or ended, and after close().
    virtual bool alive() const = 0;
    // True when the datagram left.
    virtual bool send(const QByteArray &bytes, const QHostAddress &address, quint16 port) = 0;
    virtual void close() = 0;

signals:
    void datagram(const zelvo::LanDatagram &datagram);
    void ended();
};

// Everything a LAN scan does on the network goes through this seam, so a
// test can script what no real network produces on demand.
class LanNet {
public:
    virtual ~LanNet() = default;
    // Every address of every interface, loopback and link-local left out;
    // may throw.
    virtual QList<LanAddress> localAddresses() = 0;
    // Throws when no socket can be bound.
    virtual QCoro::Task<std::unique_ptr<LanUdpSocket>> bindUdp() = 0;
    // Never throws.
    virtual QCoro::Task<TcpProbe> probeTcp(QHostAddress address, quint16 port,
                                           std::chrono::milliseconds timeout) = 0;
    // One PROPFIND with Depth 0 and no body, redirects not followed; none on
    // any failure. Never throws.
    virtual QCoro::Task<std::optional<LanHttpReply>> propfind(QUrl uri, std::chrono::milliseconds timeout) = 0;
};

// The platform's network: stateless, so concurrent probes never meet.
class IoLanNet : public LanNet {
public:
    static IoLanNet &instance();

    QList<LanAddress> localAddresses() override;
    QCoro::Task<std::unique_ptr<LanUdpSocket>> bindUdp() override;
    QCoro::Task<TcpProbe> probeTcp(QHostAddress address, quint16 port, std::chrono::milliseconds timeout) override;
    QCoro::Task<std::optional<LanHttpReply>> propfind(QUrl uri, std::chrono::milliseconds timeout) override;

    static constexpr const char *userAgent = "Zelvo Player/1.0";
};

// The socket wrapper of IoLanNet.
class _IoUdpSocket : public LanUdpSocket {
    Q_OBJECT

public:
    explicit _IoUdpSocket(std::unique_ptr<QUdpSocket> socket);
    ~_IoUdpSocket() override;

    bool alive() const override { return _alive; }
    bool send(const QByteArray &bytes, const QHostAddress &address, quint16 port) override;
    void close() override;

private:
    void _read();

    std::unique_ptr<QUdpSocket> _socket;
    bool _alive = true;
};

// A socket failure as the platform gave it: its error code (none when it
// has none), the operating system's message and the error's own message.
struct LanSocketError {
    std::optional<int> code;
    QString osMessage;
    QString message;
};

// Linux, BSD and Windows codes, then the messages.
bool isConnectionRefused(const LanSocketError &error);
bool isHostUnreachable(const LanSocketError &error);

} // namespace zelvo
