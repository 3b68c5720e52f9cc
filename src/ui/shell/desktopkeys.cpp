#include "ui/shell/desktopkeys.h"

#include "ui/kit/dialogs/dialogshost.h"
#include "ui/shell/keyfocus.h"
#include "ui/shell/shellnav.h"
#include "features/adult/adultlock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>

#include <optional>

namespace zelvo {

namespace {

QPointer<QQuickItem> &rootNavigatorSlot()
{
    static QPointer<QQuickItem> navigator;
    return navigator;
}

// Popup.CloseOnEscape of the controls' Popup.
constexpr int kCloseOnEscape = 0x10;

bool plain(const QKeyEvent *key)
{
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Enter, Numpad Enter and Select activate, as Space does.
bool activates(const QKeyEvent *key)
{
    return plain(key) && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Select);
}

std::optional<KeyFocus::Direction> arrow(const QKeyEvent *key)
{
    if (!plain(key))
        return std::nullopt;
    switch (key->key()) {
    case Qt::Key_Left:
        return KeyFocus::Direction::Left;
    case Qt::Key_Right:
        return KeyFocus::Direction::Right;
    case Qt::Key_Up:
        return KeyFocus::Direction::Up;
    case Qt::Key_Down:
        return KeyFocus::Direction::Down;
    default:
        return std::nullopt;
    }
}

bool tabs(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
}

} // namespace

DesktopKeys::DesktopKeys(QObject *parent)
    : QObject(parent)
{
}

DesktopKeys::~DesktopKeys() = default;

void DesktopKeys::setWindow(QQuickWindow *window)
{
    if (window == _window)
        return;
    _window = window;
    // On the application, so that it sees the window's events before any
    // filter on the window itself: an open popup's overlay takes presses
    // there.
    if (window && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    Q_EMIT windowChanged();
}

void DesktopKeys::setNavigator(QQuickItem *navigator)
{
    if (navigator == _navigator)
        return;
    _navigator = navigator;
    rootNavigatorSlot() = navigator;
    Q_EMIT navigatorChanged();
}

QQuickItem *DesktopKeys::rootNavigator()
{
    return rootNavigatorSlot();
}

bool DesktopKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (!_window || watched != _window || _delivering)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (activates(key))
            return _activate(key);
        if (arrow(key) || tabs(key))
            return _moveFocus(key);
        if (key->key() != Qt::Key_Escape || !plain(key) || !escapeEnabled())
            return false;
        back(true);
        return true;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        return key->key() == _activating && _activate(key);
    }
    case QEvent::MouseButtonPress:
        // Seen, not taken: the press goes on to whatever lies under it.
        if (static_cast<QMouseEvent *>(event)->buttons() & Qt::BackButton)
            back(false);
        return false;
    default:
        return false;
    }
}

void DesktopKeys::_deliver(QEvent *event)
{
    _delivering = true;
    QCoreApplication::sendEvent(_window, event);
    _delivering = false;
}

bool DesktopKeys::_activate(QKeyEvent *key)
{
    const bool press = key->type() == QEvent::KeyPress;
    if (press) {
        // The controls' buttons take Space only; what else has the focus
        // (a card, a field, a list) handles Enter itself.
        QQuickItem *focus = _focused();
        if (!focus || !focus->inherits("QQuickAbstractButton") || !focus->isEnabled())
            return false;
        _activating = key->key();
    } else if (!key->isAutoRepeat()) {
        _activating = 0;
    }
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat(),
                    ushort(key->count()));
    _deliver(&space);
    return true;
}

bool DesktopKeys::_moveFocus(QKeyEvent *key)
{
    QQuickItem *focus = _focused();
    const std::optional<KeyFocus::Direction> direction = arrow(key);
    // A text field keeps the arrow keys for its caret.
    if (direction && (!focus || DialogsHost::isEditable(focus)))
        return false;
    // The focused control and those around it come first: a slider, a
    // menu or a screen's own keys take the arrows they use.
    key->setAccepted(true);
    _deliver(key);
    if (!direction || key->isAccepted()) {
        if (QQuickItem *now = _focused(); now && now != focus)
            KeyFocus::reveal(now);
        return true;
    }
    // Moves in one line are kept: the opposite arrow goes back the way they
    // came, control by control, rather than to whatever lies nearest.
    if (!_moves.isEmpty() && (_moves.last().to != focus || !_moves.last().from))
        _moves.clear();
    if (!_moves.isEmpty() && _moves.last().direction == KeyFocus::opposite(*direction)
        && KeyFocus::canStop(_moves.last().from, focus)) {
        QQuickItem *back = _moves.takeLast().from;
        back->forceActiveFocus(Qt::TabFocusReason);
        KeyFocus::reveal(back);
        return true;
    }
    QQuickItem *next = KeyFocus::neighbour(focus, *direction);
    if (!next)
        return true;
    next->forceActiveFocus(Qt::TabFocusReason);
    KeyFocus::reveal(next);
    if (!_moves.isEmpty() && _moves.last().direction != *direction)
        _moves.clear();
    // Bounded: a long walk keeps only its latest steps.
    if (_moves.size() >= 64)
        _moves.removeFirst();
    _moves.append({focus, next, *direction});
    return true;
}

bool DesktopKeys::escapeEnabled() const
{
    QQuickItem *focus = _focused();
    QQuickItem *field = focus ? DialogsHost::textFieldAround(focus) : nullptr;
    return !field || field->property("preeditText").toString().isEmpty();
}

QQuickItem *DesktopKeys::_focused() const
{
    if (!_window)
        return nullptr;
    QQuickItem *item = _window->activeFocusItem();
    // The window's root item, or the application window's content item
    // within it, holds the focus when no item does.
    if (!item || item == _window->contentItem()
        || item == _window->property("contentItem").value<QQuickItem *>())
        return nullptr;
    return item;
}

void DesktopKeys::back(bool fromKey)
{
    AdultLock &lock = AdultLock::instance();
    QQuickItem *focus = _focused();
    if (!focus && lock.gateRaised())
        return;
    QQuickItem *context = focus ? focus : _navigator.data();
    if (!context)
        return;
    if (fromKey && focus && DialogsHost::clearTextFocus(focus))
        return;
    // The gate page sits above every screen: a back under it goes to its
    // own dialogs or nowhere.
    if (lock.gateRaised()) {
        if (GateBack *gateBack = lock.gateBack())
            gateBack->didPopRoute();
        return;
    }
    if (QObject *popup = _topPopup()) {
        if (popup->property("closePolicy").toInt() & kCloseOnEscape) {
            // A dialog is rejected, as its own Escape does; other popups close.
            if (popup->metaObject()->indexOfMethod("reject()") >= 0)
                QMetaObject::invokeMethod(popup, "reject");
            else
                QMetaObject::invokeMethod(popup, "close");
        }
        return;
    }
    QQuickItem *navigator = _nearestNavigator(context);
    if (!navigator)
        return;
    if (navigator->property("depth").toInt() < 2) {
        // The shell's own route: its guard decides (the tab's handler, then Home).
        if (navigator == _navigator)
            ShellNav::instance().backOnShellRoute();
        return;
    }
    auto *page = navigator->property("currentItem").value<QQuickItem *>();
    if (page) {
        const QVariant guard = page->property(kPopGuard);
        if (guard.isValid() && !guard.toBool()) {
            // A page that declines may take the step itself (a selection ends).
            if (page->metaObject()->indexOfMethod("popDeclined()") >= 0)
                QMetaObject::invokeMethod(page, "popDeclined");
            return;
        }
    }
    Q_EMIT popRequested(navigator);
}

namespace {

// The item a popup shows itself in (the overlay's child), null while it
// has none.
QQuickItem *popupItemOf(QObject *popup)
{
    for (const char *part : {"contentItem", "background"}) {
        if (auto *item = popup->property(part).value<QQuickItem *>(); item && item->parentItem())
            return item->parentItem();
    }
    return nullptr;
}

bool itemWithin(QQuickItem *outer, QQuickItem *item)
{
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        if (it == outer)
            return true;
    }
    return false;
}

} // namespace

QObject *DesktopKeys::_topPopup() const
{
    if (!_window)
        return nullptr;
    // Every open popup of the window: a page that a navigator made from a
    // component is the child of no object, so the popups declared in it are
    // found through the items of the scene, not the window's children.
    QList<QObject *> open;
    QSet<QObject *> seen;
    const auto consider = [&](QObject *object) {
        // A tool tip shown under the pointer is no layer to dismiss.
        if (seen.contains(object) || !object->inherits("QQuickPopup") || object->inherits("QQuickToolTip"))
            return;
        seen.insert(object);
        if (object->property("opened").toBool() || object->property("visible").toBool())
            open.append(object);
    };
    const QList<QObject *> children = _window->findChildren<QObject *>();
    for (QObject *object : children)
        consider(object);
    QList<QQuickItem *> items{_window->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeLast();
        const QObjectList objects = item->children();
        for (QObject *object : objects)
            consider(object);
        items.append(item->childItems());
    }
    if (open.isEmpty())
        return nullptr;

    // The one that holds the keyboard focus is on top (a menu opened from a
    // sheet takes it); else the highest, and of two as high the one drawn
    // last.
    if (QQuickItem *focus = _window->activeFocusItem()) {
        QObject *holder = nullptr;
        for (QObject *popup : std::as_const(open)) {
            QQuickItem *shown = popupItemOf(popup);
            // The innermost popup that holds it.
            if (shown && itemWithin(shown, focus)
                && (!holder || itemWithin(popupItemOf(holder), shown)))
                holder = popup;
        }
        if (holder)
            return holder;
    }
    const auto drawOrder = [](QObject *popup) {
        QQuickItem *shown = popupItemOf(popup);
        return shown && shown->parentItem() ? shown->parentItem()->childItems().indexOf(shown) : -1;
    };
    QObject *top = nullptr;
    for (QObject *popup : std::as_const(open)) {
        if (!top)
            top = popup;
        const qreal z = popup->property("z").toReal();
        const qreal topZ = top->property("z").toReal();
        if (z > topZ || (z == topZ && drawOrder(popup) > drawOrder(top)))
            top = popup;
    }
    return top;
}

QQuickItem *DesktopKeys::_nearestNavigator(QQuickItem *context) const
{
    for (QQuickItem *it = context; it; it = it->parentItem()) {
        if (it->inherits("QQuickStackView"))
            return it;
    }
    return _navigator;
}

} // namespace zelvo
