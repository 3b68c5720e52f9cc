/*
 * Turns a count of minutes into a short two-unit text, with hours and minutes below a day and days
 * and hours from there on.
 */
#include "features/downloads/remainingtext.h"

#include <algorithm>

namespace zelvo {

namespace {

// 3,650 days: the longest retention a copy can be kept.
constexpr qint64 kMaxMinutes = 5'256'000;

} // namespace

QString formatRemainingMinutes(const AppLocalizations &l, qint64 minutes)
{
    minutes = std::clamp<qint64>(minutes, 0, kMaxMinutes);
    if (minutes < 1440) {
        const qint64 h = minutes / 60;
        const qint64 m = minutes % 60;
        return l.pick(QStringLiteral("%1 h %2 min"), QStringLiteral("%1 sa %2 dk")).arg(h).arg(m);
    }
    // Leftover minutes are dropped: 1,530 gives "1 d 1 h".
    const qint64 d = minutes / 1440;
    const qint64 h = (minutes % 1440) / 60;
    return l.pick(QStringLiteral("%1 d %2 h"), QStringLiteral("%1 gün %2 sa")).arg(d).arg(h);
}

} // namespace zelvo
