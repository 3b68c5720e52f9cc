#include "core/http/httpresponder.h"

#include "core/http/httpconnection.h"

#include <QDebug>
#include <QSslSocket>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#endif

namespace zelvo {

namespace {

bool statusAllowsBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

bool managedField(QByteArrayView name)
{
    return name.compare("content-length", Qt::CaseInsensitive) == 0
        || name.compare("transfer-encoding", Qt::CaseInsensitive) == 0
        || name.compare("connection", Qt::CaseInsensitive) == 0;
}

// A field that could split the answer (line breaks) or is no token is never
// sent: handlers may pass values that came from outside.
bool safeField(const QByteArray &name, const QByteArray &value)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || c == ':')
            return false;
    }
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

} // namespace

HttpResponder::HttpResponder(HttpConnection *connection, QTcpSocket *socket, HttpRequest request,
                             bool keepAlive, qint64 maxPending)
    : QObject(connection)
    , _connection(connection)
    , _socket(socket)
    , _request(std::move(request))
    , _keepAlive(keepAlive)
    , _maxPending(maxPending)
{
}

QByteArray HttpResponder::reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

void HttpResponder::respond(int status, const HttpHeaders &headers, const QByteArray &body)
{
    if (!begin(status, headers, statusAllowsBody(status) ? body.size() : -1))
        return;
    write(body);
    finish();
}

bool HttpResponder::begin(int status, const HttpHeaders &headers, qint64 contentLength,
                          Framing framing)
{
    if (_started || _finished || _gone || !_socket)
        return false;
    if (status < 200 || status > 599) {
        qWarning() << "HttpServer: status" << status << "is not a final status; sending 500";
        status = 500;
        contentLength = 0;
    }
    _started = true;
    _discardBody = _request.isHead();

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &h : headers) {
        if (managedField(h.first))
            continue;
        if (!safeField(h.first, h.second)) {
            qWarning() << "HttpServer: dropped an unsafe header field" << h.first;
            continue;
        }
        head += h.first + ": " + h.second + "\r\n";
    }

    if (!statusAllowsBody(status)) {
        _mode = Mode::NoBody;
    } else if (contentLength >= 0) {
        _mode = Mode::Length;
        _remaining = contentLength;
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    } else if (framing == Framing::Auto && _request.versionMinor >= 1) {
        _mode = Mode::Chunked;
        head += "Transfer-Encoding: chunked\r\n";
    } else {
        _mode = Mode::Close;
        _keepAlive = false;
    }
    if (!_keepAlive)
        head += "Connection: close\r\n";
    head += "\r\n";
    send(head);
    return true;
}

bool HttpResponder::write(const QByteArray &data)
{
    if (!_started || _finished || _gone || _dropped || !_socket)
        return false;
    if (data.isEmpty())
        return true;
    if (_mode == Mode::NoBody)
        return false;
    if (_socket->bytesToWrite() > _maxPending) {
        // The client reads slower than we produce: drop it rather than grow
        // the queue without bound.
        qWarning() << "HttpServer: client of" << _request.path << "too slow; dropping it";
        _dropped = true;
        _connection->dropClient();
        return false;
    }
    QByteArray piece = data;
    bool whole = true;
    if (_mode == Mode::Length) {
        if (piece.size() > _remaining) {
            qWarning() << "HttpServer: body longer than its Content-Length for" << _request.path;
            piece.truncate(_remaining);
            whole = false;
        }
        _remaining -= piece.size();
    }
    if (_discardBody || piece.isEmpty())
        return whole;
    if (_mode == Mode::Chunked)
        send(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    else
        send(piece);
    return whole;
}

qint64 HttpResponder::writeSome(QByteArrayView data, qint64 queueAtMost)
{
    if (!_started || _finished || _gone || _dropped || !_socket)
        return -1;
    if (_mode == Mode::Chunked || _discardBody || qobject_cast<QSslSocket *>(_socket)
        || (_mode == Mode::Length && data.size() > _remaining))
        return write(data.toByteArray()) ? data.size() : -1;
    if (data.isEmpty())
        return 0;
    if (_mode == Mode::NoBody)
        return -1;
    if (_socket->bytesToWrite() > _maxPending)
        return write(data.toByteArray()) ? data.size() : -1; // drops the client as write() does
    const qsizetype sent = _socket->bytesToWrite() == 0 ? sendNow(data.data(), data.size()) : 0;
    const qsizetype queued = qsizetype(qMin<qint64>(data.size() - sent, qMax<qint64>(queueAtMost, 0)));
    if (queued > 0)
        _socket->write(data.data() + sent, queued);
    if (_mode == Mode::Length)
        _remaining -= sent + queued;
    return sent + queued;
}

void HttpResponder::finish()
{
    if (!_started || _finished || _gone || _dropped || !_socket)
        return;
    _finished = true;
    bool reusable = _keepAlive;
    switch (_mode) {
    case Mode::NoBody:
        break;
    case Mode::Length:
        if (_remaining > 0 && !_discardBody) {
            qWarning() << "HttpServer: body ended" << _remaining << "bytes short for" << _request.path;
            reusable = false;
        }
        break;
    case Mode::Chunked:
        if (!_discardBody)
            send("0\r\n\r\n");
        break;
    case Mode::Close:
        reusable = false;
        break;
    }
    ended(reusable);
}

void HttpResponder::closeConnection()
{
    if (_finished || _gone || _dropped || !_socket)
        return;
    _finished = true;
    ended(false);
}

// With nothing queued the bytes go to the kernel at once. Qt's write buffer
// would switch the socket's write notifier on and off for each piece, and
// each switch wakes the event loop: on a live stream of small chunks that
// was more work than the sends themselves. Only what the kernel does not
// take is queued, so the order of the bytes stays as written.
void HttpResponder::send(const QByteArray &bytes)
{
    const qsizetype sent = _socket->bytesToWrite() == 0 ? sendNow(bytes.constData(), bytes.size()) : 0;
    // Copied, never kept by reference: a piece may sit in a much larger
    // block that would then stay allocated while the client is slow.
    if (sent < bytes.size())
        _socket->write(bytes.constData() + sent, bytes.size() - sent);
}

// What the kernel takes of the bytes now, without waiting; only with an
// empty queue, or the order of the bytes would change.
qsizetype HttpResponder::sendNow(const char *data, qsizetype size)
{
    qsizetype sent = 0;
#ifdef Q_OS_UNIX
    // Never on a TLS connection: its bytes must go through the encryption.
    if (_socket->state() == QAbstractSocket::ConnectedState && !qobject_cast<QSslSocket *>(_socket)) {
        const qintptr fd = _socket->socketDescriptor();
        ssize_t n = -1;
        do {
            n = ::send(int(fd), data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        // A failure is left to Qt, which reports it as it does for its own writes.
        if (n > 0)
            sent = qsizetype(n);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
    return sent;
}

qint64 HttpResponder::bytesToWrite() const
{
    return _socket ? _socket->bytesToWrite() : 0;
}

void HttpResponder::ended(bool reusable)
{
    HttpConnection *connection = _connection;
    _connection = nullptr;
    _socket = nullptr;
    if (connection)
        connection->responseEnded(this, reusable);
}

void HttpResponder::detach()
{
    _connection = nullptr;
    _socket = nullptr;
    if (_finished || _gone)
        return;
    _gone = true;
    emit clientGone();
}

} // namespace zelvo
