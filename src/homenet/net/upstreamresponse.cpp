#include "homenet/net/upstreamresponse.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <limits>

namespace zelvo {

namespace {

constexpr qint64 kMaxHead = 64 * 1024;

} // namespace

void UpstreamDeleter::operator()(UpstreamResponse *response) const
{
    if (!response)
        return;
    response->abort();
    response->deleteLater();
}

UpstreamResponse::UpstreamResponse(const QByteArray &method, const QUrl &url, const HttpHeaders &headers,
                                   const Limits &limits, QObject *parent, const QByteArray &body)
    : QObject(parent)
    , _method(method)
    , _url(url)
    , _requestHeaders(headers)
    , _requestBody(body)
    , _limits(limits)
{
    _noBody = method == "HEAD";
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (_state == State::Connecting) {
            _timedOut = true;
            fail(QStringLiteral("connection timed out"));
            return;
        }
        const qint64 left = _limits.idleMs - _quiet.elapsed();
        if (left > 0) {
            _timer.start(int(left));
        } else {
            _timedOut = true;
            fail(QStringLiteral("no data from the server"));
        }
    });
    const bool tls = url.scheme() == u"https";
    _direct = _limits.directReads && !tls; // TLS bytes must pass the decryption in Qt's buffer
    if (tls) {
        auto *ssl = new QSslSocket(this);
        connect(ssl, &QSslSocket::encrypted, this, &UpstreamResponse::onConnected);
        _socket = ssl;
    } else {
        _socket = new QTcpSocket(this);
        connect(_socket, &QTcpSocket::connected, this, &UpstreamResponse::onConnected);
    }
    _socket->setReadBufferSize(_limits.readBuffer);
    connect(_socket, &QTcpSocket::readyRead, this, &UpstreamResponse::onReadable);
    connect(_socket, &QTcpSocket::disconnected, this, &UpstreamResponse::onDisconnected);
    connect(_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            onDisconnected();
        else
            fail(_socket->errorString());
    });
    _timer.start(_limits.connectMs);
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    // Queued, so that a failure at once still reaches an awaiting caller.
    QMetaObject::invokeMethod(this, [this, tls, port] {
        if (_state != State::Connecting)
            return;
        if (tls)
            static_cast<QSslSocket *>(_socket)->connectToHostEncrypted(_url.host(), port);
        else if (_direct)
            _socket->connectToHost(_url.host(), port, QIODevice::ReadWrite | QIODevice::Unbuffered);
        else
            _socket->connectToHost(_url.host(), port);
    }, Qt::QueuedConnection);
}

UpstreamResponse::~UpstreamResponse()
{
    abort();
}

QCoro::Task<bool> UpstreamResponse::head()
{
    if (_state == State::Connecting || _state == State::Head) {
        QPointer<UpstreamResponse> self(this);
        auto waiting = qCoro(this, &UpstreamResponse::headReady);
        co_await waiting;
        if (!self)
            co_return false;
    }
    co_return _state == State::Body || _state == State::Done;
}

QList<QByteArray> UpstreamResponse::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const auto &[key, value] : _headers) {
        if (sameFieldName(key, name))
            values.append(value);
    }
    return values;
}

void UpstreamResponse::onConnected()
{
    _state = State::Head;
    // The connection's limit is over; the idle limit runs from here on
    // (armIdle() below would leave a running timer alone).
    _timer.stop();
    // Nagle's algorithm would hold a small request piece back; the relays'
    // answers carry their own latency targets.
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (_limits.socketReceiveBuffer > 0)
        _socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, _limits.socketReceiveBuffer);
    QByteArray path = _url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (_url.hasQuery())
        path += '?' + _url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray request = _method + ' ' + path + " HTTP/1.1\r\nHost: " + _url.host(QUrl::FullyEncoded).toLatin1();
    const bool tls = _url.scheme() == u"https";
    if (_url.port() >= 0 && _url.port() != (tls ? 443 : 80))
        request += ':' + QByteArray::number(_url.port());
    request += "\r\n";
    for (const auto &[name, value] : _requestHeaders)
        request += name + ": " + value + "\r\n";
    // Bytes as the server sends them: the relays copy the stream and pass
    // its length on.
    request += "Accept-Encoding: identity\r\nConnection: close\r\n";
    if (!_requestBody.isEmpty() || _method == "POST" || _method == "PUT")
        request += "Content-Length: " + QByteArray::number(_requestBody.size()) + "\r\n";
    request += "\r\n";
    request += _requestBody;
    _socket->write(request);
    armIdle();
    onReadable();
}

// Restarting a timer for every piece cost more than the piece itself on a
// live stream: the time-out checks, when it fires, how long it was quiet.
void UpstreamResponse::armIdle()
{
    if (_state == State::Head || (_state == State::Body && !_paused)) {
        _quiet.start();
        if (!_timer.isActive())
            _timer.start(_limits.idleMs);
    } else {
        _timer.stop();
    }
}

void UpstreamResponse::onReadable()
{
    if (!_socket || _state == State::Failed || _state == State::Done || _state == State::Connecting)
        return;
    // Each wake says the kernel has bytes for the next deliver() to read
    // (Qt's unbuffered socket wakes no more while they wait unread).
    _readable = true;
    if (_state == State::Head) {
        const qsizetype at = _in.size();
        _in.resize(kMaxHead + 1);
        _in.resize(at + readSocket(_in.data() + at, _in.size() - at));
        if (_state != State::Head || !parseHead())
            return;
    }
    if (_state == State::Body)
        deliver();
}

bool UpstreamResponse::parseHead()
{
    const qsizetype end = _in.indexOf("\r\n\r\n");
    if (end < 0) {
        if (_in.size() > kMaxHead)
            fail(QStringLiteral("response head too large"));
        else if (_eof)
            fail(QStringLiteral("connection closed before the response"));
        else
            armIdle();
        return false;
    }
    const QList<QByteArray> lines = _in.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    if (statusLine.size() >= 2 && statusLine.first().startsWith("HTTP/1."))
        _status = statusLine.at(1).toInt(&ok);
    if (!ok || _status < 100 || _status > 999) {
        fail(QStringLiteral("malformed status line"));
        return false;
    }
    _headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        _headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    _in.remove(0, end + 4);
    if (_status >= 100 && _status < 200) {
        // An interim answer: the real one follows.
        return parseHead();
    }
    for (const QByteArray &te : headerValues("transfer-encoding"))
        _chunked = _chunked || te.toLower().contains("chunked");
    const QList<QByteArray> lengths = headerValues("content-length");
    if (!_chunked && !lengths.isEmpty()) {
        bool valid = false;
        const qint64 length = lengths.first().toLongLong(&valid);
        if (!valid || length < 0) {
            fail(QStringLiteral("malformed content length"));
            return false;
        }
        _contentLength = length;
    }
    if (_noBody || _status == 204 || _status == 304)
        _remaining = 0;
    else if (!_chunked)
        _remaining = _contentLength;
    if (_direct)
        takeOver();
    _state = State::Body;
    watch();
    armIdle();
    emit headReady();
    return true;
}

// Qt has connected (and sent the request): the body is read on a duplicate
// of the descriptor, woken by a notifier of our own, and Qt's socket lets go
// of the connection (it closes its descriptor and never shuts the connection
// down). A request Qt still holds keeps the body on Qt's socket, as does any
// system but Unix.
void UpstreamResponse::takeOver()
{
#ifdef Q_OS_UNIX
    if (_fd >= 0 || _socket->state() != QAbstractSocket::ConnectedState || _socket->bytesToWrite() > 0)
        return;
    const int fd = ::fcntl(int(_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    _fd = fd;
    _socket->disconnect(this);
    _socket->abort();
    _notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    _notifier->setEnabled(false);
    connect(_notifier, &QSocketNotifier::activated, this, &UpstreamResponse::onReadable);
#endif
}

// A descriptor of our own wakes us while bytes wait unread: only while the
// body is wanted.
void UpstreamResponse::watch()
{
    if (_notifier)
        _notifier->setEnabled(_state == State::Body && _listening && !_paused);
}

void UpstreamResponse::closeSocket()
{
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
    delete _notifier;
    _notifier = nullptr;
#ifdef Q_OS_UNIX
    if (_fd >= 0)
        ::close(_fd);
#endif
    _fd = -1;
}

void UpstreamResponse::listen()
{
    _listening = true;
    watch();
    QMetaObject::invokeMethod(this, &UpstreamResponse::deliver, Qt::QueuedConnection);
}

void UpstreamResponse::pause()
{
    _paused = true;
    watch();
    armIdle();
}

void UpstreamResponse::resume()
{
    if (!_paused)
        return;
    _paused = false;
    watch();
    armIdle();
    QMetaObject::invokeMethod(this, &UpstreamResponse::deliver, Qt::QueuedConnection);
}

void UpstreamResponse::deliver()
{
    if (_state != State::Body || !_listening || _paused)
        return;
    QPointer<UpstreamResponse> self(this);
    while (self && _state == State::Body && !_paused) {
        if (_remaining == 0 && !_chunked) {
            finishBody(false);
            return;
        }
        // A read that came short emptied the kernel's queue: the next bytes
        // come with the next wake, and reading again now would only be told so.
        if (_inAt >= _in.size() && _socket && (!_direct || _readable))
            readMore();
        if (_state != State::Body)
            return;
        if (_inAt >= _in.size()) {
            if (_eof)
                finishBody(_remaining > 0 || _chunked);
            else
                armIdle();
            return;
        }
        QByteArray piece;
        if (_chunked) {
            if (_chunkLeft == 0) {
                const qsizetype line = _in.indexOf("\r\n", _inAt);
                if (line < 0) {
                    if (_in.size() - _inAt > 1024) {
                        fail(QStringLiteral("malformed chunk"));
                        return;
                    }
                    // Wait for the rest of the size line.
                    _in = _in.sliced(_inAt);
                    _inAt = 0;
                    const qsizetype at = _in.size();
                    const qsizetype room = qsizetype(_limits.piece);
                    _in.resize(at + room);
                    const qsizetype got = _socket && (!_direct || _readable) ? readSocket(_in.data() + at, room) : 0;
                    _in.resize(at + got);
                    if (_state != State::Body)
                        return;
                    if (got == 0) {
                        if (_eof)
                            finishBody(true);
                        else
                            armIdle();
                        return;
                    }
                    continue;
                }
                const qsizetype lineStart = _inAt;
                _inAt = line + 2;
                if (_chunkTrailer) {
                    _chunkTrailer = false;
                    continue;
                }
                bool ok = false;
                const qint64 size =
                    _in.sliced(lineStart, line - lineStart).split(';').first().trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    fail(QStringLiteral("malformed chunk"));
                    return;
                }
                if (size == 0) {
                    finishBody(false);
                    return;
                }
                _chunkLeft = size;
                continue; // the data may not have come yet
            }
            piece = takeIn(_chunkLeft);
            _chunkLeft -= piece.size();
            if (_chunkLeft == 0)
                _chunkTrailer = true; // the CRLF after the chunk's data
        } else if (_remaining > 0) {
            piece = takeIn(_remaining);
            _remaining -= piece.size();
        } else {
            piece = takeIn(_in.size());
        }
        if (!piece.isEmpty())
            emit chunk(piece);
    }
}

void UpstreamResponse::readMore()
{
    if (!_direct) {
        _in = _socket->read(qMin(_limits.piece, _socket->bytesAvailable())); // no larger block than the bytes
        _inAt = 0;
        return;
    }
    const qsizetype room = qsizetype(_limits.piece);
    if (_in.isDetached() && _in.capacity() >= room)
        _in.resize(room); // the last piece was let go: its block serves again
    else
        _in = QByteArray(room, Qt::Uninitialized);
    _in.resize(readSocket(_in.data(), room));
    _inAt = 0;
}

// Up to room bytes that the connection has now, without waiting. Our own
// descriptor and Qt's unbuffered socket report neither the peer's close nor
// a failed read themselves (Qt's buffered socket does, through disconnected()
// and errorOccurred()), so they are taken here.
qsizetype UpstreamResponse::readSocket(char *into, qsizetype room)
{
#ifdef Q_OS_UNIX
    if (_fd >= 0) {
        ssize_t n = -1;
        do {
            n = ::recv(_fd, into, size_t(room), MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        _readable = n == room;
        if (n > 0)
            return qsizetype(n);
        // A reset ends the body as a close does, as on Qt's socket.
        if (n == 0 || errno == ECONNRESET)
            _eof = true;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        return 0;
    }
#endif
    const qint64 got = _socket->read(into, room);
    _readable = got == room;
    if (got >= 0)
        return qsizetype(got);
    if (_direct) {
        if (_socket->error() == QAbstractSocket::RemoteHostClosedError)
            _eof = true;
        else
            fail(_socket->errorString());
    }
    return 0;
}

// Up to n of the unread bytes, and never more than a piece (the head's read
// may have taken more). The buffer itself is handed on when that is all of it; otherwise only the piece is copied and the rest stays where
// it is: removing from the front would move the rest once per piece, which
// at a megabyte a read cost more than everything else on the way.
QByteArray UpstreamResponse::takeIn(qint64 n)
{
    const qsizetype left = _in.size() - _inAt;
    n = qMin(n, _limits.piece);
    QByteArray piece;
    if (_inAt == 0 && n >= left) {
        if (_direct) {
            piece = _in; // shared: the buffer serves the next read when the piece was let go
            _inAt = _in.size();
            return piece;
        }
        piece.swap(_in);
    } else {
        piece = _in.sliced(_inAt, qsizetype(qMin<qint64>(n, left)));
        _inAt += piece.size();
    }
    if (_inAt >= _in.size() && !_direct) {
        _in.clear();
        _inAt = 0;
    }
    return piece;
}

void UpstreamResponse::finishBody(bool error)
{
    if (_state != State::Body)
        return;
    _state = State::Done;
    _timer.stop();
    closeSocket();
    emit ended(error);
}

void UpstreamResponse::onDisconnected()
{
    _eof = true;
    if (_state == State::Connecting) {
        fail(QStringLiteral("connection refused"));
    } else if (_state == State::Head) {
        onReadable();
        if (_state == State::Head)
            fail(QStringLiteral("connection closed before the response"));
    } else if (_state == State::Body) {
        deliver();
    }
}

void UpstreamResponse::fail(const QString &why)
{
    if (_state == State::Done || _state == State::Failed)
        return;
    const State was = _state;
    _state = State::Failed;
    _error = why;
    _timer.stop();
    closeSocket();
    if (was == State::Body)
        emit ended(true);
    else
        emit headReady();
}

QCoro::Task<UpstreamResponse::Whole> UpstreamResponse::readWhole(qint64 maxBytes, QDeadlineTimer deadline)
{
    Whole whole;
    if (_state == State::Done) {
        whole.complete = true;
        co_return whole;
    }
    if (_state != State::Body) {
        whole.timedOut = _timedOut;
        co_return whole;
    }
    QPointer<UpstreamResponse> self(this);
    QByteArray &body = whole.body;
    bool &tooLarge = whole.tooLarge;
    const QMetaObject::Connection collecting =
        connect(this, &UpstreamResponse::chunk, this, [this, &body, &tooLarge, maxBytes](const QByteArray &bytes) {
            body += bytes.left(maxBytes + 1 - body.size());
            if (body.size() > maxBytes) {
                tooLarge = true;
                fail(QStringLiteral("body over its limit"));
            }
        });
    // The deadline ends the body through fail() like every other end, so
    // that ended() is the one wake: a timeout of the awaiter's own racing a
    // queued ended() would resume a coroutine that is gone.
    QTimer wholeLimit;
    wholeLimit.setSingleShot(true);
    wholeLimit.setTimerType(Qt::PreciseTimer);
    connect(&wholeLimit, &QTimer::timeout, &wholeLimit, [this] {
        _timedOut = true;
        fail(QStringLiteral("body not in by its deadline"));
    });
    if (!deadline.isForever())
        wholeLimit.start(int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max())));
    listen();
    auto ending = qCoro(this, &UpstreamResponse::ended);
    const bool error = co_await ending;
    if (!self)
        co_return whole;
    wholeLimit.stop();
    disconnect(collecting);
    whole.complete = !error;
    whole.timedOut = error && _timedOut;
    co_return whole;
}

void UpstreamResponse::abort()
{
    _listening = false;
    _timer.stop();
    if (_state != State::Done)
        _state = State::Failed;
    closeSocket();
}

QCoro::Task<UpstreamPtr> openUpstream(QByteArray method, QUrl url, HttpHeaders headers,
                                      UpstreamResponse::Limits limits)
{
    static const QList<QByteArray> credentials = {"authorization", "proxy-authorization", "cookie"};
    for (int hop = 0;; ++hop) {
        UpstreamPtr response(new UpstreamResponse(method, url, headers, limits));
        const bool ok = co_await response->head();
        if (!ok)
            co_return UpstreamPtr();
        const int status = response->status();
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        const QList<QByteArray> locations = response->headerValues("location");
        if (!redirect || locations.isEmpty() || hop >= 5)
            co_return response;
        if (locations.size() > 1)
            co_return UpstreamPtr();
        const QUrl next = url.resolved(QUrl::fromEncoded(locations.first()));
        // Redirects lead to web addresses only: anything else (file:, data:)
        // must not be opened on the provider's word.
        if (!next.isValid() || (next.scheme() != u"http" && next.scheme() != u"https") || next.host().isEmpty())
            co_return UpstreamPtr();
        if (next.scheme() != url.scheme() || next.host() != url.host()
            || next.port(next.scheme() == u"https" ? 443 : 80) != url.port(url.scheme() == u"https" ? 443 : 80)) {
            headers.removeIf([](const auto &field) {
                for (const QByteArray &name : credentials) {
                    if (sameFieldName(field.first, name))
                        return true;
                }
                return false;
            });
        }
        url = next;
    }
}

} // namespace zelvo
