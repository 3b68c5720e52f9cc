#include "tv/ui/kit/focus/tvswallowheldok.h"

#include "tv/ui/kit/focus/tvkeys.h"
#include "tv/ui/kit/focus/tvkeystate.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace zelvo {

TvSwallowHeldOk::TvSwallowHeldOk(QQuickItem *parent) : QQuickItem(parent)
{
    TvKeyState::install();
    _holding = TvKeyState::okHeld();
}

TvSwallowHeldOk::~TvSwallowHeldOk()
{
    _watch(nullptr);
}

void TvSwallowHeldOk::componentComplete()
{
    QQuickItem::componentComplete();
    if (_holding)
        _watch(window());
}

void TvSwallowHeldOk::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange && _holding)
        _watch(data.window);
}

void TvSwallowHeldOk::_watch(QQuickWindow *window)
{
    if (_watched == window)
        return;
    if (_watched)
        _watched->removeEventFilter(this);
    _watched = window;
    // On the window, so that the keys are seen before any item inside
    // (a control or a route) acts on them.
    if (_watched)
        _watched->installEventFilter(this);
}

void TvSwallowHeldOk::_release()
{
    _holding = false;
    _watch(nullptr);
    Q_EMIT holdingChanged();
}

bool TvSwallowHeldOk::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!_holding || watched != _watched || (type != QEvent::KeyPress && type != QEvent::KeyRelease))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!tvIsOkKey(key->key()))
        return false;
    QQuickItem *focus = _watched->activeFocusItem();
    const bool inside = focus && (focus == this || isAncestorOf(focus));
    if (key->isAutoRepeat())
        return inside;
    _release();
    // A key-up ends the held press; a new key-down means its release was
    // lost, and the new press is a press of its own.
    return type == QEvent::KeyRelease && inside;
}

} // namespace zelvo
