/*
 * Opens a sheet by calling a method on a QML singleton and carries its answer back to a C++
 * callback. singletonOf finds the singleton through a small cached object, and callQmlSheet adds
 * the anchor and a one-shot answer function to the arguments. When the call cannot be made or
 * throws, the callback still gets an invalid value, so the caller is not left waiting.
 */
#include "ui/kit/dialogs/qmlsheetcall.h"

#include "core/log.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <utility>

namespace zelvo {

namespace {

// Hands a sheet's answer, once, to the hook's callback.
class SheetAnswer : public QObject {
    Q_OBJECT
public:
    SheetAnswer(std::function<void(const QVariant &)> done, QObject *parent)
        : QObject(parent), _done(std::move(done))
    {
    }
    // The default lets a sheet call it with no argument, which arrives as an invalid QVariant, the
    // same as a dismissal.
    Q_INVOKABLE void take(const QVariant &value = QVariant())
    {
        // The callback is taken out before it runs, so a second call, even one made from inside
        // it, finds nothing to call.
        if (auto done = std::exchange(_done, nullptr))
            done(value);
        // Deletion is deferred because the script is still inside a call on this object.
        deleteLater();
    }

private:
    std::function<void(const QVariant &)> _done;
};

// The module's singleton, reached through a small object that imports the
// module: the caller's own QML does not import it, and its types are not
// known by name before that.
QJSValue singletonOf(QQmlEngine &engine, const QString &module, const QString &singleton, const char *tag)
{
    // The cache lives on the engine, one entry per singleton: module "A.B" with "C" is kept under
    // "zelvoReach.A.B.C".
    const QByteArray key = "zelvoReach." + module.toUtf8() + '.' + singleton.toUtf8();
    auto *reach = engine.property(key.constData()).value<QObject *>();
    if (!reach) {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQml\nimport %1\nQtObject { readonly property var target: %2 }\n")
                              .arg(module, singleton)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/zelvo-app/%1Reach.qml").arg(singleton)));
        reach = component.create();
        // A failure is not cached, so the next call tries the import again.
        if (!reach) {
            zlog(tag, component.errorString(), LogLevel::warning);
            return {};
        }
        // The engine owns the object and destroys it with itself; C++ ownership keeps the script's
        // garbage collector from deleting it while the cache points to it.
        reach->setParent(&engine);
        QQmlEngine::setObjectOwnership(reach, QQmlEngine::CppOwnership);
        engine.setProperty(key.constData(), QVariant::fromValue(reach));
    }
    return engine.newQObject(reach).property(QStringLiteral("target"));
}

} // namespace

void callQmlSheet(QQuickItem *anchor, const QString &module, const QString &singleton, const QString &method,
                  QJSValueList arguments, const std::function<void(const QVariant &)> &done, const char *tag)
{
    // Without an engine the target stays undefined, and so does its property, so the one
    // isCallable check covers a missing engine, module or method.
    QQmlEngine *engine = anchor ? qmlEngine(anchor) : nullptr;
    QJSValue target = engine ? singletonOf(*engine, module, singleton, tag) : QJSValue();
    const QJSValue open = target.property(method);
    if (!open.isCallable()) {
        zlog(tag, QStringLiteral("%1.%2 is not loaded").arg(singleton, method), LogLevel::warning);
        if (done)
            done(QVariant());
        return;
    }
    // Parented to the engine, so an answer that is never given is freed with it at the latest.
    auto *answer = new SheetAnswer(done, engine);
    QQmlEngine::setObjectOwnership(answer, QQmlEngine::CppOwnership);
    // Arguments ("a", 2) reach the method as (anchor, "a", 2, take).
    arguments.prepend(engine->newQObject(anchor));
    arguments.append(engine->newQObject(answer).property(QStringLiteral("take")));
    const QJSValue opened = open.callWithInstance(target, arguments);
    if (opened.isError()) {
        zlog(tag, QStringLiteral("sheet %1 failed: %2").arg(method, opened.toString()), LogLevel::warning);
        // If the sheet answered before it threw, the callback is already spent and is not called
        // again.
        answer->take();
    }
}

} // namespace zelvo

#include "qmlsheetcall.moc"
