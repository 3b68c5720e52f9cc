#pragma once

#include "features/adult/adultpincheck.h"
#include "features/adult/adultpinrecovery.h"
#include "features/adult/launchgate.h"

#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The adult lock's dialog states and launch gate, which live below the
// interface, as this module's QML types of the same names.

struct AdultPinCheckForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::AdultPinCheck)
    QML_NAMED_ELEMENT(AdultPinCheck)
};

struct AdultPinRecoveryForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::AdultPinRecovery)
    QML_NAMED_ELEMENT(AdultPinRecovery)
};

// The gate over the process-wide lock; as it rises it pauses the player
// screens that show adult content.
struct LaunchGateForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::LaunchGate)
    QML_NAMED_ELEMENT(LaunchGate)
    QML_SINGLETON
public:
    static LaunchGate *create(QQmlEngine *, QJSEngine *);
};

} // namespace zelvo
