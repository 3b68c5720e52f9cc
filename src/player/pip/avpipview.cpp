/*
 * Carries a player screen's fill choice to the native view and tells the hand-off when that view
 * exists, while leaving pointer events to other items.
 */
#include "player/pip/avpipview.h"

#include "player/pip/avpiphandoff.h"

namespace zelvo {

const QString AvPipView::viewType = QStringLiteral("zelvoiptv/avplayer_view");

AvPipView::AvPipView(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
    setAcceptHoverEvents(false);
}

void AvPipView::setFill(bool fill)
{
    if (fill == _fill)
        return;
    _fill = fill;
    emit fillChanged();
}

QVariantMap AvPipView::creationParams() const
{
    return {{QStringLiteral("fill"), _fill}};
}

void AvPipView::platformViewCreated()
{
    // QPointer clears itself when the hand-off is destroyed, so a late report is dropped.
    if (_handoff)
        _handoff->viewCreated();
}

} // namespace zelvo
