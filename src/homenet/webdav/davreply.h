#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <coroutine>

class QNetworkReply;
class QTimer;

namespace zelvo {

// One request in flight, waited on with limits: for the status line and
// headers, and for each piece of the body. Wakes arrive through the event
// loop, never from inside abort(), so the waiting coroutine may drop this
// object as soon as it resumes. Aborts and deletes the reply it still holds.
class DavReply {
public:
    explicit DavReply(QNetworkReply *reply);
    ~DavReply();
    DavReply(const DavReply &) = delete;
    DavReply &operator=(const DavReply &) = delete;

    QNetworkReply *reply() const { return _reply; }
    // Hands the reply to the caller, who deletes it.
    QNetworkReply *release();

    // Until the head has arrived or the request ended; false, and the
    // request aborted, when ms passed first.
    QCoro::Task<bool> waitForHead(int ms);
    // The rest of the body into `body`; false, and the request aborted,
    // when no byte came for idleMs or the whole read took wholeMs (< 0:
    // no limit). With maxBytes >= 0 the read stops, the request aborted,
    // as soon as `body` holds more than maxBytes (true: the caller sees
    // the size).
    QCoro::Task<bool> readBody(QByteArray *body, int idleMs, int wholeMs = -1, qint64 maxBytes = -1);
    // Until the request has ended, the body discarded; false when idleMs
    // passed with nothing received or sent.
    QCoro::Task<bool> waitFinished(int idleMs);

    // The HTTP status, 0 when none arrived.
    int status() const;

private:
    struct Wait {
        DavReply *owner;
        int ms;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        bool await_resume() const noexcept { return owner->_timedOut; }
    };
    Wait wait(int ms) { return Wait{this, ms}; }
    void wake(bool timedOut);

    QPointer<QNetworkReply> _reply;
    QObject *_context;
    QTimer *_timer;
    std::coroutine_handle<> _waiting;
    bool _timedOut = false;
    quint64 _sending = 0; // upload progress reports so far
};

} // namespace zelvo
