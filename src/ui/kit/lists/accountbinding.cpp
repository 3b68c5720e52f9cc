/*
 * Turns changes of the application state and the bound store into hook signals and a growing
 * revision. componentComplete connects to the state, then _bind records the store and account id
 * and connects the followed names to _onData. When the state changes, _onApp compares it with
 * those records and swaps the connections if they differ. dispose undoes both steps and clears
 * _live, without which mounted is false and no hook runs.
 */
#include "ui/kit/lists/accountbinding.h"

#include "data/userstore/userstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"

#include <QMetaProperty>
#include <QVariantMap>

namespace zelvo {

namespace {

QQuickItem *nearestStack(QQuickItem *from)
{
    for (QQuickItem *it = from; it; it = it->parentItem()) {
        if (it->inherits("QQuickStackView"))
            return it;
    }
    return nullptr;
}

} // namespace

AccountBinding::AccountBinding(QObject *parent)
    : QObject(parent)
{
}

AccountBinding::~AccountBinding()
{
    dispose();
}

void AccountBinding::componentComplete()
{
    if (_live)
        return;
    // A view set beforehand, even a null one, turns this search off.
    if (!_viewSet) {
        for (QObject *owner = parent(); owner && !_view; owner = owner->parent())
            _view = qobject_cast<QQuickItem *>(owner);
    }
    _live = true;
    _app = &AppState::instance();
    // Only the state's own notifications: its catalogue, phase and progress
    // notifiers never change the store or the account.
    _appConnection = connect(_app, &AppState::changed, this, &AccountBinding::_onApp);
    _bind();
}

void AccountBinding::dispose()
{
    // The destructor calls this again after an explicit tear-down; the flag makes the second call
    // do nothing.
    if (!_live)
        return;
    _live = false;
    disconnect(_appConnection);
    _unbind();
}

void AccountBinding::setListenables(const QStringList &names)
{
    if (names == _names)
        return;
    _names = names;
    // Before set-up the names are only kept, for componentComplete to bind. Afterwards all
    // connections are remade, because _bound does not record which name each belongs to.
    if (_live) {
        _unbind();
        _bind();
    }
    emit listenablesChanged();
}

void AccountBinding::setView(QQuickItem *view)
{
    _viewSet = true;
    if (_view == view)
        return;
    _view = view;
    emit viewChanged();
}

bool AccountBinding::hasStore() const
{
    return !_store.isNull();
}

UserStore *AccountBinding::boundStore() const
{
    return _store.data();
}

bool AccountBinding::mounted() const
{
    if (!_live)
        return false;
    // With no view set and none found there is nothing to ask for a window, so a live binding
    // counts as mounted.
    if (!_viewSet && !_view)
        return true;
    return _view && _view->window();
}

void AccountBinding::_bind()
{
    UserStore *store = _app ? _app->userStore() : nullptr;
    const std::optional<Profile> &profile = _app ? _app->profile() : std::optional<Profile>();
    _store = store;
    _accountId = profile ? std::optional<QString>(profile->id()) : std::nullopt;
    if (store) {
        for (const QString &name : std::as_const(_names)) {
            if (name == QLatin1String("adultLock"))
                _follow(&AdultLock::instance(), QStringLiteral("changed"));
            else
                _follow(store, name);
        }
    }
    emit boundChanged();
}

void AccountBinding::_follow(QObject *notifier, const QString &name)
{
    // The name is tried as a property with a notify signal, then as a signal without arguments. If
    // neither fits, only this name goes unfollowed.
    const QMetaObject *meta = notifier->metaObject();
    QMetaMethod signal;
    const int property = meta->indexOfProperty(name.toLatin1().constData());
    if (property >= 0 && meta->property(property).hasNotifySignal())
        signal = meta->property(property).notifySignal();
    else if (const int index = meta->indexOfSignal((name + QStringLiteral("()")).toLatin1().constData()); index >= 0)
        signal = meta->method(index);
    if (!signal.isValid()) {
        qWarning().noquote() << "[ZELVO][kit] nothing to follow named" << name;
        return;
    }
    // The slot is found by its text signature, so renaming _onData or giving it parameters means
    // changing this string too.
    static const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("_onData()"));
    _bound.append(connect(notifier, signal, this, slot));
}

void AccountBinding::_unbind()
{
    for (const QMetaObject::Connection &connection : std::as_const(_bound))
        disconnect(connection);
    _bound.clear();
}

void AccountBinding::_onApp()
{
    if (!_app)
        return;
    const std::optional<Profile> &profile = _app->profile();
    const std::optional<QString> id = profile ? std::optional<QString>(profile->id()) : std::nullopt;
    if (_store.data() == _app->userStore() && id == _accountId)
        return;
    // Rebinding happens even off screen, so a hidden view still follows the right store; only the
    // hook and the rebuild are skipped.
    _unbind();
    _bind();
    if (!mounted())
        return;
    emit accountChanged();
    _rebuild();
}

void AccountBinding::_onData()
{
    if (!mounted())
        return;
    emit accountData();
    _rebuild();
}

void AccountBinding::_rebuild()
{
    ++_revision;
    emit revisionChanged();
}

QVariant AccountBinding::routeOf(QQuickItem *context)
{
    if (!context || !context->window())
        return {};
    QQuickItem *stack = nearestStack(context);
    QQuickItem *page = nullptr;
    for (QQuickItem *it = context; it && stack && !page; it = it->parentItem()) {
        if (it->parentItem() == stack)
            page = it;
    }
    if (!page)
        return {};
    QQuickItem *first = nullptr;
    QMetaObject::invokeMethod(stack, "get", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    // Index 0 is the bottom of the stack, with no page beneath it to return to.
    if (first == page)
        return {};
    return QVariantMap{{QStringLiteral("stack"), QVariant::fromValue(stack)},
                       {QStringLiteral("page"), QVariant::fromValue(page)}};
}

} // namespace zelvo
