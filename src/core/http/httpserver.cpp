/*
 * Listens on the loopback address, wraps each accepted socket in an HttpConnection and passes its
 * requests to the handler, or answers 404 when none is set. The open connections are kept in a
 * set, which enforces the connection limit and lets close() abort them. TLS is chosen by replacing
 * the listening object, so it has to be set before listen().
 */
#include "core/http/httpserver.h"

#include <QDebug>
#include <QSslServer>
#include <QTcpSocket>

namespace zelvo {

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
    , _tcp(std::make_unique<QTcpServer>())
{
    // Not newConnection: a TLS connection becomes pending only after its
    // handshake, which this signal waits for.
    connect(_tcp.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::accept);
}

HttpServer::~HttpServer()
{
    close();
}

bool HttpServer::listen(quint16 port)
{
    if (_tcp->isListening())
        return true;
    return _tcp->listen(QHostAddress::LocalHost, port);
}

void HttpServer::setTlsConfiguration(const QSslConfiguration &configuration)
{
    // Replacing _tcp would destroy the listening socket. The old object's signal connection goes
    // with it, hence the new connect() below.
    if (_tcp->isListening())
        return;
    _tlsOn = !configuration.isNull();
    if (_tlsOn) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(configuration);
        _tcp = std::move(server);
    } else {
        _tcp = std::make_unique<QTcpServer>();
    }
    connect(_tcp.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::accept);
}

void HttpServer::close()
{
    _tcp->close();
    // Iterates over a copy, because a closed signal during abort() removes its entry from
    // _connections.
    const QSet<HttpConnection *> connections = _connections;
    for (HttpConnection *connection : connections)
        connection->abort();
    _connections.clear();
}

void HttpServer::accept()
{
    // One signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket *socket = _tcp->nextPendingConnection()) {
        if (_connections.size() >= _maxConnections) {
            qWarning() << "HttpServer: too many connections; refusing one";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new HttpConnection(
            socket, _limits,
            [this](const HttpRequest &request, HttpResponder *responder) {
                // Going through dispatch() looks the handler up per request, so a handler set
                // later also serves connections already open.
                dispatch(request, responder);
            },
            this);
        _connections.insert(connection);
        connect(connection, &HttpConnection::closed, this,
                [this, connection] { _connections.remove(connection); });
    }
}

void HttpServer::dispatch(const HttpRequest &request, HttpResponder *responder)
{
    if (_handler)
        _handler(request, responder);
    else
        responder->respond(404);
}

} // namespace zelvo
