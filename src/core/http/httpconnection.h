#pragma once

#include "core/http/httprequest.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace zelvo {

class HttpResponder;

// One accepted client socket of HttpServer: reads request heads and bodies
// within the server's bounds, hands each request to the server's handler
// and keeps the connection for the next request when the answer allows.
// Requests on one connection are answered one after the other; bytes of a
// pipelined next request wait in the socket until the answer ended.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxHead = 64 * 1024;
        qint64 maxBody = 1024 * 1024;
        int idleTimeoutMs = 30000;
        qint64 maxPending = 16 * 1024 * 1024;
    };
    using Dispatch = std::function<void(const HttpRequest &, HttpResponder *)>;

    HttpConnection(QTcpSocket *socket, const Limits &limits, Dispatch dispatch, QObject *parent);

    // Drops the client now; an unfinished answer sees clientGone().
    void abort();

    // From the responder.
    void responseEnded(HttpResponder *responder, bool reusable);
    void dropClient();

signals:
    void closed();

private:
    enum class State { Head, Body, Responding, Closing };

    void process();
    bool readHead();
    bool readBody();
    int parseHead(const QByteArray &head);
    void dispatchRequest();
    void fail(int status);
    void closeAfterFlush();
    void startIdleTimer();
    void teardown();

    QTcpSocket *_socket;
    Limits _limits;
    Dispatch _dispatch;
    State _state = State::Head;
    QByteArray _in;
    HttpRequest _request;
    qint64 _bodyLength = 0;
    bool _keepAlive = true;
    bool _processing = false;
    bool _closed = false;
    QPointer<HttpResponder> _responder;
    QTimer _timer; // idle between requests, then the grace for closing
};

} // namespace zelvo
