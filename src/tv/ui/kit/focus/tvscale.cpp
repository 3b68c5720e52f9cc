#include "tv/ui/kit/focus/tvscale.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace zelvo {

qreal TvScale::factorFor(qreal width)
{
    return width > 0 ? width / TvScaleAttached::kDesignWidth : 1;
}

TvScaleAttached::TvScaleAttached(QObject *parent) : QObject(parent)
{
    if (auto *item = qobject_cast<QQuickItem *>(parent)) {
        connect(item, &QQuickItem::windowChanged, this, &TvScaleAttached::_follow);
        _follow(item->window());
    } else if (auto *window = qobject_cast<QQuickWindow *>(parent)) {
        _follow(window);
    }
}

void TvScaleAttached::_follow(QQuickWindow *window)
{
    if (_window)
        disconnect(_window, nullptr, this, nullptr);
    _window = window;
    if (_window)
        connect(_window, &QWindow::widthChanged, this, &TvScaleAttached::_update);
    _update();
}

void TvScaleAttached::_update()
{
    const qreal factor = TvScale::factorFor(_window ? _window->width() : 0);
    if (qFuzzyCompare(factor, _factor))
        return;
    _factor = factor;
    Q_EMIT factorChanged();
}

} // namespace zelvo
