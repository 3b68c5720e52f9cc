#include "tv/ui/kit/tvfocusitem.h"

namespace zelvo {

TvFocusItem::TvFocusItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
    setActiveFocusOnTab(true);
}

TvFocusItem::~TvFocusItem() = default;

void TvFocusItem::setSelectable(bool selectable)
{
    if (_selectable == selectable)
        return;
    _selectable = selectable;
    Q_EMIT selectableChanged();
}

void TvFocusItem::setLongPressable(bool longPressable)
{
    if (_longPressable == longPressable)
        return;
    _longPressable = longPressable;
    Q_EMIT longPressableChanged();
}

void TvFocusItem::setAutofocus(bool autofocus)
{
    if (_autofocus == autofocus)
        return;
    _autofocus = autofocus;
    Q_EMIT autofocusChanged();
}

void TvFocusItem::activate()
{
    if (_selectable && isEnabled())
        Q_EMIT activated();
}

void TvFocusItem::reveal() {}

void TvFocusItem::componentComplete()
{
    QQuickItem::componentComplete();
}

void TvFocusItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
}

void TvFocusItem::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    Q_EMIT focusedChanged();
}

void TvFocusItem::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    Q_EMIT focusedChanged();
}

void TvFocusItem::keyPressEvent(QKeyEvent *event)
{
    QQuickItem::keyPressEvent(event);
}

void TvFocusItem::keyReleaseEvent(QKeyEvent *event)
{
    QQuickItem::keyReleaseEvent(event);
}

} // namespace zelvo
