/*
 * Runs one client socket as a small state machine: read a head, read the announced body, hand the
 * request to the handler, wait for its answer, then start over or close. process() repeats the
 * step of the current state until a step lacks input, an answer is running or the socket is
 * closing. _in holds bytes taken from the socket but not yet used, which can include the start of
 * a following request. Timeouts, socket errors, disconnects and abort() all end in teardown(),
 * which takes effect once and deletes the object later.
 */
#include "core/http/httpconnection.h"

#include "core/http/httpresponder.h"

#include <QDebug>
#include <QTcpSocket>

#include <cctype>
#include <exception>

namespace zelvo {

namespace {

// Bytes Qt may hold for us while an answer is running; beyond it the kernel
// pushes back on the client.
constexpr qint64 kReadBuffer = 256 * 1024;
constexpr int kMaxHeaderFields = 100;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, const Limits &limits, Dispatch dispatch,
                               QObject *parent)
    : QObject(parent)
    , _socket(socket)
    , _limits(limits)
    , _dispatch(std::move(dispatch))
{
    _socket->setParent(this);
    _socket->setReadBufferSize(kReadBuffer);
    // Answers go out as they are written: with Nagle's algorithm a live
    // stream's small pieces waited for the client's acknowledgement, about
    // 5 ms each on loopback.
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &HttpConnection::teardown);
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::teardown);
    connect(_socket, &QTcpSocket::errorOccurred, this, &HttpConnection::teardown);
    // Passes the socket's progress on to the running answer; a file sender that paused on a full
    // queue resumes on this signal.
    connect(_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
        if (_responder)
            emit _responder->bytesWritten(bytes);
    });
    startIdleTimer();
    // Bytes that came before readyRead was connected may not be signalled again. The call is
    // queued so that the creator can connect to closed() before a request runs.
    if (_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

void HttpConnection::abort()
{
    teardown();
}

void HttpConnection::process()
{
    // A handler that spins an event loop could bring readyRead back in here and use up _in in the
    // middle of a step.
    if (_processing || _closed)
        return;
    _processing = true;
    bool progress = true;
    while (progress && !_closed) {
        switch (_state) {
        case State::Head: progress = readHead(); break;
        case State::Body: progress = readBody(); break;
        // Input waits until responseEnded() sets Head again. A handler that answers at once has
        // done so before dispatchRequest() returns, so the loop goes straight on to a pipelined
        // request.
        case State::Responding: progress = false; break;
        case State::Closing:
            // Read on, so that the client's last bytes do not turn our
            // close into a reset that could swallow the answer.
            _socket->readAll();
            progress = false;
            break;
        }
    }
    _processing = false;
}

// Returns true when the state moved on, false when more bytes are needed or the request was
// refused.
bool HttpConnection::readHead()
{
    // The extra bytes let a head text of exactly maxHead bytes arrive together with its end, which
    // takes up to 3 more (LF CR LF).
    const qint64 room = _limits.maxHead + 4 - _in.size();
    if (room > 0 && _socket->bytesAvailable() > 0)
        _in += _socket->read(room);
    // Blank lines before a request line are allowed (some clients send a
    // CRLF after a body).
    while (_in.startsWith('\n') || _in.startsWith("\r\n"))
        _in.remove(0, _in.startsWith('\n') ? 1 : 2);

    qsizetype textLength = 0;
    const qsizetype used = httpHeadEnd(_in, &textLength);
    if (used < 0 && _in.size() <= _limits.maxHead)
        return false;
    if (used < 0 || textLength > _limits.maxHead) {
        const qsizetype firstLine = _in.indexOf('\n');
        // A first line that is too long by itself points at the request target (414); otherwise
        // the header fields are what fills the head (431).
        fail(firstLine < 0 || firstLine > _limits.maxHead ? 414 : 431);
        return false;
    }

    const QByteArray head = _in.left(textLength);
    _in.remove(0, used);
    const int status = parseHead(head);
    if (status != 0) {
        fail(status);
        return false;
    }
    if (_bodyLength == 0) {
        dispatchRequest();
        return true;
    }
    // A client that sent this expectation may hold its body back until it sees the interim answer.
    // It is left out when the body is already here, and for HTTP/1.0, which has no 1xx answers.
    if (_request.versionMinor >= 1 && _request.headerHasToken("expect", "100-continue")
        && _in.size() < _bodyLength)
        _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    _state = State::Body;
    return true;
}

bool HttpConnection::readBody()
{
    // Asks only for what is missing: with a length of 1000 and 300 bytes read along with the head,
    // 700 are requested and a following request stays in the socket.
    const qint64 need = _bodyLength - _in.size();
    if (need > 0 && _socket->bytesAvailable() > 0)
        _in += _socket->read(need);
    if (_in.size() < _bodyLength)
        return false;
    _request.body = _in.left(_bodyLength);
    _in.remove(0, _bodyLength);
    dispatchRequest();
    return true;
}

// Fills _request and _bodyLength and returns 0, or returns the status to refuse the request with;
// _request is then only partly filled and is not dispatched.
int HttpConnection::parseHead(const QByteArray &head)
{
    _request = HttpRequest();
    _request.peerAddress = _socket->peerAddress();
    _request.peerPort = _socket->peerPort();
    _bodyLength = 0;

    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    const QList<QByteArray> parts = lines.first().split(' ');
    // The parts must be separated by single blanks: a doubled one yields four parts and so 400.
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
        return 400;
    const QByteArray &version = parts[2];
    // "HTTP/2.0" has the right form and gets 505 below, while "HTTP/2" is malformed and gets 400.
    if (version.size() != 8 || !version.startsWith("HTTP/") || version.at(6) != '.'
        || !std::isdigit(static_cast<unsigned char>(version.at(5)))
        || !std::isdigit(static_cast<unsigned char>(version.at(7))))
        return 400;
    if (version.at(5) != '1')
        return 505;
    _request.versionMinor = version.at(7) - '0';
    _request.method = parts[0];

    QByteArray target = parts[1];
    for (char c : target) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and fail the test; they
        // are let through, so raw UTF-8 paths work.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u == 0x7f)
            return 400;
    }
    // The absolute form (sent to proxies) names the same resource.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/') && target != "*")
        return 400;
    const qsizetype hash = target.indexOf('#');
    if (hash >= 0)
        target.truncate(hash);
    _request.target = target;
    // Split before decoding, so an encoded "%3F" stays in the path instead of starting a query.
    const qsizetype question = target.indexOf('?');
    _request.rawPath = question < 0 ? target : target.left(question);
    _request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    _request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(_request.rawPath));
    _request.query = HttpRequest::parseQuery(_request.rawQuery);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.isEmpty() || line.startsWith(' ') || line.startsWith('\t'))
            return 400; // folded lines are obsolete and ambiguous
        const qsizetype colon = line.indexOf(':');
        // A blank between name and colon is refused too, because the name is then no token.
        if (colon <= 0 || !isToken(line.left(colon)))
            return 400;
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (value.contains('\0') || value.contains('\r'))
            return 400;
        if (_request.headers.size() >= kMaxHeaderFields)
            return 431;
        _request.headers.emplaceBack(line.left(colon), value);
    }

    if (_request.hasHeader("transfer-encoding"))
        return 501; // chunked request bodies are not taken
    const QList<QByteArray> lengths = _request.headerValues("content-length");
    if (!lengths.isEmpty()) {
        // Repeated lengths must agree: 5 and 5 give 5, but 5 and 6 leave the end of the body
        // unclear and give 400.
        qint64 length = -1;
        for (const QByteArray &text : lengths) {
            qint64 value = 0;
            if (!parseHttpLength(text, &value) || (length >= 0 && value != length))
                return 400;
            length = value;
        }
        if (length > _limits.maxBody)
            return 413;
        _bodyLength = length;
    }
    _keepAlive = _request.versionMinor >= 1 && !_request.headerHasToken("connection", "close");
    return 0;
}

void HttpConnection::dispatchRequest()
{
    // No idle limit applies while the handler works; the timer starts again when the answer has
    // ended.
    _timer.stop();
    _state = State::Responding;
    auto *responder = new HttpResponder(this, _socket, _request, _keepAlive, _limits.maxPending);
    // Must be set before the handler runs: an answer finished at once comes back through
    // responseEnded(), which ignores a responder that is not the current one.
    _responder = responder;
    try {
        _dispatch(_request, responder);
    } catch (const std::exception &e) {
        qWarning() << "HttpServer: handler failed for" << _request.path << ':' << e.what();
        // Once a head is out, no error status can follow it, so the connection is ended instead.
        // The pointer is still valid after a finished answer, as responseEnded() only defers the
        // deletion.
        if (!responder->isStarted())
            responder->respond(500);
        else
            responder->closeConnection();
    } catch (...) {
        qWarning() << "HttpServer: handler failed for" << _request.path;
        if (!responder->isStarted())
            responder->respond(500);
        else
            responder->closeConnection();
    }
}

void HttpConnection::responseEnded(HttpResponder *responder, bool reusable)
{
    if (responder != _responder)
        return;
    _responder = nullptr;
    // The responder is still inside its own finish() or closeConnection() here, so it must not be
    // deleted directly.
    responder->deleteLater();
    if (_closed)
        return;
    if (!reusable) {
        closeAfterFlush();
        return;
    }
    _state = State::Head;
    startIdleTimer();
    // Queued because this can run inside process(), where a direct call would return at once.
    // Without it, bytes already buffered might wait for a readyRead that does not come.
    QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

void HttpConnection::dropClient()
{
    // The responder calls this from the middle of write(); a direct teardown() would emit
    // clientGone() before that call has returned.
    QMetaObject::invokeMethod(this, &HttpConnection::teardown, Qt::QueuedConnection);
}

// Answers without a responder, for requests that never reached the handler. The connection closes
// because the start of a next request can't be relied on after a refused head.
void HttpConnection::fail(int status)
{
    const QByteArray body = HttpResponder::reasonPhrase(status) + '\n';
    _socket->write("HTTP/1.1 " + QByteArray::number(status) + ' '
                   + HttpResponder::reasonPhrase(status)
                   + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    closeAfterFlush();
}

void HttpConnection::closeAfterFlush()
{
    _state = State::Closing;
    // A client that reads nothing more must not keep the socket forever.
    _timer.start(_limits.idleTimeoutMs);
    _socket->readAll();
    // Queued bytes still go out before the socket closes. With nothing queued, disconnected() can
    // come at once and run teardown() within this call.
    _socket->disconnectFromHost();
}

void HttpConnection::startIdleTimer()
{
    _timer.start(_limits.idleTimeoutMs);
}

void HttpConnection::teardown()
{
    // One ending can raise several signals, such as errorOccurred and then disconnected; only the
    // first has an effect.
    if (_closed)
        return;
    _closed = true;
    _timer.stop();
    _socket->disconnect(this);
    if (_socket->state() != QAbstractSocket::UnconnectedState)
        _socket->abort();
    if (HttpResponder *responder = _responder.data()) {
        // Cleared before detach(), whose clientGone() runs foreign code that must not find this
        // answer still current.
        _responder = nullptr;
        responder->detach();
    }
    emit closed();
    // Deferred, since process() or a socket signal may still be on the call stack.
    deleteLater();
}

} // namespace zelvo
