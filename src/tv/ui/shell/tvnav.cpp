#include "tv/ui/shell/tvnav.h"

#include "features/adult/adultlock.h"
#include "features/adult/gateback.h"
#include "tv/ui/kit/dialogs/tvdialogs.h"
#include "tv/ui/shell/tvshell.h"

#include <QCoroSignal>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace zelvo {

// How a page went: once, with the result it was closed with (none unless
// TvNav.pop gave one).
class TvPageOutcome : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    QVariant result;
    QJSValue done;
    QPointer<QJSEngine> engine;

    void finish(const QVariant &value)
    {
        if (finished)
            return;
        finished = true;
        result = value;
        if (done.isCallable() && engine) {
            QJSValue call = std::exchange(done, QJSValue());
            call.call({engine->toScriptValue(value)});
        }
        Q_EMIT over();
    }

Q_SIGNALS:
    void over();
};

namespace {

struct PageTable {
    QMutex lock;
    QHash<QString, QUrl> urls;
};

PageTable &pageTable()
{
    static PageTable table;
    return table;
}

QQuickItem *nearestStack(QQuickItem *item)
{
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        if (it->inherits("QQuickStackView"))
            return it;
    }
    return nullptr;
}

QQuickItem *topOf(QQuickItem *stack)
{
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

int depthOf(QQuickItem *stack)
{
    return stack ? stack->property("depth").toInt() : 0;
}

bool isInside(QQuickItem *item, QQuickItem *ancestor)
{
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        if (it == ancestor)
            return true;
    }
    return false;
}

// The new top page takes the focus, unless something outside the
// navigator holds it (a dialog, the gate page).
void focusTop(QQuickItem *stack)
{
    QQuickItem *top = topOf(stack);
    QQuickWindow *window = stack->window();
    if (!top || !window)
        return;
    QQuickItem *focused = window->activeFocusItem();
    if (!focused || focused == window->contentItem() || isInside(focused, stack))
        top->forceActiveFocus();
}

// One component per page file and engine, kept by the engine.
QQmlComponent *componentFor(QQmlEngine *engine, const QString &name)
{
    const QByteArray key = "_tvNavPage_" + name.toUtf8();
    if (auto *kept = engine->property(key.constData()).value<QQmlComponent *>())
        return kept;
    const QUrl url = TvNav::pageUrl(name);
    if (url.isEmpty()) {
        qWarning().noquote() << "[ZELVO][tv] no page named" << name;
        return nullptr;
    }
    auto *component = new QQmlComponent(engine, url, engine);
    if (component->isError()) {
        qWarning().noquote() << "[ZELVO][tv] the page" << name << "did not load:" << component->errorString();
        delete component;
        return nullptr;
    }
    engine->setProperty(key.constData(), QVariant::fromValue(component));
    return component;
}

// Calls one of the StackView's QML methods.
QJSValue callStack(QQuickItem *stack, const char *method, const QJSValueList &arguments)
{
    QQmlEngine *engine = qmlEngine(stack);
    QJSValue view = engine->newQObject(stack);
    const QJSValue answer = view.property(QLatin1String(method)).callWithInstance(view, arguments);
    if (answer.isError())
        qWarning().noquote() << "[ZELVO][tv]" << method << "failed:" << answer.toString();
    return answer;
}

} // namespace

TvRouteObserver::TvRouteObserver(QObject *parent) : QObject(parent)
{
    connect(&TvDialogs::instance(), &TvDialogs::openCountChanged, this, &TvRouteObserver::_bump);
}

void TvRouteObserver::observe(QQuickItem *navigator)
{
    disconnect(_watch);
    _navigator = navigator;
    _top = topOf(navigator);
    if (navigator)
        _watch = connect(navigator, SIGNAL(currentItemChanged()), this, SLOT(_bump()));
}

void TvRouteObserver::_bump()
{
    // A page taken off below the top changes no current page.
    QQuickItem *top = topOf(_navigator);
    if (sender() == _navigator && top == _top)
        return;
    _top = top;
    ++_changes;
    Q_EMIT changesChanged();
}

void TvPopGuard::setCanPop(bool canPop)
{
    if (canPop == _canPop)
        return;
    _canPop = canPop;
    Q_EMIT canPopChanged();
}

TvNav::TvNav() = default;

TvNav &TvNav::instance()
{
    static TvNav *nav = new TvNav;
    return *nav;
}

TvNav *TvNav::create(QQmlEngine *, QJSEngine *)
{
    TvNav *nav = &instance();
    QQmlEngine::setObjectOwnership(nav, QQmlEngine::CppOwnership);
    return nav;
}

void TvNav::addPage(const QString &name, const QString &module, const QString &file)
{
    QString path = module;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    const QString fileName = file.isEmpty() ? name + QStringLiteral(".qml") : file;
    QMutexLocker locked(&pageTable().lock);
    pageTable().urls.insert(name, QUrl(QStringLiteral("qrc:/qt/qml/%1/%2").arg(path, fileName)));
}

QUrl TvNav::pageUrl(const QString &name)
{
    QMutexLocker locked(&pageTable().lock);
    return pageTable().urls.value(name);
}

void TvNav::setRootNavigator(QQuickItem *navigator)
{
    if (navigator == _root)
        return;
    _root = navigator;
    _observer.observe(navigator);
    Q_EMIT rootNavigatorChanged();
}

QQuickItem *TvNav::navigatorOf(QQuickItem *context) const
{
    if (QQuickItem *stack = nearestStack(context))
        return stack;
    return _root;
}

QQuickItem *TvNav::pageOf(QQuickItem *context)
{
    QQuickItem *stack = nearestStack(context);
    for (QQuickItem *it = context; it && stack; it = it->parentItem()) {
        if (it->parentItem() == stack)
            return it;
    }
    return nullptr;
}

QQuickItem *TvNav::push(QQuickItem *context, const QString &name, const QVariantMap &properties,
                        const QJSValue &done)
{
    return _open(Op::push, context, name, properties, done);
}

QQuickItem *TvNav::replace(QQuickItem *context, const QString &name, const QVariantMap &properties,
                           const QJSValue &done)
{
    return _open(Op::replace, context, name, properties, done);
}

QQuickItem *TvNav::reset(QQuickItem *context, const QString &name, const QVariantMap &properties,
                         const QJSValue &done)
{
    return _open(Op::reset, context, name, properties, done);
}

QQuickItem *TvNav::_open(Op op, QQuickItem *context, const QString &name, const QVariantMap &properties,
                         const QJSValue &done)
{
    QQuickItem *stack = navigatorOf(context);
    QQmlEngine *engine = stack ? qmlEngine(stack) : nullptr;
    QQmlComponent *component = engine ? componentFor(engine, name) : nullptr;
    if (!component) {
        if (done.isCallable())
            QJSValue(done).call({QJSValue(QJSValue::UndefinedValue)});
        return nullptr;
    }
    const QJSValue page = engine->newQObject(component);
    const QJSValue props = engine->toScriptValue(properties);
    QList<QQuickItem *> leaving;
    if (op == Op::replace) {
        leaving.append(topOf(stack));
    } else if (op == Op::reset) {
        for (int i = 0; i < depthOf(stack); ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(stack, "get", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            leaving.append(item);
        }
    }
    const QJSValue opened = op == Op::push      ? callStack(stack, "push", {page, props})
                            : op == Op::replace ? callStack(stack, "replace", {page, props})
                                                : callStack(stack, "replace", {QJSValue(QJSValue::NullValue), page, props});
    for (QQuickItem *gone : std::as_const(leaving))
        _finish(gone, {});
    auto *item = qobject_cast<QQuickItem *>(opened.toQObject());
    if (!item) {
        if (done.isCallable())
            QJSValue(done).call({QJSValue(QJSValue::UndefinedValue)});
        return nullptr;
    }
    _track(item, done, engine);
    focusTop(stack);
    return item;
}

bool TvNav::pop(QQuickItem *context, const QVariant &result)
{
    QQuickItem *stack = navigatorOf(context);
    if (depthOf(stack) < 2)
        return false;
    QQuickItem *top = topOf(stack);
    callStack(stack, "pop", {});
    _finish(top, result);
    focusTop(stack);
    return true;
}

void TvNav::_track(QQuickItem *page, const QJSValue &done, QJSEngine *engine)
{
    auto outcome = std::make_shared<TvPageOutcome>();
    outcome->done = done;
    outcome->engine = engine;
    _pending.insert(page, outcome);
    connect(page, &QObject::destroyed, this, [this, page] { _finish(page, {}); });
}

void TvNav::_finish(QQuickItem *page, const QVariant &result)
{
    const std::shared_ptr<TvPageOutcome> outcome = _pending.take(page);
    if (outcome)
        outcome->finish(result);
}

QCoro::Task<QVariant> TvNav::resultOf(QQuickItem *page)
{
    const std::shared_ptr<TvPageOutcome> outcome = instance()._pending.value(page);
    if (!outcome)
        co_return QVariant();
    if (!outcome->finished) {
        auto waiting = qCoro(outcome.get(), &TvPageOutcome::over);
        co_await std::move(waiting);
    }
    const QVariant result = outcome->result;
    co_return result;
}

QCoro::Task<QVariant> TvNav::pushForResult(QQuickItem *context, QString name, QVariantMap properties)
{
    QQuickItem *page = instance().push(context, name, properties);
    if (!page)
        co_return QVariant();
    QCoro::Task<QVariant> waiting = resultOf(page);
    const QVariant result = co_await waiting;
    co_return result;
}

bool TvNav::backAtRoot(QQuickItem *root)
{
    QQuickWindow *window = root ? root->window() : nullptr;
    if (!window)
        return false;
    AdultLock &lock = AdultLock::instance();
    GateBack *gateBack = lock.gateBack();
    if (gateBack && gateBack->didPopRoute())
        return true;
    // Nothing under the gate page pops.
    if (lock.gateRaised())
        return true;
    QQuickItem *focused = window->activeFocusItem();
    QQuickItem *stack = navigatorOf(focused ? focused : root);
    if (!stack)
        return false;
    QQuickItem *top = topOf(stack);
    auto *guard = top ? qobject_cast<TvPopGuard *>(qmlAttachedPropertiesObject<TvPopGuard>(top, false)) : nullptr;
    if (guard && !guard->canPop()) {
        Q_EMIT guard->refused();
        return true;
    }
    if (depthOf(stack) > 1)
        pop(stack);
    else if (stack == _root)
        TvShell::instance().leaveApp();
    return true;
}

void TvNav::resetForTest()
{
    setRootNavigator(nullptr);
    const auto pending = std::exchange(_pending, {});
    for (const auto &outcome : pending)
        outcome->finish({});
}

} // namespace zelvo

#include "tvnav.moc"
