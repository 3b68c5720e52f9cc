#pragma once

#include "features/handoff/handoffpayload.h"
#include "features/handoff/handoffstage.h"

#include <QString>
#include <chrono>

namespace zelvo {

class AppLocalizations;

// The texts the receiving screens share, English or Turkish by the
// catalogue given.

// The sentence for a failure of the receiver.
QString handoffFailureText(const AppLocalizations &l10n, HandoffFailure failure);
// Who sends, from the payload's platform and device ("An Android phone").
QString handoffFromLabel(const AppLocalizations &l10n, const QString &platform, const QString &device);
// "An Android phone is sending 2 accounts, settings and the adult content
// PIN."; a payload with nothing in it still sends "settings".
QString handoffIncomingText(const AppLocalizations &l10n, const HandoffPayload &payload);
// The accounts' names (a nameless one by its url's host) joined by " • ".
QString handoffAccountNames(const HandoffPayload &payload);
// "m:ss", rounded up to the next whole second: a code valid for 1 ms more
// still shows 0:01, never 0:00.
QString handoffClock(std::chrono::milliseconds left);

} // namespace zelvo
