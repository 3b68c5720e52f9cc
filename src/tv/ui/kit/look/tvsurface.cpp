#include "tv/ui/kit/look/tvsurface.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace zelvo {

TvSurfaceAttached::TvSurfaceAttached(QObject *parent) : QObject(parent), _item(qobject_cast<QQuickItem *>(parent))
{
    if (_item) {
        connect(_item, &QQuickItem::parentChanged, this, &TvSurfaceAttached::_followParent);
        _followParent();
    }
}

// Each level asks the one above; an item in between gets an attached
// object of its own only to pass the colour on.
void TvSurfaceAttached::_followParent()
{
    const QColor before = color();
    if (_above)
        disconnect(_above, nullptr, this, nullptr);
    QQuickItem *parent = _item ? _item->parentItem() : nullptr;
    _above = parent ? qobject_cast<TvSurfaceAttached *>(qmlAttachedPropertiesObject<TvSurface>(parent, true))
                    : nullptr;
    if (_above) {
        connect(_above, &TvSurfaceAttached::colorChanged, this, [this] {
            if (!_set)
                Q_EMIT colorChanged();
        });
    }
    if (color() != before)
        Q_EMIT colorChanged();
}

QColor TvSurfaceAttached::color() const
{
    if (_set)
        return _own;
    return _above ? _above->color() : QColor();
}

void TvSurfaceAttached::setColor(const QColor &color)
{
    if (_set && _own == color)
        return;
    const QColor before = this->color();
    _own = color;
    _set = true;
    if (this->color() != before)
        Q_EMIT colorChanged();
}

QColor TvSurface::of(QQuickItem *item)
{
    auto *attached = item ? qobject_cast<TvSurfaceAttached *>(qmlAttachedPropertiesObject<TvSurface>(item, true))
                          : nullptr;
    return attached ? attached->color() : QColor();
}

} // namespace zelvo
