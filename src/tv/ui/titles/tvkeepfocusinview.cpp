#include "tv/ui/titles/tvkeepfocusinview.h"

#include "tv/ui/kit/focus/tvfocusitem.h"
#include "tv/ui/kit/focus/tvfocusnav.h"
#include "tv/ui/kit/focus/tvreveal.h"

#include <QQuickWindow>

namespace zelvo {

TvKeepFocusInView::TvKeepFocusInView(QObject *parent) : QObject(parent) {}

void TvKeepFocusInView::setTarget(QQuickItem *target)
{
    if (target == _target)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(_watch))
        disconnect(connection);
    _watch.clear();
    _target = target;
    if (target) {
        for (const char *signal : {SIGNAL(contentHeightChanged()), SIGNAL(contentWidthChanged()),
                                   SIGNAL(widthChanged()), SIGNAL(heightChanged())})
            _watch.append(connect(target, signal, this, SLOT(_sizeChanged())));
    }
    Q_EMIT targetChanged();
}

void TvKeepFocusInView::_sizeChanged()
{
    // One look per frame, however many sizes changed in it.
    if (_waiting || !_target || !_target->window())
        return;
    _waiting = true;
    QPointer<TvKeepFocusInView> self(this);
    tvAfterNextFrame(_target, [self] {
        if (!self)
            return;
        self->_waiting = false;
        self->_revealFocused();
    });
}

void TvKeepFocusInView::_revealFocused()
{
    QQuickWindow *window = _target ? _target->window() : nullptr;
    QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    if (!focused || !_target->isAncestorOf(focused))
        return;
    TvFocusItem *control = tvFocusItemOf(focused);
    tvRevealNow(control && _target->isAncestorOf(control) ? control : focused);
}

} // namespace zelvo
