/*
 * Sends requests to one origin over a pool of TLS connections and hands back each answer through a
 * coroutine. send() builds the request text, takes an idle Connection or opens one, starts it with
 * an Exchange held in its own frame, and suspends until that settles. Meanwhile the Connection
 * feeds what the socket delivers to an HttpResponseReader and settles the Exchange with the
 * result. Back in send(), the connection is released for reuse or dropped. A Connection counts as
 * busy while its Exchange is set, which keeps other calls off it.
 */
#include "core/http/httpsclient.h"

#include "core/http/httpresponsereader.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <utility>

namespace zelvo {

// One request's outcome. It lives in the calling coroutine, so a
// connection that goes away (or a client destroyed) can still settle it.
// The wake-up is queued: the caller resumes outside the socket's signal
// handlers, free to reuse or drop the connection.
class HttpsClient::Exchange : public QObject {
    Q_OBJECT
public:
    bool done = false;
    bool ok = false;
    bool started = false; // a byte of the answer arrived
    QString error;
    Reply reply;
    bool keepAlive = false;

    void succeed(HttpResponseReader &reader)
    {
        reply.status = reader.status();
        reply.headers = reader.headers();
        reply.body = reader.body();
        keepAlive = reader.keepAlive();
        ok = true;
        settle();
    }
    void fail(const QString &why)
    {
        error = why;
        settle();
    }

signals:
    void settled();

private:
    void settle()
    {
        // Time-out, socket error and answer can each try to settle the same exchange; the guard
        // keeps the signal to one emission.
        if (done)
            return;
        done = true;
        QMetaObject::invokeMethod(this, [this] { emit settled(); }, Qt::QueuedConnection);
    }
};

// One kept-alive TLS connection; one exchange at a time.
class HttpsClient::Connection {
public:
    Connection(const QString &host, quint16 port)
        : _socket(new QSslSocket)
    {
        QObject::connect(_socket, &QSslSocket::connected, _socket, [this] {
            // Before the handshake, so that its flights are not held either.
            _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        });
        // A request started during the handshake waits in _pending. The exchange empties it, so it
        // is written once.
        QObject::connect(_socket, &QSslSocket::encrypted, _socket, [this] {
            _encrypted = true;
            if (!_pending.isEmpty())
                _socket->write(std::exchange(_pending, {}));
        });
        QObject::connect(_socket, &QSslSocket::readyRead, _socket, [this] { onReadable(); });
        QObject::connect(_socket, &QSslSocket::disconnected, _socket, [this] { onClosed(); });
        // A remote close can be the proper end of a body without a length, so it goes to
        // onClosed() and not straight to a failure.
        QObject::connect(_socket, &QSslSocket::errorOccurred, _socket, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                onClosed();
            else
                broke(_socket->errorString());
        });
        _socket->connectToHostEncrypted(host, port);
    }

    // A waiting send() is woken through its exchange. The signals are cut before abort() because
    // their lambdas hold this, while the socket lives on until the event loop deletes it.
    ~Connection()
    {
        if (_exchange)
            _exchange->fail(QStringLiteral("the client closed"));
        // Possibly inside one of the socket's own signals.
        _socket->disconnect();
        _socket->abort();
        _socket->deleteLater();
    }

    bool busy() const { return !_exchange.isNull(); }
    bool closed() const { return _closed; }
    bool idle() const { return !busy() && !_closed; }
    bool reused() const { return _served > 0; }

    void start(Exchange *exchange, const QByteArray &request, bool headRequest)
    {
        _exchange = exchange;
        _reader = HttpResponseReader(headRequest);
        ++_served;
        if (_encrypted)
            _socket->write(request);
        else
            _pending = request;
    }

    // After the answer: whether the connection can take the next request.
    bool release()
    {
        _exchange.clear();
        // Surplus bytes may have arrived between the answer and this call and made the reader
        // Failed, so its state is tested again.
        return !_closed && _reader.keepAlive() && _reader.state() == HttpResponseReader::State::Done;
    }

private:
    void onReadable()
    {
        const QByteArray bytes = _socket->readAll();
        if (!_exchange) {
            // Nothing was asked: the connection is no longer in step.
            if (!bytes.isEmpty())
                _closed = true;
            return;
        }
        _exchange->started = _exchange->started || !bytes.isEmpty();
        const auto state = _reader.feed(bytes);
        if (state == HttpResponseReader::State::Done)
            _exchange->succeed(_reader);
        else if (state == HttpResponseReader::State::Failed)
            broke(_reader.errorString());
    }

    // A remote close can be reported both as an error and as disconnected; _closed lets only the
    // first through.
    void onClosed()
    {
        if (_closed)
            return;
        _closed = true;
        if (!_exchange)
            return;
        // Bytes still buffered are read before close() judges the response, or a body that ends
        // with the connection would lose its tail.
        if (_socket->bytesAvailable() > 0)
            _reader.feed(_socket->readAll());
        if (_reader.state() != HttpResponseReader::State::Done && _reader.close() == HttpResponseReader::State::Done)
            _exchange->succeed(_reader);
        else if (_reader.state() != HttpResponseReader::State::Done)
            _exchange->fail(_reader.errorString());
    }

    void broke(const QString &why)
    {
        _closed = true;
        if (_exchange)
            _exchange->fail(why);
    }

    QSslSocket *_socket;
    QPointer<Exchange> _exchange;
    HttpResponseReader _reader;
    QByteArray _pending; // the request, until the handshake is done
    bool _encrypted = false;
    bool _closed = false;
    int _served = 0;
};

HttpsClient::HttpsClient(const QUrl &origin, QObject *parent)
    : QObject(parent)
    , _host(origin.host())
    , _port(quint16(origin.port(443)))
{
    // The Host field needs the ASCII form of the name, and an IPv6 address needs its brackets
    // back. Port 8443 adds ":8443"; port 443 or none adds nothing.
    _hostField = origin.host(QUrl::FullyEncoded).toLatin1();
    if (_hostField.contains(':'))
        _hostField = '[' + _hostField + ']';
    if (origin.port() >= 0 && origin.port() != 443)
        _hostField += ':' + QByteArray::number(origin.port());
}

// Defined here because deleting the connections needs the whole Connection type. Their destructors
// fail the running exchanges, whose send() calls resume later and find the client gone.
HttpsClient::~HttpsClient() = default;

// A closed connection that is still busy stays in the list, since the send() using it holds a
// plain pointer and drops it itself.
HttpsClient::Connection *HttpsClient::idleConnection()
{
    // Connections the server closed while they waited go first.
    std::erase_if(_connections, [](const std::unique_ptr<Connection> &c) { return c->closed() && !c->busy(); });
    for (const auto &c : _connections) {
        if (c->idle())
            return c.get();
    }
    return nullptr;
}

void HttpsClient::drop(Connection *connection)
{
    for (auto it = _connections.begin(); it != _connections.end(); ++it) {
        if (it->get() == connection) {
            _connections.erase(it);
            return;
        }
    }
}

namespace {

// A CR or LF inside a method, target or field would end its line early and start another one in
// the request.
bool fieldSafe(QByteArrayView text)
{
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

} // namespace

// The arguments are taken by value because the coroutine can outlive the caller's originals while
// it is suspended.
QCoro::Task<HttpsClient::Reply> HttpsClient::send(QByteArray method, QByteArray target, HttpHeaders headers,
                                                  QByteArray body, int timeoutMs)
{
    if (!fieldSafe(method) || !fieldSafe(target) || !target.startsWith('/'))
        throw HttpsClientError("malformed request");
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + _hostField + "\r\n";
    for (const auto &[name, value] : headers) {
        if (!fieldSafe(name) || !fieldSafe(value) || name.contains(':'))
            throw HttpsClientError("malformed request field");
        request += name + ": " + value + "\r\n";
    }
    // An empty POST still states Content-Length: 0, while an empty GET sends no length.
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n";
    request += body;
    const bool headRequest = method == "HEAD";

    QPointer<HttpsClient> self(this);
    // One deadline spans both attempts: with 5000 ms, a first attempt lost after 3000 leaves 2000
    // for the second.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    bool timedOut = false;
    for (int attempt = 0;; ++attempt) {
        Connection *connection = idleConnection();
        if (!connection) {
            // Held by pointer, so a Connection keeps its address, which its socket lambdas
            // captured, when the vector grows.
            _connections.push_back(std::make_unique<Connection>(_host, _port));
            connection = _connections.back().get();
        }
        // Read before start(), which counts this request as served.
        const bool reused = connection->reused();
        Exchange exchange;
        const QMetaObject::Connection onDeadline = QObject::connect(&deadline, &QTimer::timeout, &exchange, [&] {
            timedOut = true;
            exchange.fail(QStringLiteral("timed out"));
        });
        connection->start(&exchange, request, headRequest);
        if (!exchange.done) {
            auto settled = qCoro(&exchange, &Exchange::settled);
            co_await settled;
        }
        QObject::disconnect(onDeadline);
        // If the client is gone, so are its connections; neither members nor the connection
        // pointer may be touched before this test.
        if (!self)
            throw HttpsClientError("the client closed");
        if (exchange.ok) {
            if (!connection->release())
                drop(connection);
            co_return exchange.reply;
        }
        // After a time-out the answer may still arrive, and on a reused connection it would be
        // taken for the next request's.
        drop(connection);
        // The server may close a kept connection just as a request goes
        // out on it; nothing of the answer came, so nothing was done.
        if (timedOut || !reused || exchange.started || attempt > 0)
            throw HttpsClientError(exchange.error.toStdString());
    }
}

} // namespace zelvo

#include "httpsclient.moc"
