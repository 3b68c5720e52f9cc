/*
 * Turns the raw bytes of one HTTP/1.x response into status, fields and body, wherever the pieces
 * are cut. feed() appends to _in and runs step functions, chosen by state and framing, until one
 * needs more input or the response is Done or Failed; _at marks how far _in has been read.
 * readHead() settles the framing, then the matching reader moves bytes into _body through
 * takeBody(), which enforces the body bound. A body without a length is completed by close(), so
 * the caller has to report the end of the connection.
 */
#include "core/http/httpresponsereader.h"

#include <cctype>

namespace zelvo {

namespace {

// Applies to size lines with their extensions, to chunk ends and to trailer lines. It also limits
// what is buffered while a line has no end yet.
constexpr qsizetype kMaxChunkLine = 1024;
constexpr int kMaxFields = 100;

} // namespace

HttpResponseReader::State HttpResponseReader::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return _state;
    _started = true;
    if (_state == State::Failed)
        return _state;
    if (_state == State::Done) {
        fail(QStringLiteral("bytes after the response"));
        return _state;
    }
    _in.append(bytes);
    bool progress = true;
    // A step returns true when the next one may run at once, so a head and its body arriving in
    // one piece are both read in this call.
    while (progress && _state != State::Done && _state != State::Failed) {
        if (_state == State::Head) {
            progress = readHead();
            continue;
        }
        switch (_framing) {
        case Framing::none:
            _state = State::Done;
            break;
        case Framing::length:
            progress = readLength();
            break;
        case Framing::chunked:
            progress = readChunked();
            break;
        case Framing::close:
            progress = readClose();
            break;
        }
    }
    if (_state == State::Done && _at < _in.size())
        fail(QStringLiteral("bytes after the response"));
    // What was read goes; a long body is not copied again for every piece.
    if (_at > 0 && (_at == _in.size() || _at > 64 * 1024)) {
        _in.remove(0, _at);
        _at = 0;
    }
    return _state;
}

// A response already Done stays Done, and an earlier failure keeps its error. Under length or
// chunked framing the close cannot complete a body that is still short.
HttpResponseReader::State HttpResponseReader::close()
{
    if (_state == State::Body && _framing == Framing::close)
        _state = State::Done;
    else if (_state == State::Head || _state == State::Body)
        fail(_started ? QStringLiteral("the connection closed inside the response")
                      : QStringLiteral("the connection closed before the response"));
    _keepAlive = false;
    return _state;
}

void HttpResponseReader::fail(const QString &why)
{
    _state = State::Failed;
    _error = why;
    _keepAlive = false;
}

bool HttpResponseReader::readHead()
{
    const QByteArray rest = _at == 0 ? _in : _in.mid(_at);
    qsizetype textLength = 0;
    const qsizetype used = httpHeadEnd(rest, &textLength);
    if (used < 0) {
        // An unfinished head is measured too, or one that never ends would grow the buffer without
        // bound.
        if (rest.size() > _limits.maxHead)
            fail(QStringLiteral("response head too large"));
        return false;
    }
    if (used > _limits.maxHead + 2) {
        fail(QStringLiteral("response head too large"));
        return false;
    }
    _at += used;
    QList<QByteArray> lines = rest.left(textLength).split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // "HTTP/1.1 200 OK"; the reason phrase may be missing or hold blanks.
    const QByteArray &statusLine = lines.first();
    // "HTTP/1.1 200" is 12 characters: minor version at 7, blank at 8, code at 9 to 11. The size
    // is tested first so that at(8) stays inside the line.
    const bool shaped = statusLine.size() >= 12 && statusLine.startsWith("HTTP/1.") && statusLine.at(8) == ' '
        && (statusLine.size() == 12 || statusLine.at(12) == ' ');
    bool ok = false;
    const int status = shaped ? statusLine.mid(9, 3).toInt(&ok) : 0;
    if (!ok || status < 100 || status > 599) {
        fail(QStringLiteral("malformed status line"));
        return false;
    }
    const bool oneOne = statusLine.at(7) == '1';
    HttpHeaders headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // A line starting with a blank or tab would continue the field before it; such folded
        // lines are refused, not joined. A colon at 0 means an empty name.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t') || headers.size() >= kMaxFields) {
            fail(QStringLiteral("malformed response field"));
            return false;
        }
        headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // Nothing has been stored yet and the state is still Head, so after a 100 the loop reads the
    // next head from _at on.
    if (status < 200) {
        if (status == 101) {
            fail(QStringLiteral("unexpected protocol switch"));
            return false;
        }
        return true; // an interim answer: the real one follows
    }
    _status = status;
    _headers = std::move(headers);
    _keepAlive = oneOne && !httpHeaderHasToken(_headers, "connection", "close");
    _state = State::Body;
    // Must come before the length is looked at: a HEAD answer with Content-Length: 500 would
    // otherwise wait for 500 bytes that never come.
    if (_headRequest || status == 204 || status == 304) {
        _framing = Framing::none;
        return true;
    }
    // Transfer-Encoding wins over Content-Length; when both are present the length is not parsed.
    const QList<QByteArray> codings = httpHeaderValues(_headers, "transfer-encoding");
    if (!codings.isEmpty()) {
        // Only chunked is understood, and it must come last.
        if (!codings.last().trimmed().toLower().endsWith("chunked")) {
            fail(QStringLiteral("unsupported transfer coding"));
            return false;
        }
        _framing = Framing::chunked;
        _chunk = Chunk::size;
        return true;
    }
    const QList<QByteArray> lengths = httpHeaderValues(_headers, "content-length");
    if (lengths.isEmpty()) {
        _framing = Framing::close;
        _keepAlive = false;
        return true;
    }
    qint64 length = -1;
    // Repeated lengths must agree: 5 and 5 give 5, while 5 and 6 fail. The -1 start exempts the
    // first value from the comparison.
    for (const QByteArray &text : lengths) {
        qint64 value = 0;
        if (!parseHttpLength(text, &value) || (length >= 0 && value != length)) {
            fail(QStringLiteral("malformed content length"));
            return false;
        }
        length = value;
    }
    // Tested before reserve(), so that an announced size alone cannot cause a huge allocation.
    if (length > _limits.maxBody) {
        fail(QStringLiteral("response body too large"));
        return false;
    }
    _framing = Framing::length;
    _left = length;
    _body.reserve(length);
    return true;
}

bool HttpResponseReader::takeBody(qsizetype n)
{
    if (_body.size() + n > _limits.maxBody) {
        fail(QStringLiteral("response body too large"));
        return false;
    }
    _body.append(_in.constData() + _at, n);
    _at += n;
    return true;
}

// Returns false even on success: either the body is whole or the buffer is used up. A length of 0
// passes through once with n = 0 and becomes Done.
bool HttpResponseReader::readLength()
{
    const qsizetype n = qsizetype(qMin<qint64>(_left, _in.size() - _at));
    if (!takeBody(n))
        return false;
    _left -= n;
    if (_left == 0)
        _state = State::Done;
    return false;
}

bool HttpResponseReader::readClose()
{
    takeBody(_in.size() - _at);
    return false;
}

// Each call handles one line or one run of data. A chunk of 5 goes from size to data with _left =
// 5, to dataEnd once "hello" is taken, and back to size after the blank line; a chunk of 0 leads
// to trailer instead. If only "he" has come, _left drops to 3 and the state stays at data.
bool HttpResponseReader::readChunked()
{
    if (_chunk == Chunk::data) {
        const qsizetype n = qsizetype(qMin<qint64>(_left, _in.size() - _at));
        if (n == 0 || !takeBody(n))
            return false;
        _left -= n;
        if (_left == 0)
            _chunk = Chunk::dataEnd;
        return true;
    }
    const qsizetype nl = _in.indexOf('\n', _at);
    if (nl < 0) {
        if (_in.size() - _at > kMaxChunkLine)
            fail(QStringLiteral("malformed chunk"));
        return false;
    }
    QByteArray line = _in.mid(_at, nl - _at);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > kMaxChunkLine) {
        fail(QStringLiteral("malformed chunk"));
        return false;
    }
    _at = nl + 1;
    switch (_chunk) {
    case Chunk::size: {
        const qsizetype semicolon = line.indexOf(';');
        const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
        // At most 15 hex digits stay below 2^60, so the parse cannot overflow. The digit test also
        // refuses a sign or a 0x prefix, which toLongLong() would accept.
        bool ok = digits.size() <= 15 && !digits.isEmpty();
        for (char c : digits)
            ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
        if (!ok) {
            fail(QStringLiteral("malformed chunk"));
            return false;
        }
        if (_body.size() + size > _limits.maxBody) {
            fail(QStringLiteral("response body too large"));
            return false;
        }
        _left = size;
        _chunk = size == 0 ? Chunk::trailer : Chunk::data;
        return true;
    }
    case Chunk::dataEnd:
        if (!line.isEmpty()) {
            fail(QStringLiteral("malformed chunk"));
            return false;
        }
        _chunk = Chunk::size;
        return true;
    case Chunk::trailer:
        // Trailer fields are read past; the blank line ends the body.
        if (line.isEmpty())
            _state = State::Done;
        return true;
    case Chunk::data:
        break;
    }
    return false;
}

} // namespace zelvo
