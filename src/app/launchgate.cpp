#include "app/launchgate.h"

#include "app/l10n.h"
#include "features/adult/adultlock.h"

#include <QPointer>
#include <cmath>
#include <exception>

namespace zelvo {

LaunchGate::LaunchGate(QObject *parent)
    : LaunchGate(&AdultLock::instance(), parent)
{
}

LaunchGate::LaunchGate(AdultLock *lock, QObject *parent)
    : QObject(parent)
    , _lock(lock)
    , _raised(lock && lock->gateRaised())
{
    if (!lock)
        return;
    connect(lock, &AdultLock::changed, this, [this] {
        const bool now = raised();
        if (now == _raised)
            return;
        _raised = now;
        if (!now)
            _setMessage({});
        Q_EMIT raisedChanged();
    });
}

bool LaunchGate::raised() const
{
    return _lock && _lock->gateRaised();
}

QString LaunchGate::title() const
{
    return L10n::active()->pick(QStringLiteral("Enter your PIN"), QStringLiteral("PIN'inizi girin"));
}

QString LaunchGate::confirmText() const
{
    return L10n::active()->pick(QStringLiteral("Unlock"), QStringLiteral("Kilidi aç"));
}

void LaunchGate::submit(const QString &pin)
{
    if (_busy || !_lock)
        return;
    const L10nPtr l10n = L10n::active();
    if (!AdultLock::validPin(pin)) {
        _setMessage(l10n->pick(QStringLiteral("The PIN has 4 or 5 digits."),
                               QStringLiteral("PIN 4 veya 5 hanelidir.")));
        Q_EMIT rejected();
        return;
    }
    _setBusy(true);
    _running.emplace(_check(pin));
}

QCoro::Task<void> LaunchGate::_check(QString pin)
{
    QPointer<LaunchGate> self(this);
    QPointer<AdultLock> lock = _lock;
    PinCheck outcome = PinCheck::wrong;
    bool failed = false;
    try {
        outcome = co_await lock->check(pin, true);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    _setBusy(false);
    const L10nPtr l10n = L10n::active();
    if (failed || !lock) {
        _setMessage(l10n->pick(QStringLiteral("The PIN could not be checked."),
                               QStringLiteral("PIN denetlenemedi.")));
        Q_EMIT rejected();
        co_return;
    }
    switch (outcome) {
    case PinCheck::ok:
        _setMessage({});
        break;
    case PinCheck::wrong:
        _setMessage(l10n->pick(QStringLiteral("Wrong PIN."), QStringLiteral("Yanlış PIN.")));
        Q_EMIT rejected();
        break;
    case PinCheck::wait: {
        const qint64 leftMs = lock->waitLeft().value_or(0);
        const QString seconds = QString::number(qint64(std::ceil(double(leftMs) / 1000.0)));
        _setMessage(l10n->pick(QStringLiteral("Too many tries. Try again in %1 s."),
                               QStringLiteral("Çok fazla deneme. %1 sn sonra yeniden deneyin."))
                        .arg(seconds));
        Q_EMIT rejected();
        break;
    }
    }
}

void LaunchGate::_setMessage(const QString &message)
{
    if (message == _message)
        return;
    _message = message;
    Q_EMIT messageChanged();
}

void LaunchGate::_setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

} // namespace zelvo
