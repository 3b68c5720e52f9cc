#pragma once

#include <QDateTime>
#include <optional>

namespace zelvo {

// What the settings rows of any interface ask of the installed sync and
// ratings services. Each returns at once; a failed run is logged.

// The last finished sync of the user data; none before one, or when the
// installed sync service is not the user-data sync.
std::optional<QDateTime> lastUserSyncAt();
// Starts a sync of the user data.
void syncUserDataNow();
// Sends the rating changes that wait (the deletion of all ratings among
// them); a failed run leaves them queued for the next trigger.
void flushRatingsNow();

} // namespace zelvo
