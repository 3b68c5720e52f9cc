/*
 * Opens pages on the StackView around a given item, or on the root navigator when none surrounds
 * it. Opening a title or channel first goes through _gate(), which may wait for a PIN answer
 * before it runs the rest as a callback; account forms answer later in the same way, through a
 * NavStep. Because of these waits, callers' items are held in QPointers. The other methods answer
 * where an item sits in its stack, read kinds and keys from items passed by QML, and open or
 * refresh accounts through AppState.
 */
#include "ui/shell/navigation.h"
#include "ui/shell/pageregistry.h"

#include "ui/shell/desktopkeys.h"
#include "ui/shell/shellnav.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace zelvo {

namespace {

QQuickItem *nearestStack(QQuickItem *context)
{
    // Starts at the context itself, so a StackView passed in is its own nearest stack.
    for (QQuickItem *it = context; it; it = it->parentItem()) {
        if (it->inherits("QQuickStackView"))
            return it;
    }
    return nullptr;
}

QQuickItem *stackPage(QQuickItem *stack, int index)
{
    // Stays null without a stack, or when the call yields no item.
    QQuickItem *page = nullptr;
    if (stack)
        QMetaObject::invokeMethod(stack, "get", Q_RETURN_ARG(QQuickItem *, page), Q_ARG(int, index));
    return page;
}

ItemPtr catalogItem(const QVariant &item)
{
    const QString key = Navigation::keyOf(item);
    // An empty key skips the catalog lookup; guards() answers false for the null this gives.
    return key.isEmpty() ? nullptr : AppState::instance().catalog()->item(key);
}

void call(const QJSValue &done, bool value)
{
    // done is optional for callers in QML: anything that is not a function is ignored.
    if (done.isCallable())
        QJSValue(done).call({QJSValue(value)});
}

} // namespace

// A C++ step handed to QML as a callable (a PIN dialog's answer, a form's
// result); it goes after its first call.
class NavStep : public QObject {
    Q_OBJECT
public:
    NavStep(std::function<void(QVariant)> step, QObject *parent)
        : QObject(parent)
        , _step(std::move(step))
    {
    }
    Q_INVOKABLE void run(const QVariant &value)
    {
        // Held in a local while it runs. deleteLater() leaves the deletion to the event loop, so
        // the object is still there during the step.
        auto step = std::move(_step);
        deleteLater();
        if (step)
            step(value);
    }

private:
    std::function<void(QVariant)> _step;
};

QUrl Navigation::pageUrl(const QString &name)
{
    return PageRegistry::url(name);
}

// page is either a ready component object or the name of a registered page. Gives the new page's
// item, or null when there is no navigator or engine, the name is unknown or the push fails.
QQuickItem *Navigation::push(QQuickItem *context, const QVariant &page, const QVariantMap &properties)
{
    QQuickItem *stack = navigatorOf(context);
    QQmlEngine *engine = stack ? qmlEngine(stack) : nullptr;
    if (!engine)
        return nullptr;
    QObject *component = page.value<QObject *>();
    if (!component) {
        // One component per page file and engine.
        const QString name = page.toString();
        // The component is kept as a dynamic property of the engine, for instance
        // "_navPage_ServerScreen", so a second push of that page reuses it. As the engine's child
        // it lives as long as the engine does.
        const QString key = QStringLiteral("_navPage_") + name;
        component = engine->property(qPrintable(key)).value<QObject *>();
        if (!component) {
            const QUrl url = PageRegistry::url(name);
            if (url.isEmpty()) {
                qWarning().noquote() << "[ZELVO][nav] no page named" << name;
                return nullptr;
            }
            component = new QQmlComponent(engine, url, engine);
            engine->setProperty(qPrintable(key), QVariant::fromValue(component));
        }
    }
    // StackView's push is called as a script function on the stack, with the component and the
    // initial properties as its arguments; a script error comes back as a value and has to be
    // tested for.
    QJSValue view = engine->newQObject(stack);
    const QJSValue pushed = view.property(QStringLiteral("push"))
                                .callWithInstance(view, {engine->newQObject(component), engine->toScriptValue(properties)});
    if (pushed.isError())
        qWarning().noquote() << "[ZELVO][nav] push failed:" << pushed.toString();
    return qobject_cast<QQuickItem *>(pushed.toQObject());
}

void Navigation::_gate(QQuickItem *context, const QVariant &item, std::function<void()> next)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    // An unguarded item goes on at once, before this method returns; a guarded one goes on only
    // when the PIN answer arrives.
    if (!guards(item) || !engine) {
        next();
        return;
    }
    QPointer<QQuickItem> caller(context);
    // By the time of the answer the calling page may be gone. next runs only on a yes with the
    // caller still mounted; otherwise it is dropped, along with whatever it would have reported.
    auto *step = new NavStep(
        [caller, next = std::move(next)](const QVariant &ok) {
            if (ok.toBool() && caller && isMounted(caller))
                next();
        },
        this);
    QObject *pin = engine->singletonInstance<QObject *>(qmlTypeId("Zelvo.Adult", 1, 0, "AdultPin"));
    if (!pin) {
        // Without the dialog the answer is no: next does not run, and running the step also
        // disposes of it.
        step->run(false);
        return;
    }
    QMetaObject::invokeMethod(pin, "adultGate", Q_ARG(QQuickItem *, context), Q_ARG(QString, keyOf(item)),
                              Q_ARG(QJSValue, engine->newQObject(step).property(QStringLiteral("run"))));
}

void Navigation::openItem(QQuickItem *context, const QVariant &item, const QVariant &list, const QJSValue &done)
{
    unfocus(context);
    QPointer<QQuickItem> caller(context);
    _gate(context, item, [this, caller, item, list, done] {
        // The titles passed along with a movie leave out those the lock guards; a missing or null
        // list becomes an empty one.
        const QVariantList kept = list.isValid() && !list.isNull() ? unguarded(list.toList()) : QVariantList();
        const QString kind = kindOf(item);
        if (kind == QLatin1String("live")) {
            // openChannel() calls done itself, so returning here avoids a second call.
            openChannel(caller, item, QVariantList{item}, done);
            return;
        }
        if (kind == QLatin1String("movie"))
            push(caller, QStringLiteral("MovieDetailScreen"),
                 {{QStringLiteral("movie"), item}, {QStringLiteral("list"), kept}});
        else if (kind == QLatin1String("series"))
            push(caller, QStringLiteral("SeriesDetailScreen"), {{QStringLiteral("series"), item}});
        call(done, true);
    });
}

void Navigation::openChannel(QQuickItem *context, const QVariant &channel, const QVariant &list,
                             const QJSValue &done)
{
    unfocus(context);
    QPointer<QQuickItem> caller(context);
    _gate(context, channel, [this, caller, channel, list, done] {
        // Without a list the player gets one that holds just this channel.
        const QVariant channels = list.isValid() && !list.isNull() ? list : QVariant(QVariantList{channel});
        push(caller, QStringLiteral("PlayerScreen"),
             {{QStringLiteral("channel"), channel}, {QStringLiteral("channels"), channels}});
        call(done, true);
    });
}

void Navigation::openSettings(QQuickItem *context)
{
    unfocus(context);
    // In the wide shell the settings are a tab to switch to; elsewhere they are pushed as a page
    // of their own.
    if (inWideShell(context))
        ShellNav::instance().setTab(ShellNav::settings);
    else
        push(context, QStringLiteral("SettingsPage"));
}

void Navigation::openHomeMedia(QQuickItem *context)
{
    unfocus(context);
    if (inWideShell(context))
        ShellNav::instance().setTab(ShellNav::homeMedia);
    else
        push(context, QStringLiteral("ServerScreen"));
}

void Navigation::openAccounts(QQuickItem *context)
{
    unfocus(context);
    push(context, QStringLiteral("ProfilesScreen"));
}

// Shows the account form and passes its answer on once. A null profile asks for a new account, an
// id edits that one.
void Navigation::_editAccount(QQuickItem *context, const QVariant &profile,
                              std::function<void(QVariant)> returned)
{
    QQuickItem *form = push(context, QStringLiteral("ProfileEditScreen"), {{QStringLiteral("profile"), profile}});
    if (!form) {
        // An invalid value reads as an empty string, so callers take the same path as for a form
        // left without saving.
        returned({});
        return;
    }
    auto *step = new NavStep(std::move(returned), this);
    // The form's signal is declared in QML and unknown at compile time, hence the connection by
    // name.
    connect(form, SIGNAL(returned(QVariant)), step, SLOT(run(QVariant)));
}

void Navigation::openAddAccount(QQuickItem *context, const QJSValue &done)
{
    unfocus(context);
    _editAccount(context, QVariant::fromValue(nullptr), [this, done](const QVariant &saved) {
        if (saved.toString().isEmpty()) {
            call(done, false);
            return;
        }
        // done gets true whatever the opening reports, since the account has been saved by then.
        _open(saved.toString(), [done](bool) { call(done, true); });
    });
}

void Navigation::openEditAccount(QQuickItem *context, const QJSValue &done)
{
    const QString open = openAccountId();
    // With no account open there is nothing to edit, so the step turns into adding one.
    if (open.isEmpty()) {
        openAddAccount(context, done);
        return;
    }
    unfocus(context);
    _editAccount(context, open, [this, done](const QVariant &saved) {
        if (saved.toString().isEmpty()) {
            call(done, false);
            return;
        }
        // The refresh waits until the edited account has been opened again, so that it works on
        // the new data. done does not wait for the refresh to finish.
        _open(saved.toString(), [done](bool) {
            refresh();
            call(done, true);
        });
    });
}

void Navigation::openDownloads(QQuickItem *context)
{
    unfocus(context);
    push(context, QStringLiteral("DownloadsScreen"));
}

void Navigation::openWatched(QQuickItem *context)
{
    unfocus(context);
    // The history page is told which of its lists to show.
    push(context, QStringLiteral("HistoryScreen"), {{QStringLiteral("list"), QStringLiteral("watched")}});
}

void Navigation::openFollows(QQuickItem *context)
{
    unfocus(context);
    push(context, QStringLiteral("FollowsScreen"));
}

void Navigation::openReceiveFromPhone(QQuickItem *context)
{
    unfocus(context);
    push(context, QStringLiteral("ReceiveFromPhoneScreen"));
}

QQuickItem *Navigation::navigatorOf(QQuickItem *context)
{
    if (QQuickItem *stack = nearestStack(context))
        return stack;
    return DesktopKeys::rootNavigator();
}

QQuickItem *Navigation::pageOf(QQuickItem *context)
{
    QQuickItem *stack = nearestStack(context);
    // A page is the stack's direct child, so the climb stops at the item whose parent is the
    // stack. Null when the context lies in no stack or is the stack itself; onFirstRoute() and
    // onTopRoute() both count that as true.
    for (QQuickItem *it = context; it && stack; it = it->parentItem()) {
        if (it->parentItem() == stack)
            return it;
    }
    return nullptr;
}

bool Navigation::onFirstRoute(QQuickItem *context)
{
    QQuickItem *page = pageOf(context);
    return !page || stackPage(nearestStack(context), 0) == page;
}

bool Navigation::onTopRoute(QQuickItem *context)
{
    QQuickItem *page = pageOf(context);
    // A page was found, so there is a stack around the context and the pointer can be used
    // unchecked.
    return !page || nearestStack(context)->property("currentItem").value<QQuickItem *>() == page;
}

bool Navigation::inWideShell(QQuickItem *context)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    // Both conditions matter: at a width of 600 the shell's first page gives true, at 599 false,
    // and a page pushed above it gives false at any width.
    return window && window->width() >= 600 && onFirstRoute(context);
}

void Navigation::unfocus(QQuickItem *context)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    if (!window)
        return;
    QQuickItem *focused = window->activeFocusItem();
    // The root item is what holds the focus when no control does, so it is left as it is.
    if (focused && focused != window->contentItem())
        focused->setFocus(false);
}

void Navigation::closePopups(QQuickItem *context)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    if (!window)
        return;
    // Collected before the first is closed, and held weakly, because closing one popup may destroy
    // another in the list. The two searches can meet the same popup, hence the contains() test.
    QList<QPointer<QObject>> open;
    const QList<QObject *> roots{window, window->contentItem()};
    for (QObject *root : roots) {
        const QList<QObject *> all = root->findChildren<QObject *>();
        for (QObject *object : all) {
            if (object->inherits("QQuickPopup") && object->property("visible").toBool()
                && !open.contains(object))
                open.append(object);
        }
    }
    for (const QPointer<QObject> &popup : std::as_const(open)) {
        if (popup)
            QMetaObject::invokeMethod(popup, "close");
    }
}

QString Navigation::keyOf(const QVariant &item)
{
    // QML passes either an item map, whose "key" entry counts, or the key itself as a string.
    if (item.canConvert<QVariantMap>() && item.typeId() != QMetaType::QString)
        return item.toMap().value(QStringLiteral("key")).toString();
    return item.toString();
}

QString Navigation::kindOf(const QVariant &item)
{
    const QString key = keyOf(item);
    for (const char *kind : {"live", "movie", "series"}) {
        // The colon belongs to the match: "movie:12" is a movie, while "movies:12" has no kind and
        // gives an empty string.
        if (key.startsWith(QLatin1String(kind) + QLatin1Char(':')))
            return QString::fromLatin1(kind);
    }
    return {};
}

bool Navigation::guards(const QVariant &item)
{
    const ItemPtr found = catalogItem(item);
    return found && AdultLock::instance().guards(*found);
}

QVariantList Navigation::unguarded(const QVariantList &items)
{
    // While the lock guards nothing, the list goes back whole without a catalog lookup for each
    // item.
    if (!AdultLock::instance().guarding())
        return items;
    QVariantList kept;
    for (const QVariant &item : items) {
        if (!guards(item))
            kept.append(item);
    }
    return kept;
}

QString Navigation::openAccountId()
{
    const auto &profile = AppState::instance().profile();
    // Empty when no account is open, which openEditAccount() relies on.
    return profile ? profile->id() : QString();
}

QVariant Navigation::accountName(const QString &id)
{
    for (const Profile &profile : AppState::instance().profiles().profiles()) {
        if (profile.id() == id)
            return profile.name();
    }
    // An unknown id gives an invalid value, not an empty name.
    return {};
}

void Navigation::openAccount(const QString &id, const QJSValue &done)
{
    _open(id, [done](bool opened) { call(done, opened); });
}

QCoro::Task<void> Navigation::_open(QString id, std::function<void(bool)> done)
{
    // This object may be destroyed while the coroutine is suspended, so it is checked again before
    // done is called. id and done are taken by value and live in the coroutine itself.
    QPointer<Navigation> self(this);
    AppState &state = AppState::instance();
    std::optional<Profile> found;
    for (const Profile &profile : state.profiles().profiles()) {
        // A copy, so it stays valid if the list of profiles changes during the opening.
        if (profile.id() == id)
            found = profile;
    }
    if (found) {
        QCoro::Task<void> opening = state.openProfile(*found);
        co_await opening;
    }
    if (self && done)
        done(found.has_value());
}

void Navigation::refresh()
{
    AppState::instance().refresh(); // runs on by itself; it never fails
}

} // namespace zelvo

#include "navigation.moc"
