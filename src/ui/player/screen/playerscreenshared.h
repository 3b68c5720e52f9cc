#pragma once

// Small helpers the player screen's source files share.
#include "player/creditstiming.h"
#include "state/appstate.h"

#include <QString>

#include <optional>

namespace zelvo {

// Whether the account a title was opened from is the one open now.
inline bool ownAccount(const std::optional<QString> &profileId)
{
    const std::optional<Profile> &profile = AppState::instance().profile();
    return profile && profileId && profile->id() == *profileId;
}

// Seconds (as QML and libmpv give them) as a media time.
inline MediaTime micro(double seconds)
{
    return MediaTime(qint64(seconds * 1e6));
}

} // namespace zelvo
