#pragma once

// An HTTP peer that answers every request with the same wrong answer.
#include "support/homenet/endlesswriter.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

namespace zelvo::test {

// Once a request's head and body are in, writes `head` and `body`; then,
// with `endless` set, that unit for ever (every `everyMs` one byte of it,
// when set), else it closes. A head without a length makes the body run
// to the close.
class HostileHttp {
public:
    QByteArray head = "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n";
    QByteArray body;
    QByteArray endless;
    int everyMs = 0;

    HostileHttp()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            QTcpSocket *socket = _server.nextPendingConnection();
            auto request = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, answered] {
                if (*answered) {
                    socket->readAll();
                    return;
                }
                *request += socket->readAll();
                const qsizetype end = request->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray lower = request->left(end).toLower();
                const qsizetype at = lower.indexOf("content-length:");
                const qsizetype length = at < 0 ? 0 : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                if (request->size() < end + 4 + length)
                    return;
                *answered = true;
                socket->write(head + body);
                if (!endless.isEmpty())
                    new EndlessWriter(socket, endless, everyMs);
                else
                    socket->disconnectFromHost();
            });
        });
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort())); }
    quint16 port() const { return _server.serverPort(); }

private:
    QTcpServer _server;
};

} // namespace zelvo::test
