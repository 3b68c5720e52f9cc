#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <utility>

namespace zelvo::test {

// Passes bytes both ways between clients and a server on 127.0.0.1, so a
// test can count the connections a client opens and cut them as a server
// that drops an idle client would.
class TcpForwarder : public QObject {
public:
    explicit TcpForwarder(quint16 serverPort)
        : _serverPort(serverPort)
    {
        _listener.listen(QHostAddress::LocalHost, 0);
        connect(&_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = _listener.nextPendingConnection()) {
                ++_accepted;
                auto *server = new QTcpSocket(client);
                server->connectToHost(QHostAddress::LocalHost, _serverPort);
                connect(client, &QIODevice::readyRead, server, [client, server] { server->write(client->readAll()); });
                connect(server, &QIODevice::readyRead, client, [client, server] { client->write(server->readAll()); });
                connect(client, &QAbstractSocket::disconnected, server, &QAbstractSocket::disconnectFromHost);
                connect(server, &QAbstractSocket::disconnected, client, &QAbstractSocket::disconnectFromHost);
                connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
                _clients.append(client);
            }
        });
    }
    quint16 port() const { return _listener.serverPort(); }
    // Connections accepted so far.
    int accepted() const { return _accepted; }
    // Connections still open.
    int open() const
    {
        int count = 0;
        for (const QPointer<QTcpSocket> &client : _clients)
            count += client && client->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return count;
    }
    // Closes every open connection, both ends.
    void dropAll()
    {
        for (const QPointer<QTcpSocket> &client : std::exchange(_clients, {})) {
            if (!client)
                continue;
            if (auto *server = client->findChild<QTcpSocket *>())
                server->abort();
            client->abort();
        }
    }

private:
    quint16 _serverPort;
    QTcpServer _listener;
    int _accepted = 0;
    QList<QPointer<QTcpSocket>> _clients;
};

} // namespace zelvo::test
