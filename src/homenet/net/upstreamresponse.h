#pragma once

#include "core/http/httprequest.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

class QSocketNotifier;
class QTcpSocket;

namespace zelvo {

// One HTTP/1.1 request to a server, on a connection of its own that is
// never reused: the live relay's request to the provider and the file
// relay's to a WebDAV server. Live bodies are endless, so each stream needs
// its own connection (a shared client's per-host cap would queue the
// seventh); the body is read only while the caller listens and is not
// paused (the socket's bounded buffer then holds the server back), without
// another thread or copy on the way; and the response's fields are kept as
// sent, repeated ones included. Redirects are the caller's: openUpstream()
// follows them, a response on its own does not.
class UpstreamResponse : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int connectMs = 15000; // to have the connection (and TLS) up
        int idleMs = 15000;    // without a byte from the server
        // What waits in Qt's socket while paused (nothing with direct reads
        // on a plain connection: the kernel holds it), and the largest piece
        // handed on. A live stream trickles in small pieces either way; a
        // file read at full speed takes one wake of the event loop per
        // buffer, so the file relay asks for more.
        qint64 readBuffer = 256 * 1024;
        // The kernel's receive buffer for the connection, 0 for its own
        // growth. Under a paused reader that growth goes to the system's
        // limit (often 32 MiB) per connection; a few MiB still carry a
        // local network at full speed.
        int socketReceiveBuffer = 0;
        qint64 piece = 64 * 1024;
        // On a plain connection, read straight from the kernel into one
        // buffer kept for the whole response: Qt's socket is unbuffered
        // until the head is in, and the body is read with one recv(2) per
        // wake on a descriptor of our own. Qt's read buffer asks the kernel
        // how much waits, allocates a block for it, reads it, and is copied
        // out of and freed again (for a file read at full speed in pieces
        // large enough to be mapped apart, each fresh block cost a page
        // fault per 4 KiB), and even unbuffered, its socket's layers cost a
        // live stream as much per piece as the read itself. A piece is
        // handed on sharing that buffer, so a listener that keeps it makes
        // the next read allocate again.
        bool directReads = false;
    };
    enum class State { Connecting, Head, Body, Done, Failed };

    // Starts the request at once; await head() for its answer. A body, when
    // given, goes with its length.
    UpstreamResponse(const QByteArray &method, const QUrl &url, const HttpHeaders &headers,
                     const Limits &limits, QObject *parent = nullptr, const QByteArray &body = {});
    ~UpstreamResponse() override;

    // True once the head arrived; false when the request failed first.
    QCoro::Task<bool> head();

    State state() const { return _state; }
    QString errorString() const { return _error; }
    // The request failed on one of its time limits (connecting or idle).
    bool timedOut() const { return _timedOut; }
    int status() const { return _status; }
    const HttpHeaders &headers() const { return _headers; }
    QList<QByteArray> headerValues(QByteArrayView name) const;
    // The announced length of the body, -1 when none was given.
    qint64 contentLength() const { return _contentLength; }
    bool hasLength() const { return _contentLength >= 0 && !_chunked; }

    // Body chunks come through chunk() from listen() on, while not paused;
    // ended() follows the last (error: the body broke off).
    void listen();
    void pause();
    void resume();
    bool isPaused() const { return _paused; }
    bool isListening() const { return _listening; }
    // Closes the connection at once; nothing more is emitted.
    void abort();

    // The whole body, read after head() said yes. More than maxBytes fails
    // it at once (one byte over is kept, to tell it from exactly the limit),
    // as does the deadline; the socket's bounded buffer holds a fast server
    // back meanwhile, so memory stays at the limit.
    struct Whole {
        QByteArray body;
        bool complete = false; // the body ended as framed
        bool tooLarge = false;
        bool timedOut = false; // the deadline or the idle limit ended it
    };
    QCoro::Task<Whole> readWhole(qint64 maxBytes, QDeadlineTimer deadline);

signals:
    void headReady();
    void chunk(const QByteArray &bytes);
    void ended(bool error);

private:
    void onConnected();
    void onReadable();
    void onDisconnected();
    void fail(const QString &why);
    bool parseHead();
    void deliver();
    QByteArray takeIn(qint64 n);
    void readMore();
    qsizetype readSocket(char *into, qsizetype room);
    void takeOver();
    void watch();
    void closeSocket();
    void finishBody(bool error);
    void armIdle();

    QByteArray _method;
    QUrl _url;
    HttpHeaders _requestHeaders;
    QByteArray _requestBody;
    Limits _limits;
    QTcpSocket *_socket = nullptr;
    // The body's own descriptor and its wake, once Qt's socket let go of a
    // plain connection (see directReads); -1 and none until then.
    int _fd = -1;
    QSocketNotifier *_notifier = nullptr;
    QTimer _timer;
    QElapsedTimer _quiet; // since the last byte while the body is wanted
    State _state = State::Connecting;
    QString _error;
    int _status = 0;
    HttpHeaders _headers;
    qint64 _contentLength = -1;
    bool _chunked = false;
    bool _noBody = false;
    qint64 _remaining = -1;  // body bytes still due (length framing)
    qint64 _chunkLeft = 0;   // of the current chunk (chunked framing)
    bool _chunkTrailer = false;
    QByteArray _in;          // bytes read; those from _inAt on are not handed on yet
    qsizetype _inAt = 0;
    bool _listening = false;
    bool _paused = false;
    bool _eof = false;
    bool _direct = false;  // plain connection read straight from the kernel
    bool _readable = true; // the kernel may hold bytes: a wake came since a read came short
    bool _timedOut = false;
};

// Responses are deleted later: the last owner may let go inside one of
// its signals. The connection closes at once.
struct UpstreamDeleter {
    void operator()(UpstreamResponse *response) const;
};
using UpstreamPtr = std::unique_ptr<UpstreamResponse, UpstreamDeleter>;

// Field names compare without regard to case.
inline bool sameFieldName(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Opens method on url with the given fields and follows redirects itself
// (at most five; the sixth reaches the caller as it is). Only http and https
// are followed; on a hop to another scheme, host or port the credentials and
// cookies are not sent on. None when the request failed.
QCoro::Task<UpstreamPtr> openUpstream(QByteArray method, QUrl url, HttpHeaders headers,
                                      UpstreamResponse::Limits limits);

} // namespace zelvo
