#pragma once

#include <QCoroTask>
#include <QString>
#include <QTcpSocket>
#include <chrono>
#include <exception>
#include <memory>

namespace zelvo {

// A connection that failed to open, broke, or did not answer in time; the
// platform's errno and its text are kept (ETIMEDOUT for a time limit).
class SocketError : public std::exception {
public:
    SocketError(int errnum, QString text);

    int errnum() const { return _errnum; }
    const QString &text() const { return _text; }
    bool isTimeout() const;
    const char *what() const noexcept override { return _what.constData(); }

    // From errno as the failed call left it.
    static SocketError fromErrno(int errnum);
    // From a Qt socket's error after the connection was open.
    static SocketError fromSocket(const QAbstractSocket &socket);

private:
    int _errnum;
    QString _text;
    QByteArray _what;
};

// Opens TCP to host and port within `limit`; fails with SocketError. The
// connect runs on a non-blocking descriptor of our own, so a refusal or a
// time-out keeps its errno instead of Qt's coarser error enum.
QCoro::Task<std::unique_ptr<QTcpSocket>> tcpConnect(QString host, quint16 port,
                                                    std::chrono::milliseconds limit);
QCoro::Task<std::unique_ptr<QTcpSocket>> tcpConnect(QHostAddress address, quint16 port,
                                                    std::chrono::milliseconds limit);

// Writes all of `bytes` and waits until the socket has handed them to the
// kernel, at most `limit` per wait; fails with SocketError.
QCoro::Task<void> writeAll(QTcpSocket *socket, QByteArray bytes, std::chrono::milliseconds limit,
                           qint64 keepQueued = 0);

} // namespace zelvo
