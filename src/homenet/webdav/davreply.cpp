/*
 * Turns the signals of a QNetworkReply into waits for a coroutine. A wait parks one coroutine
 * handle and starts the timer; a queued reply signal or the time-out then resumes it through
 * wake(). A wake only means "look again", so the waiting methods loop and re-read the reply's
 * state after it. They return false only after aborting on a time limit; true can also mean a
 * failed or vanished reply, so the status or error still has to be checked.
 */
#include "homenet/webdav/davreply.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace zelvo {

DavReply::DavReply(QNetworkReply *reply)
    : _reply(reply)
    , _context(new QObject)
    , _timer(new QTimer(_context))
{
    _timer->setSingleShot(true);
    // A coarse timer may fire early: a wait cut short by a whole-read limit
    // would then look like an idle connection.
    _timer->setTimerType(Qt::PreciseTimer);
    const auto wakeUp = [this] { wake(false); };
    // Queued, so the coroutine resumes from the event loop and not inside the reply's own signal,
    // where it could go on to destroy the reply.
    QObject::connect(reply, &QIODevice::readyRead, _context, wakeUp, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::finished, _context, wakeUp, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, _context, wakeUp, Qt::QueuedConnection);
    QObject::connect(reply, &QObject::destroyed, _context, wakeUp, Qt::QueuedConnection);
    // A body being sent counts as activity too; counted only, since a wake
    // for every chunk would slow the upload down.
    QObject::connect(reply, &QNetworkReply::uploadProgress, _context, [this] { ++_sending; });
    QObject::connect(_timer, &QTimer::timeout, _context, [this] { wake(true); });
}

DavReply::~DavReply()
{
    if (_reply)
        _reply->disconnect(_context);
    _timer->stop();
    _timer->disconnect(_context);
    // A wake still queued would use this object after its end, so it is dropped. The context goes
    // later, since this destructor can run inside the timer's own signal, through wake().
    QCoreApplication::removePostedEvents(_context);
    _context->deleteLater();
    if (_reply) {
        if (_reply->isRunning())
            _reply->abort();
        _reply->deleteLater();
    }
}

QNetworkReply *DavReply::release()
{
    QNetworkReply *reply = _reply;
    if (reply)
        reply->disconnect(_context);
    // With the pointer cleared the destructor neither aborts nor deletes the reply: that is now up
    // to the caller.
    _reply.clear();
    return reply;
}

void DavReply::Wait::await_suspend(std::coroutine_handle<> handle)
{
    owner->_waiting = handle;
    owner->_timedOut = false;
    owner->_timer->start(std::max(ms, 0));
}

void DavReply::wake(bool timedOut)
{
    if (!_waiting)
        return;
    _timer->stop();
    _timedOut = timedOut;
    // The handle is cleared first, as the coroutine may wait again or destroy this object; no
    // member may be touched afterwards.
    std::exchange(_waiting, {}).resume();
}

int DavReply::status() const
{
    return _reply ? _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QCoro::Task<bool> DavReply::waitForHead(int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        if (!_reply || _reply->isFinished())
            co_return true;
        // A redirect that is being followed is not the answer yet.
        const QVariant policy = _reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute);
        const bool follows = policy.isValid()
            ? policy.toInt() != QNetworkRequest::ManualRedirectPolicy
            : (_reply->manager() && _reply->manager()->redirectPolicy() != QNetworkRequest::ManualRedirectPolicy);
        const bool redirecting = follows && _reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
        if (status() > 0 && !redirecting)
            co_return true;
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0) {
            _reply->abort();
            co_return false;
        }
        co_await wait(int(remaining));
    }
}

QCoro::Task<bool> DavReply::readBody(QByteArray *body, int idleMs, int wholeMs, qint64 maxBytes)
{
    const QDeadlineTimer whole(wholeMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(wholeMs));
    // Without a cap the pieces are joined once at the end: a body of
    // megabytes grown piece by piece is copied over and over.
    QByteArrayList pieces;
    const auto join = [&] {
        if (!pieces.isEmpty())
            *body += pieces.size() == 1 ? pieces.first() : pieces.join();
    };
    for (;;) {
        if (!_reply) {
            join();
            co_return true;
        }
        if (_reply->isOpen() && _reply->bytesAvailable() > 0) {
            if (maxBytes < 0) {
                pieces.append(_reply->readAll());
            } else {
                *body += _reply->read(maxBytes + 1 - body->size());
                // One byte past the cap is requested to tell full from too long: with maxBytes 10
                // and 8 bytes held, up to 3 are read, and a size of 11 shows the caller the
                // excess.
                if (body->size() > maxBytes) {
                    _reply->abort();
                    co_return true;
                }
            }
        }
        if (_reply->isFinished()) {
            join();
            co_return true;
        }
        if (whole.hasExpired()) {
            _reply->abort();
            join();
            co_return false;
        }
        const int ms = int(std::min<qint64>(idleMs, whole.isForever() ? idleMs : whole.remainingTime()));
        const bool timedOut = co_await wait(ms);
        // Bytes may have arrived just as the timer fired; the loop then goes round to read them.
        if (timedOut && _reply && !_reply->isFinished() && _reply->bytesAvailable() == 0) {
            _reply->abort();
            join();
            co_return false;
        }
    }
}

QCoro::Task<bool> DavReply::waitFinished(int idleMs)
{
    for (;;) {
        if (!_reply || _reply->isFinished())
            co_return true;
        if (_reply->isOpen())
            _reply->readAll();
        const quint64 sending = _sending;
        const bool timedOut = co_await wait(idleMs);
        // Chunks sent move the counter without a wake, so the wait starts over: with 15000 ms and
        // the last chunk 1 s into a wait, the abort comes at 30 s.
        if (timedOut && _reply && !_reply->isFinished() && _sending == sending) {
            _reply->abort();
            co_return false;
        }
    }
}

} // namespace zelvo
