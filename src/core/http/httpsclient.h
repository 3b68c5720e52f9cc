#pragma once

#include "core/http/httprequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zelvo {

// The request did not get a whole answer: no connection, a failed TLS
// handshake, a broken or malformed response, or the call's time-out.
class HttpsClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// HTTP/1.1 over TLS to one origin, on connections kept alive and reused
// one request at a time; a call that finds none idle opens another. The
// certificate is checked against the process's default TLS configuration
// and the host name, as everywhere else. Qt's own client leaves Nagle's
// algorithm on: a request body larger than one segment then waited for the
// server's delayed acknowledgement, about 40 ms a request. Here the whole
// request is written at once on a socket with low delay. Redirects are
// answers like any other.
class HttpsClient : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 0;
        HttpHeaders headers;
        QByteArray body;
    };

    // origin: "https://host[:port]"; its path, if any, is not used.
    explicit HttpsClient(const QUrl &origin, QObject *parent = nullptr);
    ~HttpsClient() override;

    // target: the path and query, already percent-encoded. Host and
    // Content-Length are added. The whole call, connecting included, is
    // bounded by timeoutMs. A request on a kept connection that the server
    // had closed meanwhile goes once more on a new one.
    QCoro::Task<Reply> send(QByteArray method, QByteArray target, HttpHeaders headers, QByteArray body,
                            int timeoutMs);

    // Connections open now, busy or idle.
    int connectionCount() const { return int(_connections.size()); }

    class Connection;
    class Exchange;

private:
    Connection *idleConnection();
    void drop(Connection *connection);

    QString _host;
    quint16 _port;
    QByteArray _hostField;
    std::vector<std::unique_ptr<Connection>> _connections;
};

} // namespace zelvo
