#pragma once

#include "core/http/httprequest.h"

#include <QByteArray>
#include <QString>

namespace zelvo {

// Reads one HTTP/1.x response from the bytes a server sends, in whatever
// pieces they come: the status, the fields as sent, and the body framed by
// Content-Length, chunked coding or the end of the connection. No socket in
// it, so a table test reaches every framing. The head and the body are
// bounded; interim 1xx answers are skipped.
class HttpResponseReader {
public:
    struct Limits {
        qint64 maxHead = 64 * 1024;
        qint64 maxBody = 32 * 1024 * 1024;
    };
    enum class State { Head, Body, Done, Failed };

    explicit HttpResponseReader(bool headRequest = false) : _headRequest(headRequest) {}
    HttpResponseReader(bool headRequest, const Limits &limits) : _headRequest(headRequest), _limits(limits) {}

    // Takes the next bytes. Bytes past the end of the response make it
    // Failed: nothing was asked for them.
    State feed(QByteArrayView bytes);
    // The server closed the connection: Done when the body ran to the end
    // of the connection, Failed when anything was still due.
    State close();

    State state() const { return _state; }
    QString errorString() const { return _error; }
    int status() const { return _status; }
    const HttpHeaders &headers() const { return _headers; }
    const QByteArray &body() const { return _body; }
    // Whether the connection may carry the next request.
    bool keepAlive() const { return _keepAlive; }
    // Whether any byte arrived.
    bool started() const { return _started; }

private:
    enum class Framing { none, length, chunked, close };
    enum class Chunk { size, data, dataEnd, trailer };

    bool readHead();
    bool readLength();
    bool readChunked();
    bool readClose();
    void fail(const QString &why);
    bool takeBody(qsizetype n);

    bool _headRequest;
    Limits _limits;
    State _state = State::Head;
    QString _error;
    bool _started = false;
    QByteArray _in; // bytes not read yet, from _at on
    qsizetype _at = 0;
    int _status = 0;
    HttpHeaders _headers;
    QByteArray _body;
    bool _keepAlive = false;
    Framing _framing = Framing::none;
    qint64 _left = 0; // body bytes still due (length) or of this chunk
    Chunk _chunk = Chunk::size;
};

} // namespace zelvo
