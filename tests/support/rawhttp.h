#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <functional>

namespace zelvo::test {

// A raw client that reads what arrives, waiting through the event loop
// (the server under test runs on this thread). With read off it leaves the
// bytes in the socket, as a player that stopped reading; a small receive
// buffer then makes the sender feel it soon.
class Raw {
public:
    Raw(quint16 port, const QByteArray &target, const QByteArray &extra = {}, const QByteArray &method = "GET",
        int receiveBuffer = 0)
    {
        if (receiveBuffer > 0) {
            // Qt's own buffer too, or the socket keeps draining the kernel's.
            socket.setReadBufferSize(receiveBuffer);
            socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
        }
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
    }
    bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (reading)
                in += socket.readAll();
            if (done())
                return true;
            if (clock.elapsed() >= ms)
                return false;
            QTest::qWait(5);
        }
    }
    // Reads again, as fast as the bytes come.
    void resume()
    {
        reading = true;
        socket.setReadBufferSize(0);
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    qsizetype headEnd() const
    {
        const qsizetype end = in.indexOf("\r\n\r\n");
        return end < 0 ? -1 : end + 4;
    }
    bool waitHead(int ms = 5000) { return waitFor([this] { return headEnd() >= 0 || closed(); }, ms) && headEnd() >= 0; }
    int status() const { return in.split(' ').value(1).toInt(); }
    QByteArray body() const { return headEnd() < 0 ? QByteArray() : in.mid(headEnd()); }
    // The value of a field of the head, or empty.
    QByteArray header(const QByteArray &name) const
    {
        const QList<QByteArray> lines = in.left(headEnd()).split('\n');
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    QTcpSocket socket;
    QByteArray in;
    bool reading = true;
};

} // namespace zelvo::test
