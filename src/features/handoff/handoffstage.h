#pragma once

#include <QString>

namespace zelvo {

// Where a receiving device is in one handoff.
enum class HandoffStage { opening, waiting, received, applying, done, failed, expired };

// Why a receiving device stopped; the screens turn it into a sentence
// (handoffFailureText).
enum class HandoffFailure { noService, network, rateLimited, device, unbound, server, unreadable, apply };

// "opening", "waiting", ... and "network", "rateLimited", ...: the names
// the screens switch on.
QString handoffStageName(HandoffStage stage);
QString handoffFailureName(HandoffFailure failure);

} // namespace zelvo
