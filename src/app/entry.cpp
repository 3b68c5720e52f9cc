#include "app/entry.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <clocale>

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

QQuickWindow *loadRootView(QQmlApplicationEngine &engine, EntryKind kind)
{
    // Qt 6.4 has no loadFromModule: the module lives under this qrc path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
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
    QQmlApplicationEngine engine;
    if (!loadRootView(engine, kind))
        return 1;
    return app.exec();
}

} // namespace zelvo
