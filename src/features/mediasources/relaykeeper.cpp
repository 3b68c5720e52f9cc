/*
 * Passes one idle connection from reader to reader: take() waits for the _returned signal while a
 * turn is open, and a timer drops what nobody takes.
 */
#include "features/mediasources/relaykeeper.h"

#include "core/waker.h"

#include <QDeadlineTimer>

namespace zelvo {

RelayKeeper::RelayKeeper()
{
    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { _idle.reset(); });
}

QCoro::Task<std::unique_ptr<RelayKeeper::Held>> RelayKeeper::take()
{
    const QDeadlineTimer deadline(handBackMs);
    // With no turn open nothing is due back, so the reader gets null at once.
    while (!_idle && _turns > 0 && !deadline.hasExpired()) {
        Waker waker;
        waker.listen(this, &RelayKeeper::_returned);
        co_await waker.wait(std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
    }
    ++_turns;
    _timer.stop();
    std::unique_ptr<Held> held = std::move(_idle);
    co_return held;
}

void RelayKeeper::giveBack(std::unique_ptr<Held> held)
{
    _turns = qMax(0, _turns - 1);
    keep(std::move(held));
}

void RelayKeeper::keep(std::unique_ptr<Held> held)
{
    if (held) {
        _idle = std::move(held);
        _timer.start(keepMs);
    }
    // Sent for null too, so that a waiting take() rechecks _turns early.
    Q_EMIT _returned();
}

} // namespace zelvo
