#pragma once

#include "l10n/applocalizations.h"

#include <QString>

namespace zelvo {

// The keep time left of a finished copy from whole minutes: "2 h 30 min"
// below a day, else "6 d 23 h" (Turkish "2 sa 30 dk", "6 gün 23 sa");
// clamped to 0 and to the longest retention (3,650 days).
QString formatRemainingMinutes(const AppLocalizations &l, qint64 minutes);

} // namespace zelvo
