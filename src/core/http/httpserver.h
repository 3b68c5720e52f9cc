#pragma once

#include "core/http/httpconnection.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponder.h"

#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <memory>

namespace zelvo {

// A small HTTP/1.1 server on 127.0.0.1 for the loopback services (file
// proxy, live relay, test fakes). Any method is passed on; the handler
// answers at once or later through its HttpResponder, whole or streamed.
// Request heads, bodies and output queues are bounded; malformed requests
// get 400/414/431/413/501/505 and a closed connection. In TLS mode every
// connection speaks https (the fakes of outside services).
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponder *)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    // Port 0 lets the system choose; port() tells which.
    bool listen(quint16 port = 0);
    // Stops listening and drops every client (unfinished answers see
    // clientGone()).
    void close();
    bool isListening() const { return _tcp->isListening(); }
    quint16 port() const { return _tcp->serverPort(); }
    QString errorString() const { return _tcp->errorString(); }

    // TLS with this configuration (certificate, key) on every connection,
    // from the next listen() on; a null configuration is plain HTTP again.
    // Ignored while listening. A request is handled only once its
    // handshake succeeded.
    void setTlsConfiguration(const QSslConfiguration &configuration);
    bool tls() const { return _tlsOn; }

    // Without a handler every request gets 404.
    void setHandler(Handler handler) { _handler = std::move(handler); }

    // Bounds; they apply to connections accepted afterwards.
    void setMaxHeadSize(qint64 bytes) { _limits.maxHead = bytes; }
    void setMaxBodySize(qint64 bytes) { _limits.maxBody = bytes; }
    // Time a connection may sit without a complete request (and the grace
    // for a closing connection to take its last bytes).
    void setIdleTimeout(int ms) { _limits.idleTimeoutMs = ms; }
    // Bytes an answer may queue for a slow client before it is dropped.
    void setMaxPendingBytes(qint64 bytes) { _limits.maxPending = bytes; }
    void setMaxConnections(int count) { _maxConnections = count; }

    int connectionCount() const { return int(_connections.size()); }

private:
    void accept();
    void dispatch(const HttpRequest &request, HttpResponder *responder);

    std::unique_ptr<QTcpServer> _tcp;
    bool _tlsOn = false;
    Handler _handler;
    HttpConnection::Limits _limits;
    int _maxConnections = 256;
    QSet<HttpConnection *> _connections;
};

} // namespace zelvo
