/*
 * Runs one recovery try at a time: submit() sets the busy flag and starts _recover(), which awaits
 * the lock and then either emits recovered() or picks an error text. The lock decides whether the
 * text matches and whether a wait applies; this class only turns its answer into dialog state.
 */
#include "features/adult/adultpinrecovery.h"

#include "features/adult/adultpintexts.h"
#include "core/log.h"
#include "features/adult/adultlock.h"

#include <exception>

namespace zelvo {

AdultPinRecovery::AdultPinRecovery(QObject *parent)
    : AdultPinRecovery(&AdultLock::instance(), parent)
{
}

AdultPinRecovery::AdultPinRecovery(AdultLock *lock, QObject *parent)
    : QObject(parent)
    , _lock(lock)
{
}

void AdultPinRecovery::setAcceptsLink(bool acceptsLink)
{
    if (acceptsLink == _acceptsLink)
        return;
    _acceptsLink = acceptsLink;
    Q_EMIT acceptsLinkChanged();
}

void AdultPinRecovery::submit(const QString &text)
{
    // A running wait is not tested here: the lock answers such a try with wait, and the wait text
    // is then shown.
    if (_busy || !_lock)
        return;
    _busy = true;
    Q_EMIT stateChanged();
    _recover(text);
}

QCoro::Task<void> AdultPinRecovery::_recover(QString text)
{
    // Weak pointers, since the dialog and the lock may each disappear during the await; the lock
    // is tested again before its wait is read.
    QPointer<AdultPinRecovery> self(this);
    QPointer<AdultLock> lock = _lock;
    PinCheck outcome = PinCheck::wrong;
    bool failed = false;
    try {
        outcome = co_await lock->recover(text);
    } catch (const std::exception &e) {
        // The secret matched but the PIN record stayed in storage.
        failed = true;
        zlog("adult", QStringLiteral("PIN recovery failed: %1").arg(QString::fromUtf8(e.what())),
             LogLevel::warning);
    }
    if (!self)
        co_return;
    // After success _busy stays set, so no second recovery can start from this dialog.
    if (!failed && outcome == PinCheck::ok) {
        Q_EMIT recovered();
        co_return;
    }
    _busy = false;
    // Written once per failed try; not counted down.
    const std::optional<qint64> left = lock ? lock->waitLeft() : std::nullopt;
    // Order matters: a removal failure is named first because the secret was right, then a wait,
    // and only then a wrong secret.
    if (failed)
        _error = adultPinText(AdultPinText::notRemoved);
    else if (left)
        _error = adultPinWaitText(*left);
    else
        _error = adultPinText(_acceptsLink ? AdultPinText::wrongLink : AdultPinText::wrongPassword);
    Q_EMIT stateChanged();
}

} // namespace zelvo
