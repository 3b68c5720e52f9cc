/*
 * Pure decisions for a player screen: reducing a video's size to a ratio and reading a format
 * list.
 */
#include "player/platform/backgroundpolicy.h"

#include <utility>

namespace zelvo {

namespace {

// Euclid with non-negative remainders; gcd(0, 0) is 0.
qint64 gcd(qint64 a, qint64 b)
{
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b != 0)
        a = std::exchange(b, a % b);
    return a;
}

} // namespace

std::pair<int, int> pipAspect(std::optional<int> width, std::optional<int> height, std::optional<int> rotation)
{
    qint64 w = width.value_or(0);
    qint64 h = height.value_or(0);
    if (w < 1 || h < 1)
        return {16, 9};
    // Adding 180 makes negative angles positive: -90 gives 90, as 270 does, so 1920x1080 turns to
    // 1080x1920 and, divided by 120, yields 9:16. Angles between the quarter turns do not swap.
    const int quarter = ((rotation.value_or(0) % 180) + 180) % 180;
    if (quarter == 90)
        std::swap(w, h);
    const qint64 divisor = gcd(w, h);
    return {int(w / divisor), int(h / divisor)};
}

bool pipHlsUnlisted(const std::optional<QStringList> &formats)
{
    if (!formats)
        return true;
    for (const QString &format : *formats) {
        if (!format.trimmed().toLower().isEmpty())
            return false;
    }
    return true;
}

} // namespace zelvo
