/*
 * Turns a network reply's signals into a coroutine interface: first the response head is awaited,
 * then the body is read piece by piece, drained or cancelled. Waiting stores one coroutine handle
 * and starts a timer; a signal or the timer resumes it, and the loop then looks at the reply's
 * state afresh instead of relying on which event came. Because there is a single handle, only one
 * wait may be pending at a time. One deadline for the whole exchange runs across head and body,
 * beside the shorter limits of each step.
 */
#include "data/sources/m3usourcereply.h"

#include "core/errors.h"
#include "core/redact.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QTimer>

namespace zelvo {

namespace {

// Large bodies are handed on in bounded pieces.
constexpr qint64 kPieceBytes = 256 * 1024;

constexpr const char *kTookTooLong = "The server took too long to send its answer";

NetworkError timedOut(const char *what)
{
    return NetworkError(QNetworkReply::TimeoutError, QString::fromLatin1(what), true);
}

} // namespace

M3uSourceReply::M3uSourceReply(QNetworkReply *reply, QDeadlineTimer whole)
    : _reply(reply)
    , _context(new QObject)
    , _timer(new QTimer(_context))
    , _whole(whole)
{
    _timer->setSingleShot(true);
    // The reply's signals are queued, so the coroutine is never resumed from inside the reply's
    // own emission, where it might abort or destroy the reply.
    const auto wakeUp = [this] { wake(false); };
    QObject::connect(reply, &QIODevice::readyRead, _context, wakeUp, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::finished, _context, wakeUp, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, _context, wakeUp, Qt::QueuedConnection);
    QObject::connect(reply, &QObject::destroyed, _context, wakeUp, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::requestSent, _context, [this] {
        _sent = true;
        wake(false);
    }, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, _context, [this] {
        _connecting.start();
        wake(false);
    }, Qt::QueuedConnection);
    QObject::connect(_timer, &QTimer::timeout, _context, [this] { wake(true); });
}

M3uSourceReply::~M3uSourceReply()
{
    // The context goes first: no wake reaches this object any more, not
    // even one already queued.
    if (_reply)
        _reply->disconnect(_context);
    _timer->stop();
    _timer->disconnect(_context);
    // Has to come before deleteLater(), whose request is itself a posted event and would be
    // removed too. Deletion is deferred because this destructor can run inside a slot of the
    // context, when a resumed coroutine drops the object.
    QCoreApplication::removePostedEvents(_context);
    _context->deleteLater();
    if (_reply) {
        if (_reply->isRunning())
            _reply->abort();
        _reply->deleteLater();
    }
}

void M3uSourceReply::Wait::await_suspend(std::coroutine_handle<> handle)
{
    owner->_waiting = handle;
    owner->_timedOut = false;
    owner->_timer->start(std::max(ms, 0));
}

// A wake with nobody waiting is dropped without loss, since the loops check the reply before they
// suspend.
void M3uSourceReply::wake(bool timedOut)
{
    if (!_waiting)
        return;
    _timer->stop();
    _timedOut = timedOut;
    // The handle is cleared before resuming, because the coroutine may wait again at once or
    // destroy this object; no member may be touched after this call.
    std::exchange(_waiting, {}).resume();
}

QByteArray M3uSourceReply::header(const QByteArray &name) const
{
    return _reply ? _reply->rawHeader(name) : QByteArray();
}

bool M3uSourceReply::ended() const
{
    return !_reply || _reply->isFinished();
}

void M3uSourceReply::throwFailure(const char *what) const
{
    if (!_reply)
        throw NetworkError(QNetworkReply::OperationCanceledError,
                           QStringLiteral("%1: the client was closed").arg(QLatin1String(what)));
    // The error text can contain the request's address, and with it the account's credentials, so
    // addresses are redacted.
    throw NetworkError(_reply->error(), redactUrls(_reply->errorString()));
}

// Until the request is sent, openMs applies, and connectMs too once connecting has begun. With
// openMs 20,000, connectMs 12,000 and connecting begun at 3,000, a check at 5,000 waits at most
// min(15,000, 10,000) = 10,000 ms. After sending, only headMs and the whole deadline count.
QCoro::Task<void> M3uSourceReply::waitForHead(int connectMs, int openMs, int headMs)
{
    const QDeadlineTimer open(openMs);
    std::optional<QDeadlineTimer> head;
    for (;;) {
        if (!_reply)
            throwFailure("HTTP request failed");
        const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A redirect still being followed is not the answer yet; one on which the reply has
        // finished is, and its status is returned.
        const bool redirecting = _reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()
            && !_reply->isFinished();
        if (status.isValid() && !redirecting) {
            _status = status.toInt();
            co_return;
        }
        // Tested after the status, so an HTTP error such as 404 returns normally with its status
        // and only a failure without one throws.
        if (_reply->isFinished())
            throwFailure("HTTP request failed");
        if (_sent && !head)
            head = QDeadlineTimer(headMs);
        qint64 remaining = head ? head->remainingTime() : open.remainingTime();
        if (!head && _connecting.isValid())
            remaining = std::min(remaining, qint64(connectMs) - _connecting.elapsed());
        if (_whole.hasExpired()) {
            _reply->abort();
            throw timedOut(kTookTooLong);
        }
        if (!_whole.isForever())
            remaining = std::min(remaining, _whole.remainingTime());
        if (remaining <= 0) {
            _reply->abort();
            if (head)
                throw timedOut("No answer from the server in time");
            throw timedOut(_connecting.isValid() && _connecting.elapsed() >= connectMs ? "Connection timed out"
                                                                                        : "The request timed out");
        }
        co_await wait(int(remaining));
    }
}

// Returns up to 256 KiB per call, so 600 KiB already buffered comes as 256, 256 and 88. No value
// means the end or a cancel. Buffered data is handed out before an error is reported, and chunkMs
// starts anew with each call.
QCoro::Task<std::optional<QByteArray>> M3uSourceReply::next(int chunkMs)
{
    const QDeadlineTimer deadline(chunkMs);
    for (;;) {
        if (_cancelled)
            co_return std::nullopt;
        // Past the whole exchange's time only what had fully arrived counts.
        if (_whole.hasExpired() && !ended()) {
            _reply->abort();
            throw timedOut(kTookTooLong);
        }
        if (_reply && _reply->isOpen() && _reply->bytesAvailable() > 0)
            co_return _reply->read(kPieceBytes);
        if (ended()) {
            if (!_reply || _reply->error() != QNetworkReply::NoError)
                throwFailure("Reading the answer failed");
            co_return std::nullopt;
        }
        qint64 remaining = deadline.remainingTime();
        if (remaining <= 0) {
            _reply->abort();
            throw timedOut("The server stopped sending");
        }
        // At least 1 ms, so a whole deadline running out just now is reported by the check at the
        // top of the loop.
        if (!_whole.isForever())
            remaining = std::max<qint64>(1, std::min(remaining, _whole.remainingTime()));
        co_await wait(int(remaining));
    }
}

QCoro::Task<void> M3uSourceReply::drain(int chunkMs)
{
    try {
        // Awaited into a local: this compiler miscompiles an await inside
        // a condition.
        for (;;) {
            const std::optional<QByteArray> piece = co_await next(chunkMs);
            if (!piece)
                break;
        }
    } catch (...) {
        // The body of an answer that already failed says nothing more.
    }
}

void M3uSourceReply::cancel()
{
    // Set before the abort, so a reader woken by it sees a plain end instead of the abort's error.
    _cancelled = true;
    if (_reply && _reply->isRunning())
        _reply->abort();
}

void M3uSourceReply::drainInBackground(std::unique_ptr<M3uSourceReply> owned)
{
    QNetworkReply *reply = owned->_reply;
    if (!reply)
        return;
    reply->disconnect(owned->_context);
    // With the pointer cleared, the wrapper's destructor neither aborts nor deletes the reply.
    owned->_reply.clear(); // the reply now looks after itself
    owned.reset();
    // A finished reply won't emit finished again, so it is deleted here.
    if (reply->isFinished()) {
        reply->deleteLater();
        return;
    }
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply] { reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Data that arrived earlier may have filled the read buffer, and then no further readyRead
    // would come; this first read makes room.
    reply->readAll();
}

} // namespace zelvo
