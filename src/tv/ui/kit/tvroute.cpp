#include "tv/ui/kit/tvroute.h"

namespace zelvo {

TvRoute::TvRoute(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
}

void TvRoute::keyPressEvent(QKeyEvent *event)
{
    QQuickItem::keyPressEvent(event);
}

} // namespace zelvo
