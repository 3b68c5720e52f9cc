/*
 * Picks the hint text that fits a field, works out where wheel and page-button input moves a row,
 * and finds which way the scroll view around an item runs. The functions keep no state: the caller
 * passes the current offset and bounds and applies the result itself.
 */
#include "ui/kit/lists/toolbarrules.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace zelvo {

QString ToolbarRules::hintFor(const QString &hint, const QString &shortHint, qreal width, const QFont &font)
{
    if (shortHint.isEmpty() || !std::isfinite(width))
        return hint;
    QFont measured = font;
    // Overrides whatever size the font carries, so the measurement holds only for text drawn at
    // this size.
    measured.setPixelSize(15);
    const qreal needed = QFontMetricsF(measured).horizontalAdvance(hint);
    return needed <= width - 68 ? hint : shortHint;
}

QVariant ToolbarRules::wheelTarget(qreal offset, qreal minimum, qreal maximum, qreal dx, qreal dy)
{
    // A tie between dx and dy counts as sideways.
    if (dy == 0 || std::abs(dx) >= std::abs(dy))
        return {};
    // std::clamp needs ordered bounds; the inner max pins a row whose maximum lies below its
    // minimum to the minimum.
    const qreal target = std::clamp(offset + dy, minimum, std::max(minimum, maximum));
    if (target == offset)
        return {};
    return target;
}

qreal ToolbarRules::pageTarget(qreal offset, qreal minimum, qreal maximum, qreal viewport, int direction)
{
    // From offset 100 with a viewport of 500, direction 1 aims at 500; a maximum of 450 stops it
    // there.
    return std::clamp(offset + direction * 0.8 * viewport, minimum, std::max(minimum, maximum));
}

QString ToolbarRules::enclosingScroll(QQuickItem *item)
{
    // The walk starts at the parent, so an item that scrolls itself is not its own answer.
    for (QQuickItem *it = item ? item->parentItem() : nullptr; it; it = it->parentItem()) {
        if (!it->inherits("QQuickFlickable"))
            continue;
        bool vertical = false;
        if (it->inherits("QQuickListView")) {
            vertical = it->property("orientation").toInt() == Qt::Vertical;
        } else if (it->inherits("QQuickGridView")) {
            vertical = it->property("flow").toInt() == 0; // GridView.FlowLeftToRight
        } else {
            // Flickable.AutoFlickDirection (0) runs the way its content overflows.
            const int direction = it->property("flickableDirection").toInt();
            // Direction 1 is Flickable.HorizontalFlick; a view that flicks both ways therefore
            // counts as vertical.
            vertical = direction == 0 ? it->property("contentHeight").toReal() != it->height() : direction != 1;
        }
        return vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    }
    return {};
}

} // namespace zelvo
