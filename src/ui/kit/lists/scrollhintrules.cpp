/*
 * Pure arithmetic behind a list's scroll hint, on sizes and positions in the list's own units. The
 * functions keep no state and do not call one another, so an answer depends only on the numbers
 * passed in. A result of false or 0 means there is nothing to hint at.
 */
#include "ui/kit/lists/scrollhintrules.h"

#include <QVariantMap>
#include <optional>
#include <algorithm>

namespace zelvo {

bool ScrollHintRules::shows(qreal maxExtent, qreal position, qreal endPadding)
{
    return std::max<qreal>(0, maxExtent - position) > endPadding + 1;
}

qreal ScrollHintRules::peekTarget(qreal maxExtent)
{
    const qreal target = std::min<qreal>(maxExtent, 40);
    return target < 8 ? 0 : target;
}

qreal ScrollHintRules::cutShrink(const QVariantList &rows, qreal viewport)
{
    constexpr qreal kMinRow = 32;
    std::optional<std::pair<qreal, qreal>> lastFull; // top, height
    std::optional<qreal> cutLine;
    for (const QVariant &entry : rows) {
        const QVariantMap row = entry.toMap();
        const qreal top = row.value(QStringLiteral("top")).toReal();
        const qreal height = row.value(QStringLiteral("height")).toReal();
        if (height <= 0)
            continue;
        // Half a pixel of slack lets a row that ends on the edge, give or take rounding, count as
        // whole.
        if (top + height <= viewport + 0.5) {
            lastFull = {top, height};
            continue;
        }
        // The first row across the edge decides.
        if (height >= kMinRow) {
            // With a viewport of 400, a 100 high row at 310 shows 0.9 of itself, so the cut goes
            // through its middle at 360 and the shrink is 40. At 380 it shows 0.2, too little to
            // read as a row, so the cut moves back to the middle of the last whole row.
            const qreal visible = (viewport - top) / height;
            if (visible > 0.85)
                cutLine = top + height / 2;
            else if (visible < 0.25 && lastFull && lastFull->second >= kMinRow)
                cutLine = lastFull->first + lastFull->second / 2;
        }
        break;
    }
    if (!cutLine)
        return 0;
    const qreal shrink = viewport - *cutLine;
    // The cut must leave at least 96 and at least half the viewport, or the list would lose too
    // much height.
    if (shrink < 1 || *cutLine < std::max<qreal>(96, viewport / 2))
        return 0;
    return shrink;
}

} // namespace zelvo
