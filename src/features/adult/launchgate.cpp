#include "features/adult/launchgate.h"

#include "features/adult/adultlock.h"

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
    connect(lock, &AdultLock::changed, this, &LaunchGate::_follow);
    if (GateBack *back = lock->gateBack()) {
        back->popGateDialog = [self = QPointer<LaunchGate>(this)] { return self && self->closeTopDialog(); };
    }
}

void LaunchGate::_follow()
{
    const bool now = _lock && _lock->gateRaised();
    if (now == _raised)
        return;
    _raised = now;
    if (now && pausePlayers)
        pausePlayers();
    Q_EMIT raisedChanged();
}

void LaunchGate::holdDialog(QObject *popup)
{
    if (popup)
        _dialogs.append(popup);
}

bool LaunchGate::closeTopDialog()
{
    _dialogs.removeAll(nullptr);
    for (auto it = _dialogs.crbegin(); it != _dialogs.crend(); ++it) {
        QObject *popup = it->data();
        if (popup->property("visible").toBool()) {
            QMetaObject::invokeMethod(popup, "close");
            return true;
        }
    }
    return false;
}

} // namespace zelvo
