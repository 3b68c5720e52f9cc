#include "app/entry.h"

#include "app/standinstartup.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <clocale>

// Generated with the QML module. Its registration lives in the static
// library and is linked only when something refers to it.
extern void qml_register_types_Zelvo_App();

namespace zelvo {

void prepareProcess(QGuiApplication &app)
{
    Q_UNUSED(app);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Qt sets the locale from the environment when the application object
    // is made; libmpv refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
}

QUrl rootViewUrl(EntryKind kind)
{
    return QUrl(kind == EntryKind::Desktop
                    ? QStringLiteral("qrc:/qt/qml/Zelvo/App/qml/Main.qml")
                    : QStringLiteral("qrc:/qt/qml/Zelvo/App/qml/TvMain.qml"));
}

void prepareQmlEngine(QQmlEngine &engine)
{
    volatile auto registration = &qml_register_types_Zelvo_App;
    Q_UNUSED(registration);
    // Qt 6.4 has no loadFromModule: the module lives under this qrc path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QQuickWindow *loadRootView(QQmlApplicationEngine &engine, EntryKind kind)
{
    prepareQmlEngine(engine);
    engine.load(rootViewUrl(kind));
    const auto roots = engine.rootObjects();
    if (roots.isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(roots.constFirst());
}

int runEntry(int argc, char **argv, EntryKind kind)
{
    QGuiApplication::setApplicationName(QStringLiteral("ZelvoIPTV"));
    QGuiApplication::setOrganizationName(QStringLiteral("Zelvo"));
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    if (kind == EntryKind::Desktop)
        QCoro::waitFor(standInStartUp());
    QQmlApplicationEngine engine;
    if (!loadRootView(engine, kind))
        return 1;
    return app.exec();
}

} // namespace zelvo
