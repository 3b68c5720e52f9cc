/*
 * Hands the consent gate two functions: one tells whether a player screen is open, the other
 * connects the gate's retry to playback changes.
 */
#include "ui/settings/analyticsconsentgate.h"

#include "player/slots/openplaybacks.h"

namespace zelvo {

void installConsentGateBusyTest()
{
    AnalyticsConsentGateState::setBusyTest({
        [] { return !OpenPlaybacks::isEmpty(); },
        [](QObject *receiver, std::function<void()> retry) {
            return QObject::connect(&OpenPlaybacks::instance(), &OpenPlaybacks::changed, receiver,
                                    std::move(retry));
        },
    });
}

} // namespace zelvo
