#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <optional>

class QNetworkReply;
class QObject;
class QTimer;

namespace zelvo {

// One GET of an M3U account whose response head has arrived: the status,
// the head's fields and the body, pulled piece by piece with a limit on
// the wait for each piece and, when given, on the whole exchange. Wakes
// from the reply's signals arrive through the event loop, never from
// inside abort(), so a waiting coroutine may drop this object as soon as
// it resumes.
class M3uSourceReply {
public:
    explicit M3uSourceReply(QNetworkReply *reply, QDeadlineTimer whole = QDeadlineTimer(QDeadlineTimer::Forever));
    ~M3uSourceReply(); // aborts a body that has not ended
    M3uSourceReply(const M3uSourceReply &) = delete;
    M3uSourceReply &operator=(const M3uSourceReply &) = delete;

    int status() const { return _status; }
    QByteArray header(const QByteArray &name) const;

    // Waits for the response head. Throws NetworkError, timed out when a
    // limit passed: connectMs from the start of connecting and openMs from
    // now until the request is sent, headMs after that, or the whole
    // exchange's.
    QCoro::Task<void> waitForHead(int connectMs, int openMs, int headMs);
    // The next piece of the body, or none at its end. Throws NetworkError,
    // timed out when no piece came within chunkMs or the whole exchange's
    // time is up.
    QCoro::Task<std::optional<QByteArray>> next(int chunkMs);
    // Reads the body to its end, errors and time-outs ignored.
    QCoro::Task<void> drain(int chunkMs);
    // Stops the transfer without an error of its own.
    void cancel();

    // Hands the reply over to read and discard its body until it ends.
    static void drainInBackground(std::unique_ptr<M3uSourceReply> reply);

private:
    struct Wait {
        M3uSourceReply *owner;
        int ms;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        bool await_resume() const noexcept { return owner->_timedOut; }
    };
    // Suspends until a signal of the reply or ms pass; true when the time
    // passed.
    Wait wait(int ms) { return Wait{this, ms}; }
    void wake(bool timedOut);
    bool ended() const;
    [[noreturn]] void throwFailure(const char *what) const;

    QPointer<QNetworkReply> _reply;
    QObject *_context; // deleted later, so a slot may drop this object
    QTimer *_timer;
    std::coroutine_handle<> _waiting;
    bool _timedOut = false;
    bool _sent = false;
    QElapsedTimer _connecting; // valid once the socket began to connect
    QDeadlineTimer _whole;
    bool _cancelled = false;
    int _status = 0;
};

} // namespace zelvo
