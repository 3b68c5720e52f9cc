#pragma once

#include "features/adult/adultpinrecovery.h"
#include "features/adult/launchgate.h"

#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The adult lock's launch gate and the forgot dialog's state, which live
// below the interface, as QML types of the television's kit.

struct TvAdultPinRecoveryForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::AdultPinRecovery)
    QML_NAMED_ELEMENT(AdultPinRecovery)
};

// The gate over the process-wide lock. The television pauses no player as
// it rises: none plays under the gate yet.
struct TvLaunchGateForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::LaunchGate)
    QML_NAMED_ELEMENT(LaunchGate)
    QML_SINGLETON
public:
    static LaunchGate *create(QQmlEngine *, QJSEngine *);
};

} // namespace zelvo
