#pragma once

#include "homenet/net/linesplitter.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace zelvo {

// The lines a socket receives, as signals: each complete line, then the
// end of the connection (a peer's close) or its failure; a line past the
// splitter's limit is a failure with EMSGSIZE.
class LineSource : public QObject {
    Q_OBJECT
public:
    LineSource(QTcpSocket *socket, LineSplitter::Breaks breaks, QObject *parent = nullptr);

    // Stops listening: nothing is emitted after it.
    void stop();

Q_SIGNALS:
    void line(const QString &line);
    void failed(int errnum, const QString &text);
    void ended();

private:
    void onReadyRead();
    void onError(QAbstractSocket::SocketError error);
    void finish();

    QPointer<QTcpSocket> _socket;
    LineSplitter _splitter;
    bool _finished = false;
};

} // namespace zelvo
