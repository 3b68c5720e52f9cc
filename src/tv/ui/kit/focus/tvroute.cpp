#include "tv/ui/kit/focus/tvroute.h"

#include "tv/ui/kit/focus/tvfocusitem.h"
#include "tv/ui/kit/focus/tvfocusnav.h"
#include "tv/ui/kit/focus/tvkeys.h"
#include "tv/ui/kit/focus/tvkeystate.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace zelvo {

namespace {

// The focused control when it belongs to this route itself (not to a route
// inside it, which had its turn and passed the key on).
TvFocusItem *ownFocusedControl(TvRoute *route)
{
    QQuickWindow *window = route->window();
    TvFocusItem *control = window ? tvFocusItemOf(window->activeFocusItem()) : nullptr;
    if (!control || !route->isAncestorOf(control))
        return nullptr;
    for (QQuickItem *at = control->parentItem(); at && at != route; at = at->parentItem()) {
        if (qobject_cast<TvRoute *>(at))
            return nullptr;
    }
    return control;
}

} // namespace

TvRoute::TvRoute(QQuickItem *parent) : QQuickItem(parent)
{
    TvKeyState::install();
    setFlag(ItemIsFocusScope);
}

void TvRoute::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
    TvFocusItem *control = ownFocusedControl(this);
    if (!control)
        return;
    const int key = event->key();
    if (tvIsOkKey(key)) {
        // Key-down and every repeat: a held OK selects again and again.
        if (control->selectable() && control->isEnabled() && !control->longPressable()) {
            control->activate();
            event->accept();
        }
        return;
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        event->setAccepted(tvMoveFocus(control, key));
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        event->setAccepted(tvStepFocus(control, key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier)));
        return;
    default:
        return;
    }
}

} // namespace zelvo
