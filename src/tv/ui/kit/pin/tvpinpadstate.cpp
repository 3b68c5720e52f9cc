#include "tv/ui/kit/pin/tvpinpadstate.h"

#include "features/adult/adultlock.h"
#include "features/adult/adultpintexts.h"
#include "tv/ui/kit/pin/tvadultpin.h"

namespace zelvo {

TvPinPadState::TvPinPadState(QObject *parent)
    : QObject(parent)
    , _lock(&AdultLock::instance())
{
    _ticker.setInterval(1000);
    connect(&_ticker, &QTimer::timeout, this, &TvPinPadState::_tick);
}

TvPinPadState::~TvPinPadState() = default;

void TvPinPadState::setChecksStoredPin(bool on)
{
    if (on == _checksStoredPin)
        return;
    _checksStoredPin = on;
    Q_EMIT checksStoredPinChanged();
    // A pad opened during a wait shows the countdown at once.
    followWait();
    Q_EMIT changed();
}

void TvPinPadState::setIsGate(bool on)
{
    if (on == _isGate)
        return;
    _isGate = on;
    Q_EMIT isGateChanged();
}

bool TvPinPadState::waiting() const
{
    return _checksStoredPin && _lock && _lock->waitLeft().has_value();
}

QString TvPinPadState::message() const
{
    if (_checksStoredPin && _lock) {
        if (const std::optional<qint64> left = _lock->waitLeft())
            return adultPinWaitText(*left);
    }
    return _error;
}

void TvPinPadState::type(int digit, bool fromKey)
{
    if (_busy || _gone || waiting() || _digits.size() >= kMaxDigits || digit < 0 || digit > 9)
        return;
    _digits.append(QChar(u'0' + digit));
    _error.clear();
    Q_EMIT changed();
    if (_digits.size() == kMaxDigits)
        send();
    else if (fromKey && _digits.size() == 4)
        Q_EMIT okFocusWanted();
}

void TvPinPadState::erase()
{
    if (_busy || _digits.isEmpty())
        return;
    _digits.chop(1);
    _error.clear();
    Q_EMIT changed();
}

void TvPinPadState::send()
{
    if (_busy || _gone || waiting())
        return;
    if (!AdultLock::validPin(_digits)) {
        _error = adultPinText(AdultPinText::badForm);
        Q_EMIT changed();
        return;
    }
    _busy = true;
    Q_EMIT changed();
    _judge(_digits);
}

QCoro::Task<void> TvPinPadState::_judge(QString pin)
{
    QPointer<TvPinPadState> self(this);
    std::optional<QString> error;
    if (onPin) {
        const PinHook hook = onPin;
        QCoro::Task<std::optional<QString>> judging = hook(pin);
        error = co_await judging;
    }
    // A pad closed meanwhile drops the answer.
    if (!self || _gone)
        co_return;
    if (error) {
        _busy = false;
        _digits.clear();
        _error = *error;
        followWait();
        Q_EMIT changed();
        co_return;
    }
    // The launch page stays busy until the lowered gate removes it.
    if (!_isGate)
        Q_EMIT accepted(pin);
}

void TvPinPadState::followWait()
{
    _ticker.stop();
    if (!_gone && waiting())
        _ticker.start();
}

void TvPinPadState::_tick()
{
    if (_gone || !waiting())
        _ticker.stop();
    Q_EMIT changed();
}

void TvPinPadState::checkStoredPin(bool unlock)
{
    QPointer<AdultLock> lock = _lock;
    onPin = [lock, unlock](QString pin) { return tvCheckAdultPin(lock, std::move(pin), unlock); };
}

void TvPinPadState::forgot(QQuickItem *context)
{
    if (_gone)
        return;
    _forgot(context);
}

QCoro::Task<void> TvPinPadState::_forgot(QPointer<QQuickItem> context)
{
    QPointer<TvPinPadState> self(this);
    const TvForgot outcome = co_await tvForgot(context);
    // On the launch page the lock lifts the gate itself once the PIN is gone.
    if (!self || _gone || _isGate || outcome == TvForgot::kept)
        co_return;
    if (outcome == TvForgot::recovered) {
        Q_EMIT accepted(QString());
        co_return;
    }
    tvShowPinRemoved();
    Q_EMIT dismissed();
}

void TvPinPadState::dispose()
{
    _gone = true;
    _ticker.stop();
}

} // namespace zelvo
