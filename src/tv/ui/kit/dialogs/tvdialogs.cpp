#include "tv/ui/kit/dialogs/tvdialogs.h"

#include "core/log.h"

#include <QCoroSignal>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <utility>

namespace zelvo {

namespace {

// Waits for one dialog: its closedWith(result), or its end without one
// (the window went first). Answers once, then goes.
class DialogWait : public QObject {
    Q_OBJECT
public:
    explicit DialogWait(std::function<void(const QVariant &)> done) : _done(std::move(done)) {}

    Q_INVOKABLE void closedWith(const QVariant &result) { answer(result); }
    void answer(const QVariant &result)
    {
        if (auto done = std::exchange(_done, nullptr)) {
            done(result);
            Q_EMIT answered(result);
            deleteLater();
        }
    }

Q_SIGNALS:
    void answered(const QVariant &result);

private:
    std::function<void(const QVariant &)> _done;
};

// Holds the result of one show() for its coroutine.
class DialogResult : public QObject {
    Q_OBJECT
public:
    void set(const QVariant &result)
    {
        value = result;
        done = true;
        Q_EMIT ready();
    }
    QVariant value;
    bool done = false;

Q_SIGNALS:
    void ready();
};

// The launch gate's, when the PIN pages registered it in this engine and
// it is up: dialogs opened over the gate page close before the gate on Back.
void holdOnGate(QQmlEngine &engine, QObject *popup)
{
    const int type = qmlTypeId("Zelvo.Tv.Kit", 1, 0, "LaunchGate");
    QObject *gate = type >= 0 ? engine.singletonInstance<QObject *>(type) : nullptr;
    if (gate && gate->property("raised").toBool())
        QMetaObject::invokeMethod(gate, "holdDialog", Q_ARG(QObject *, popup));
}

} // namespace

TvDialogs &TvDialogs::instance()
{
    static TvDialogs *dialogs = new TvDialogs;
    return *dialogs;
}

TvDialogs *TvDialogs::create(QQmlEngine *, QJSEngine *)
{
    TvDialogs *dialogs = &instance();
    QQmlEngine::setObjectOwnership(dialogs, QQmlEngine::CppOwnership);
    return dialogs;
}

QUrl TvDialogs::fileUrl(const QString &file)
{
    if (file.contains(QLatin1Char(':')))
        return QUrl(file);
    const QString name = file.endsWith(QStringLiteral(".qml")) ? file : file + QStringLiteral(".qml");
    return QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/Tv/Kit/") + name);
}

void TvDialogs::_count(int delta)
{
    _open += delta;
    Q_EMIT openCountChanged();
}

QObject *TvDialogs::_make(QQuickItem *anchor, const QString &file, const QVariantMap &properties,
                          std::function<void(const QVariant &)> done)
{
    QQmlEngine *engine = anchor ? qmlEngine(anchor) : nullptr;
    QQuickWindow *window = anchor ? anchor->window() : nullptr;
    if (!engine || !window) {
        zlog("tv", QStringLiteral("dialog %1: no window to open over").arg(file), LogLevel::warning);
        done(QVariant());
        return nullptr;
    }
    QQmlComponent component(engine, fileUrl(file));
    QVariantMap initial = properties;
    initial.insert(QStringLiteral("parent"), QVariant::fromValue<QObject *>(window->contentItem()));
    QObject *popup = component.isReady() ? component.createWithInitialProperties(initial) : nullptr;
    if (!popup || popup->metaObject()->indexOfSignal("closedWith(QVariant)") < 0) {
        zlog("tv", QStringLiteral("dialog %1 did not load: %2").arg(file, component.errorString()),
             LogLevel::warning);
        delete popup;
        done(QVariant());
        return nullptr;
    }
    // The window's root keeps it; it goes after it closed.
    popup->setParent(window->contentItem());
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::CppOwnership);

    _count(1);
    const QPointer<QObject> held(popup);
    // The focus goes back where it was, before the caller hears the result
    // (which may move it on).
    const QPointer<QQuickItem> focusBefore(window->activeFocusItem());
    auto *wait = new DialogWait([this, held, focusBefore, done = std::move(done)](const QVariant &result) {
        _count(-1);
        if (held)
            held->deleteLater();
        if (focusBefore && focusBefore->isVisible() && focusBefore->window())
            focusBefore->forceActiveFocus(Qt::PopupFocusReason);
        done(result);
    });
    connect(popup, SIGNAL(closedWith(QVariant)), wait, SLOT(closedWith(QVariant)));
    connect(popup, &QObject::destroyed, wait, [wait] { wait->answer(QVariant()); });
    holdOnGate(*engine, popup);
    QMetaObject::invokeMethod(popup, "open");
    return popup;
}

QCoro::Task<QVariant> TvDialogs::show(QQuickItem *anchor, QString file, QVariantMap properties)
{
    auto result = std::make_unique<DialogResult>();
    DialogResult *slot = result.get();
    instance()._make(anchor, file, properties, [slot = QPointer<DialogResult>(slot)](const QVariant &value) {
        if (slot)
            slot->set(value);
    });
    if (!slot->done) {
        auto ready = qCoro(slot, &DialogResult::ready);
        co_await ready;
    }
    QVariant value = slot->value;
    co_return value;
}

void TvDialogs::open(QQuickItem *anchor, const QString &file, const QVariantMap &properties,
                     std::function<void(const QVariant &)> done)
{
    instance()._make(anchor, file, properties, std::move(done));
}

void TvDialogs::open(QQuickItem *anchor, const QString &file, const QVariantMap &properties, const QJSValue &done)
{
    QJSValue callback = done;
    _make(anchor, file, properties, [callback, anchor = QPointer<QQuickItem>(anchor)](const QVariant &result) mutable {
        if (!callback.isCallable())
            return;
        QJSEngine *engine = anchor ? qjsEngine(anchor) : nullptr;
        callback.call({engine && result.isValid() ? engine->toScriptValue(result) : QJSValue()});
    });
}

} // namespace zelvo

#include "tvdialogs.moc"
