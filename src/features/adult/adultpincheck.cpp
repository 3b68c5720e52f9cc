/*
 * Drives one PIN dialog from the typed text to the lock's answer. submit() refuses input while a
 * check runs or the lock is waiting, tests the form, then starts the coroutine _check(), which
 * reports through passed() or refused(). A failed check calls _follow(), which starts the
 * one-second timer if the lock now demands a wait. The wait itself is kept in the lock, so
 * waiting() and errorLine() ask it on each read.
 */
#include "features/adult/adultpincheck.h"

#include "features/adult/adultpintexts.h"
#include "core/log.h"
#include "features/adult/adultlock.h"

#include <exception>

namespace zelvo {

AdultPinCheck::AdultPinCheck(QObject *parent)
    : AdultPinCheck(&AdultLock::instance(), parent)
{
}

AdultPinCheck::AdultPinCheck(AdultLock *lock, QObject *parent)
    : QObject(parent)
    , _lock(lock)
{
    _refresh.setInterval(1000);
    connect(&_refresh, &QTimer::timeout, this, &AdultPinCheck::_tick);
    // A dialog opened during a wait shows the countdown at once.
    _follow();
}

void AdultPinCheck::setUnlock(bool unlock)
{
    if (unlock == _unlock)
        return;
    _unlock = unlock;
    Q_EMIT unlockChanged();
}

void AdultPinCheck::setAsGate(bool asGate)
{
    if (asGate == _asGate)
        return;
    _asGate = asGate;
    Q_EMIT asGateChanged();
}

bool AdultPinCheck::waiting() const
{
    return _lock && _lock->waitLeft().has_value();
}

QString AdultPinCheck::errorLine() const
{
    // The countdown hides _error without clearing it, so an older error can show again when the
    // wait ends.
    if (_lock) {
        if (const std::optional<qint64> left = _lock->waitLeft())
            return adultPinWaitText(*left);
    }
    return _error;
}

void AdultPinCheck::submit(const QString &text)
{
    if (_busy || waiting() || !_lock)
        return;
    if (!AdultLock::validPin(text)) {
        _error = adultPinText(AdultPinText::badForm);
        Q_EMIT stateChanged();
        return;
    }
    _busy = true;
    Q_EMIT stateChanged();
    _check(text);
}

QCoro::Task<void> AdultPinCheck::_check(QString pin)
{
    // The dialog or the lock can be destroyed while the coroutine is suspended, so both are held
    // weakly. The PIN comes by value because a reference could dangle after the first suspension.
    QPointer<AdultPinCheck> self(this);
    QPointer<AdultLock> lock = _lock;
    PinCheck outcome = PinCheck::wrong;
    try {
        // If this throws, outcome keeps its initial value wrong, so a failed check cannot pass.
        outcome = co_await lock->check(pin, _unlock);
    } catch (const std::exception &e) {
        zlog("adult", QStringLiteral("PIN check failed: %1").arg(QString::fromUtf8(e.what())),
             LogLevel::warning);
    }
    // The dialog may be gone by now: its answer is dropped.
    if (!self)
        co_return;
    // Success leaves _busy set, so further submits are ignored.
    if (outcome == PinCheck::ok) {
        // In the gate the page stays until the lowered gate removes it.
        if (!_asGate)
            Q_EMIT passed();
        co_return;
    }
    Q_EMIT refused();
    _busy = false;
    _error = outcome == PinCheck::wrong ? adultPinText(AdultPinText::wrongPin) : QString();
    _follow();
    Q_EMIT stateChanged();
}

void AdultPinCheck::_follow()
{
    _refresh.stop();
    if (waiting())
        _refresh.start();
}

void AdultPinCheck::_tick()
{
    // The signal still goes out on the last tick; without it the views would not learn that the
    // wait is over.
    if (!waiting())
        _refresh.stop();
    Q_EMIT stateChanged();
}

} // namespace zelvo
