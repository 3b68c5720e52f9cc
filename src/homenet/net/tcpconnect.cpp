#include "homenet/net/tcpconnect.h"

#include "core/waker.h"

#include <QFutureWatcher>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvo {

SocketError::SocketError(int errnum, QString text)
    : _errnum(errnum)
    , _text(std::move(text))
    , _what(QStringLiteral("SocketError(%1): %2").arg(errnum).arg(_text).toUtf8())
{
}

bool SocketError::isTimeout() const { return _errnum == ETIMEDOUT; }

SocketError SocketError::fromErrno(int errnum)
{
    return SocketError(errnum, QString::fromLocal8Bit(std::strerror(errnum)));
}

SocketError SocketError::fromSocket(const QAbstractSocket &socket)
{
    int errnum = EIO;
    switch (socket.error()) {
    case QAbstractSocket::RemoteHostClosedError: errnum = ECONNRESET; break;
    case QAbstractSocket::SocketTimeoutError: errnum = ETIMEDOUT; break;
    case QAbstractSocket::ConnectionRefusedError: errnum = ECONNREFUSED; break;
    case QAbstractSocket::NetworkError: errnum = ENETUNREACH; break;
    default: break;
    }
    return SocketError(errnum, socket.errorString());
}

namespace {

// Closes the descriptor unless it was handed on.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QCoro::Task<QHostAddress> resolve(QString host, std::chrono::milliseconds limit)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        co_return literal;
    // QHostInfo's lookup blocks in the resolver: on a worker, bounded by the limit.
    QFuture<QHostInfo> lookup = QtConcurrent::run([host] { return QHostInfo::fromName(host); });
    QFutureWatcher<QHostInfo> watcher;
    Waker waker;
    waker.listen(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(lookup);
    bool finished = lookup.isFinished();
    if (!finished)
        finished = co_await waker.wait(limit);
    if (!finished)
        throw SocketError::fromErrno(ETIMEDOUT);
    const QHostInfo info = lookup.result();
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol
            || address.protocol() == QAbstractSocket::IPv6Protocol)
            co_return address;
    }
    throw SocketError(EHOSTUNREACH, info.errorString());
}

} // namespace

QCoro::Task<std::unique_ptr<QTcpSocket>> tcpConnect(QString host, quint16 port,
                                                    std::chrono::milliseconds limit)
{
    const auto started = std::chrono::steady_clock::now();
    const QHostAddress address = co_await resolve(host, limit);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    auto socket = co_await tcpConnect(address, port, std::max(limit - spent, std::chrono::milliseconds(1)));
    co_return socket;
}

QCoro::Task<std::unique_ptr<QTcpSocket>> tcpConnect(QHostAddress address, quint16 port,
                                                    std::chrono::milliseconds limit)
{
    sockaddr_storage storage {};
    socklen_t length = 0;
    bool ok = false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address(&ok));
        length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        length = sizeof(sockaddr_in6);
        ok = true;
    }
    if (!ok)
        throw SocketError::fromErrno(EAFNOSUPPORT);

    Fd fd;
    fd.fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd.fd < 0)
        throw SocketError::fromErrno(errno);
    if (::connect(fd.fd, reinterpret_cast<sockaddr *>(&storage), length) != 0) {
        if (errno != EINPROGRESS)
            throw SocketError::fromErrno(errno);
        QSocketNotifier writable(fd.fd, QSocketNotifier::Write);
        Waker waker;
        waker.listen(&writable, &QSocketNotifier::activated);
        const bool ready = co_await waker.wait(limit);
        writable.setEnabled(false);
        if (!ready)
            throw SocketError::fromErrno(ETIMEDOUT);
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(fd.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        if (error != 0)
            throw SocketError::fromErrno(error);
    }
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->setSocketDescriptor(fd.fd, QAbstractSocket::ConnectedState))
        throw SocketError::fromSocket(*socket);
    fd.fd = -1;
    co_return socket;
}

QCoro::Task<void> writeAll(QTcpSocket *socket, QByteArray bytes, std::chrono::milliseconds limit,
                           qint64 keepQueued)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        throw SocketError::fromErrno(EPIPE);
    if (socket->write(bytes) != bytes.size())
        throw SocketError::fromSocket(*socket);
    // Qt buffers without bound: wait until at most keepQueued bytes are left.
    Waker waker;
    waker.listen(socket, &QIODevice::bytesWritten);
    waker.listen(socket, &QAbstractSocket::disconnected);
    waker.listen(socket, &QAbstractSocket::errorOccurred);
    while (socket->bytesToWrite() > keepQueued) {
        const bool written = co_await waker.wait(limit);
        if (socket->state() != QAbstractSocket::ConnectedState)
            throw SocketError::fromSocket(*socket);
        if (!written)
            throw SocketError::fromErrno(ETIMEDOUT);
    }
}

} // namespace zelvo
