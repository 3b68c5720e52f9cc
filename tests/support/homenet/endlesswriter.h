#pragma once

// The sending half of a hostile peer: bytes that never end.
#include "core/http/httpresponder.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace zelvo::test {

// Writes `unit` over and over for as long as the connection lasts, topped
// up only as the peer reads, so that this side holds well under a megabyte
// whatever the peer does with it. With `everyMs`, one byte of it every
// `everyMs` instead: a peer that trickles just inside an idle limit.
class EndlessWriter : public QObject {
public:
    EndlessWriter(QTcpSocket *socket, QByteArray unit, int everyMs = 0)
        : QObject(socket)
        , _socket(socket)
        , _unit(std::move(unit))
    {
        if (everyMs > 0) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] {
                _socket->write(_unit.mid(_next, 1));
                _next = (_next + 1) % _unit.size();
            });
            timer->start(everyMs);
            return;
        }
        while (_batch.size() < 64 * 1024)
            _batch += _unit;
        connect(socket, &QIODevice::bytesWritten, this, &EndlessWriter::topUp);
        topUp();
    }

private:
    void topUp()
    {
        while (_socket->state() == QAbstractSocket::ConnectedState && _socket->bytesToWrite() < 256 * 1024)
            _socket->write(_batch);
    }

    QPointer<QTcpSocket> _socket;
    QByteArray _unit;
    QByteArray _batch;
    qsizetype _next = 0;
};

// The same from our HTTP server: an answer of unknown length that begins
// with `head` and then never ends, topped up as the peer reads.
inline void answerEndlessly(HttpResponder *responder, const HttpHeaders &headers, const QByteArray &head)
{
    responder->begin(200, headers);
    responder->write(head);
    const QByteArray piece(256 * 1024, ' ');
    const auto more = [responder, piece] {
        while (!responder->isGone() && responder->bytesToWrite() < 1024 * 1024)
            responder->write(piece);
    };
    QObject::connect(responder, &HttpResponder::bytesWritten, responder, more);
    more();
}

} // namespace zelvo::test
