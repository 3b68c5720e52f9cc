#include "tv/ui/kit/focus/tvfocusitem.h"

#include "tv/ui/kit/focus/tvfocusnav.h"
#include "tv/ui/kit/focus/tvkeys.h"
#include "tv/ui/kit/focus/tvkeystate.h"
#include "tv/ui/kit/focus/tvreveal.h"
#include "tv/ui/kit/tvtrace.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlContext>
#include <QStyleHints>
#include <QtQml/qqml.h>

namespace zelvo {

TvFocusItem::TvFocusItem(QQuickItem *parent) : QQuickItem(parent)
{
    TvKeyState::install();
    setFlag(ItemIsFocusScope);
    // Tab and Backtab are the route's (its controls in reading order, inside
    // the route); Qt's own chain would cross into other routes.
    setActiveFocusOnTab(false);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    _hold.setSingleShot(true);
    _hold.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&_hold, &QTimer::timeout, this, [this] {
        _holdFired = true;
        if (_longPressable)
            Q_EMIT longPressed();
    });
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
    _takeAutofocus();
}

void TvFocusItem::activate()
{
    if (_selectable && isEnabled())
        Q_EMIT activated();
}

void TvFocusItem::reveal()
{
    tvRevealNow(this);
}

void TvFocusItem::componentComplete()
{
    QQuickItem::componentComplete();
    _takeAutofocus();
}

void TvFocusItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    switch (change) {
    case ItemVisibleHasChanged:
    case ItemSceneChange:
        _takeAutofocus();
        break;
    case ItemActiveFocusHasChanged:
        if (data.boolValue) {
            if (tvTraceOn())
                tvTrace(QStringLiteral("focus ") + _traceName());
            _reveal(3);
        } else {
            _setOkDown(false);
            _longFired = false;
        }
        Q_EMIT focusedChanged();
        break;
    default:
        break;
    }
}

void TvFocusItem::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
}

void TvFocusItem::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
}

void TvFocusItem::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (tvIsOkKey(key)) {
        if (!event->isAutoRepeat()) {
            _longFired = false;
            _setOkDown(true);
        } else if (_longPressable) {
            _okRepeat();
        }
        // Without a long press the route turns OK into activation.
        event->setAccepted(_longPressable);
        return;
    }
    if (_longPressable && tvIsMenuKey(key)) {
        if (!event->isAutoRepeat())
            Q_EMIT longPressed();
        return;
    }
    event->ignore();
}

void TvFocusItem::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (tvIsOkKey(key)) {
        if (event->isAutoRepeat()) {
            // X11 repeats a held key as release/press pairs: the release of
            // the first pair is the first repeat.
            if (_longPressable)
                _okRepeat();
        } else {
            const bool select = _okDown && !_longFired;
            _setOkDown(false);
            _longFired = false;
            if (_longPressable && select)
                activate();
        }
        event->setAccepted(_longPressable);
        return;
    }
    if (_longPressable && tvIsMenuKey(key))
        return;
    event->ignore();
}

void TvFocusItem::mousePressEvent(QMouseEvent *event)
{
    _holdFired = false;
    if (event->button() == Qt::RightButton) {
        if (_longPressable)
            Q_EMIT longPressed();
        return;
    }
    _hold.start();
}

void TvFocusItem::mouseReleaseEvent(QMouseEvent *event)
{
    const bool held = _holdFired;
    _hold.stop();
    _holdFired = false;
    if (event->button() == Qt::LeftButton && !held && contains(event->position()))
        activate();
}

void TvFocusItem::mouseUngrabEvent()
{
    _hold.stop();
    _holdFired = false;
}

void TvFocusItem::_setOkDown(bool down)
{
    if (_okDown == down)
        return;
    _okDown = down;
    Q_EMIT okPressedChanged();
}

void TvFocusItem::_okRepeat()
{
    if (!_okDown || _longFired)
        return;
    _longFired = true;
    Q_EMIT longPressed();
}

void TvFocusItem::_takeAutofocus()
{
    if (!_autofocus || _autofocusDone || !isComponentComplete() || !window() || !isVisible())
        return;
    _autofocusDone = true;
    forceActiveFocus(Qt::OtherFocusReason);
}

void TvFocusItem::_reveal(int tries)
{
    if (!hasActiveFocus() || !window())
        return;
    if (tvRevealNow(this) || tries <= 0)
        return;
    // A fresh list has no sizes yet: look again after the next frame.
    QPointer<TvFocusItem> self(this);
    tvAfterNextFrame(this, [self, tries] {
        if (self)
            self->_reveal(tries - 1);
    });
}

QString TvFocusItem::_traceName() const
{
    if (!objectName().isEmpty())
        return objectName();
    if (const QQmlContext *context = qmlContext(this)) {
        const QString id = context->nameForObject(this);
        if (!id.isEmpty())
            return id;
    }
    return QString::fromLatin1(metaObject()->className());
}

} // namespace zelvo
