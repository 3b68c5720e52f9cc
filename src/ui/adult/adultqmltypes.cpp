/*
 * Builds the launch gate for QML and wires its pause hook to the open playbacks.
 */
#include "ui/adult/adultqmltypes.h"

#include "player/slots/openplaybacks.h"

namespace zelvo {

LaunchGate *LaunchGateForeign::create(QQmlEngine *, QJSEngine *)
{
    auto *gate = new LaunchGate();
    gate->pausePlayers = &OpenPlaybacks::pauseAdult;
    return gate;
}

} // namespace zelvo
