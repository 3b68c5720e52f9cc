#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <functional>

namespace zelvo::test {

// Sits between an SMB client and a real server on 127.0.0.1, frame by
// frame: each message can be looked at or changed on its way, and the head
// of each (header and the first body bytes) is kept for the test to read.
// One client connection at a time.
class SmbForwarder : public QObject {
public:
    // May change the message in place.
    std::function<void(QByteArray &)> onRequest;
    std::function<void(QByteArray &)> onAnswer;
    QList<QByteArray> requests; // heads, in the order sent
    QList<QByteArray> answers;
    // Both directions in the order relayed: true for a request.
    QList<std::pair<bool, QByteArray>> sequence;

    explicit SmbForwarder(quint16 serverPort)
        : _serverPort(serverPort)
    {
        _listener.listen(QHostAddress::LocalHost, 0);
        connect(&_listener, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *client = _listener.nextPendingConnection();
            auto *server = new QTcpSocket(client);
            server->connectToHost(QHostAddress::LocalHost, _serverPort);
            auto clientBuffer = std::make_shared<QByteArray>();
            auto serverBuffer = std::make_shared<QByteArray>();
            connect(client, &QIODevice::readyRead, this, [this, client, server, clientBuffer] {
                *clientBuffer += client->readAll();
                relay(*clientBuffer, server, onRequest, requests, true);
            });
            connect(server, &QIODevice::readyRead, this, [this, client, server, serverBuffer] {
                *serverBuffer += server->readAll();
                relay(*serverBuffer, client, onAnswer, answers, false);
            });
            connect(client, &QAbstractSocket::disconnected, server, &QAbstractSocket::disconnectFromHost);
            connect(server, &QAbstractSocket::disconnected, client, &QAbstractSocket::disconnectFromHost);
            connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
        });
    }
    quint16 port() const { return _listener.serverPort(); }

    // The heads of the messages with this command code.
    static QList<QByteArray> withCommand(const QList<QByteArray> &heads, quint16 command)
    {
        QList<QByteArray> out;
        for (const QByteArray &head : heads)
            if (head.size() >= 64 && qFromLittleEndian<quint16>(head.constData() + 12) == command)
                out << head;
        return out;
    }

    static constexpr qsizetype keptHead = 64 + 96;

    // The most requests with this command sent and not yet answered.
    int mostInFlight(quint16 command) const
    {
        int now = 0;
        int most = 0;
        for (const auto &[request, head] : sequence) {
            if (head.size() < 64 || qFromLittleEndian<quint16>(head.constData() + 12) != command)
                continue;
            now += request ? 1 : -1;
            most = qMax(most, now);
        }
        return most;
    }

private:
    void relay(QByteArray &buffer, QTcpSocket *to, const std::function<void(QByteArray &)> &change,
               QList<QByteArray> &heads, bool request)
    {
        qsizetype start = 0;
        while (buffer.size() - start >= 4) {
            const auto *head = reinterpret_cast<const quint8 *>(buffer.constData() + start);
            const qsizetype length = (qsizetype(head[1]) << 16) | (qsizetype(head[2]) << 8) | head[3];
            if (buffer.size() - start - 4 < length)
                break;
            QByteArray message = buffer.sliced(start + 4, length);
            start += 4 + length;
            if (change)
                change(message);
            heads << message.first(qMin(keptHead, message.size()));
            sequence.append({request, heads.last()});
            char frame[4] = {0, char((message.size() >> 16) & 0xff), char((message.size() >> 8) & 0xff),
                             char(message.size() & 0xff)};
            to->write(frame, 4);
            to->write(message);
        }
        buffer.remove(0, start);
    }

    quint16 _serverPort;
    QTcpServer _listener;
};

} // namespace zelvo::test
