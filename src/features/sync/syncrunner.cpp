#include "features/sync/syncrunner.h"

#include "core/log.h"
#include "data/makerapi.h"
#include "data/userstore/userstore.h"
#include "core/waker.h"
#include "state/deviceidentity.h"

#include <QDateTime>
#include <exception>

namespace zelvo {

SyncRunner::SyncRunner(MakerApi *api, DeviceIdentity *identity, Clock clock, const char *logTag)
    : _apiIn(api)
    , _identityIn(identity)
    , _clock(std::move(clock))
    , _logTag(logTag)
{
}

MakerApi &SyncRunner::_api() const
{
    return _apiIn ? *_apiIn : MakerApi::instance();
}

DeviceIdentity &SyncRunner::_identity() const
{
    return _identityIn ? *_identityIn : DeviceIdentity::instance();
}

qint64 SyncRunner::_nowMs() const
{
    return _clock ? _clock() : QDateTime::currentMSecsSinceEpoch();
}

void SyncRunner::_measureClock(const QJsonObject &answer, qint64 t0) const
{
    const QJsonValue serverTime = answer.value(QStringLiteral("server_time"));
    if (!serverTime.isDouble())
        return;
    const qint64 t1 = _nowMs();
    UserStore::serverClockOffset = qint64(serverTime.toDouble()) - (t0 + (t1 - t0) / 2);
    UserStore::serverClockKnown = true;
}

QCoro::Task<void> SyncRunner::_quiet()
{
    try {
        QCoro::Task<void> run = _trigger();
        co_await run;
    } catch (const std::exception &e) {
        zlog(_logTag, QStringLiteral("sync failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> SyncRunner::_run()
{
    QPointer<SyncRunner> self(this);
    if (_running) {
        _again = true;
        // Not QCoro's signal wait, which queues a resumption per emission
        // and may resume a waiter that already went on.
        Waker waker;
        waker.listen(this, &SyncRunner::runEnded);
        waker.listen(this, &QObject::destroyed);
        co_await waker.wait(std::chrono::seconds(60));
        co_return;
    }
    _running = true;
    std::exception_ptr failure;
    try {
        do {
            _again = false;
            QCoro::Task<void> once = _once();
            co_await once;
        } while (self && _again);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _running = false;
    Q_EMIT runEnded();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zelvo
