#pragma once

#include "core/http/httprequest.h"

#include <QObject>

class QTcpSocket;

namespace zelvo {

class HttpConnection;

// The answer to one request. A handler either answers whole with
// respond(), or streams: begin() sends the head, write() sends body pieces
// as they come, finish() ends the body. The responder belongs to its
// connection and is deleted after the answer ended or the client left, so a
// handler that answers later keeps it in a QPointer.
//
// Content-Length, Transfer-Encoding and Connection are managed here; a
// handler's own fields of those names are dropped.
class HttpResponder : public QObject {
    Q_OBJECT
public:
    enum class Framing {
        Auto,           // Content-Length when known, else chunked (HTTP/1.1) or close-delimited
        CloseDelimited, // no length: the body ends when the connection closes
    };

    const HttpRequest &request() const { return _request; }

    void respond(int status, const HttpHeaders &headers = {}, const QByteArray &body = {});

    // Sends the status line and header fields. contentLength -1 means the
    // length is not known yet. False when the answer had already begun or
    // the client is gone.
    bool begin(int status, const HttpHeaders &headers = {}, qint64 contentLength = -1,
               Framing framing = Framing::Auto);
    // Queues one body piece. False when the piece was not (wholly) taken:
    // not begun, finished, client gone, or more than the announced length.
    // A client that lets the queue grow past the server's bound is dropped.
    bool write(const QByteArray &data);
    // Sends at once as much of `data` as the kernel takes and queues at most
    // `queueAtMost` more; returns how many bytes were taken (the caller keeps
    // the rest and goes on at bytesWritten() once bytesToWrite() is 0), -1 as
    // write() fails. A large body then never sits in the socket's queue, whose
    // blocks are allocated and freed per write: fresh pages each time once
    // blocks that size are mapped apart. Chunked, TLS and HEAD answers take
    // the data whole.
    qint64 writeSome(QByteArrayView data, qint64 queueAtMost);
    // Ends the body. A body shorter than its announced length cannot be
    // ended properly, so the connection is closed instead.
    void finish();
    // Sends what is queued, then closes the connection, leaving the answer
    // as it is (possibly without any head at all).
    void closeConnection();

    // Bytes queued on the socket and not yet sent: producers hold back while
    // this is high and go on at bytesWritten().
    qint64 bytesToWrite() const;
    bool isStarted() const { return _started; }
    bool isFinished() const { return _finished; }
    bool isGone() const { return _gone; }

    static QByteArray reasonPhrase(int status);

signals:
    void bytesWritten(qint64 bytes);
    // The client closed the connection (or was dropped) before the answer
    // ended. Nothing written after this arrives anywhere.
    void clientGone();

private:
    friend class HttpConnection;
    enum class Mode { NoBody, Length, Chunked, Close };

    HttpResponder(HttpConnection *connection, QTcpSocket *socket, HttpRequest request,
                  bool keepAlive, qint64 maxPending);
    void detach();
    void ended(bool reusable);
    void send(const QByteArray &bytes);
    qsizetype sendNow(const char *data, qsizetype size);

    HttpConnection *_connection;
    QTcpSocket *_socket;
    HttpRequest _request;
    bool _keepAlive;
    qint64 _maxPending;
    Mode _mode = Mode::NoBody;
    qint64 _remaining = 0;
    bool _discardBody = false; // HEAD: the head says what GET would send
    bool _started = false;
    bool _finished = false;
    bool _gone = false;
    bool _dropped = false; // too slow: the connection is being closed
};

} // namespace zelvo
