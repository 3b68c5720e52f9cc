#include "features/adult/gateback.h"

#include "features/adult/adultlock.h"

#include <QCoreApplication>

namespace zelvo {

GateBack::GateBack(const AdultLock &lock)
    : leaveApp([] { QCoreApplication::quit(); })
    , _lock(lock)
{
}

bool GateBack::didPopRoute()
{
    if (!_lock.gateRaised())
        return false;
    if (!popGateDialog() && backLeaves && leaveApp)
        leaveApp();
    return true;
}

} // namespace zelvo
