/*
 * Lets the settings hooks open the player's QML sheets from C++. A hook call goes through
 * openSheet(), which finds the sheets object in the anchor's engine, calls the named method with
 * the anchor first and a callback last, and passes the sheet's answer back through a SheetAnswer.
 * installPlayerSheetBridge() has to run before the hooks can reach these sheets.
 */
#include "ui/player/playersheetbridge.h"

#include "core/log.h"
#include "ui/settings/settingshooks.h"

#include <QJSValue>
#include <QPointer>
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
    Q_INVOKABLE void take(const QVariant &value = QVariant())
    {
        // Emptying _done before calling it means a second answer, or one given from inside the
        // callback, reaches nobody.
        if (auto done = std::exchange(_done, nullptr))
            done(value);
        // Deferred because the call comes from script that may still be using this object.
        deleteLater();
    }

private:
    std::function<void(const QVariant &)> _done;
};

// The module's sheets singleton, reached through a small object that
// imports the module: the settings page alone does not import it, and its
// QML types are not known by name before that.
QJSValue playerSheets(QQmlEngine &engine)
{
    static const char *const key = "zelvoPlayerSheets";
    // The helper is cached as a property of the engine, so each engine builds its own once and
    // later calls reuse it.
    auto *reach = engine.property(key).value<QObject *>();
    if (!reach) {
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Zelvo.Player\nQtObject { readonly property var sheets: PlayerSheets }\n",
                          QUrl(QStringLiteral("qrc:/zelvo-app/PlayerSheetsReach.qml")));
        reach = component.create();
        if (!reach) {
            zlog("settings", component.errorString(), LogLevel::warning);
            // The undefined value makes the isCallable() test in openSheet() fail, so the caller
            // still gets an answer.
            return {};
        }
        // As the engine's child the helper lives as long as the engine, and C++ ownership keeps
        // the script garbage collector from deleting it while the property still points at it.
        reach->setParent(&engine);
        QQmlEngine::setObjectOwnership(reach, QQmlEngine::CppOwnership);
        engine.setProperty(key, QVariant::fromValue(reach));
    }
    return engine.newQObject(reach).property(QStringLiteral("sheets"));
}

// Calls PlayerSheets.<method>(anchor, arguments…, done) in the anchor's
// engine; a missing engine or sheet answers at once as dismissed.
void openSheet(QQuickItem *anchor, const QString &method, QJSValueList arguments,
               const std::function<void(const QVariant &)> &done)
{
    QQmlEngine *engine = anchor ? qmlEngine(anchor) : nullptr;
    QJSValue sheets = engine ? playerSheets(*engine) : QJSValue();
    const QJSValue open = sheets.property(method);
    if (!open.isCallable()) {
        zlog("settings", QStringLiteral("the player's sheets are not loaded"), LogLevel::warning);
        if (done)
            done(QVariant());
        return;
    }
    auto *answer = new SheetAnswer(done, engine);
    QQmlEngine::setObjectOwnership(answer, QQmlEngine::CppOwnership);
    arguments.prepend(engine->newQObject(anchor));
    arguments.append(engine->newQObject(answer).property(QStringLiteral("take")));
    const QJSValue opened = open.callWithInstance(sheets, arguments);
    // A sheet that threw may never answer, so an empty answer is given for it; if it had answered
    // before throwing, take() calls nothing more.
    if (opened.isError()) {
        zlog("settings", QStringLiteral("sheet %1 failed: %2").arg(method, opened.toString()), LogLevel::warning);
        answer->take();
    }
}

} // namespace

void installPlayerSheetBridge()
{
    SettingsHooks &hooks = SettingsHooks::instance();
    hooks.pickSubtitleEncoding = [](QQuickItem *anchor, const QVariant &current,
                                    std::function<void(const QVariant &)> done) {
        openSheet(anchor, QStringLiteral("pickSubtitleEncoding"), {QJSValue(current.toString())}, done);
    };
    hooks.showSubtitleStyleSheet = [](QQuickItem *anchor, const QVariant &,
                                      std::function<void(const QVariant &)> done) {
        openSheet(anchor, QStringLiteral("showSubtitleStyleSheet"), {}, done);
    };
}

} // namespace zelvo

#include "playersheetbridge.moc"
