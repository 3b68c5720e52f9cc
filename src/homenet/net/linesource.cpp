#include "homenet/net/linesource.h"

#include "homenet/net/tcpconnect.h"

#include <cerrno>

namespace zelvo {

LineSource::LineSource(QTcpSocket *socket, LineSplitter::Breaks breaks, QObject *parent)
    : QObject(parent)
    , _socket(socket)
    , _splitter(breaks)
{
    connect(socket, &QIODevice::readyRead, this, &LineSource::onReadyRead);
    connect(socket, &QAbstractSocket::errorOccurred, this, &LineSource::onError);
    connect(socket, &QAbstractSocket::disconnected, this, &LineSource::finish);
    // Bytes that came with the connection, before anyone listened.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &LineSource::onReadyRead, Qt::QueuedConnection);
}

void LineSource::stop()
{
    _finished = true;
    if (_socket)
        _socket->disconnect(this);
}

void LineSource::onReadyRead()
{
    if (_finished || !_socket)
        return;
    const QByteArray bytes = _socket->readAll();
    const QStringList lines = _splitter.feed(bytes);
    QPointer<LineSource> alive(this);
    for (const QString &each : lines) {
        if (!alive || _finished)
            return;
        Q_EMIT line(each);
    }
    if (alive && !_finished && _splitter.overlong()) {
        _finished = true;
        Q_EMIT failed(EMSGSIZE, QStringLiteral("line too long"));
    }
}

void LineSource::onError(QAbstractSocket::SocketError error)
{
    if (_finished || !_socket)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        finish();
        return;
    }
    onReadyRead();
    if (_finished || !_socket)
        return;
    _finished = true;
    const SocketError failure = SocketError::fromSocket(*_socket);
    Q_EMIT failed(failure.errnum(), failure.text());
}

void LineSource::finish()
{
    if (_finished)
        return;
    onReadyRead();
    if (_finished)
        return;
    _finished = true;
    Q_EMIT ended();
}

} // namespace zelvo
