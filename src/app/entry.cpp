#include "app/entry.h"

#include "core/log.h"

#include "ui/kit/theme/apppalettecontext.h"
#include "ui/kit/theme/apptheme.h"
#include "ui/kit/style/styletheme.h"

#include "ui/kit/images/imagecache.h"
#include "ui/kit/kitnav.h"
#include "ui/shell/navigation.h"
#include "app/desktopexit.h"
#include "ui/shell/quitsignals.h"
#include "ui/shell/singleinstance.h"
#include "app/startup.h"
#include "app/startuptv.h"
#include "core/apppaths.h"
#include "ui/shell/pagetable.h"
#include "tv/ui/shell/tvconsent.h"
#include "tv/ui/shell/tvpagetable.h"
#include "player/mpv/mpvlibrary.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <memory>

// Generated with each QML module. A module's registration lives in its
// library; a static one links it only when something refers to it.
extern void qml_register_types_Zelvo_App();
extern void qml_register_types_Zelvo_Style();
extern void qml_register_types_Zelvo_Kit();
extern void qml_register_types_Zelvo_Adult();
extern void qml_register_types_Zelvo_Playback();
extern void qml_register_types_Zelvo_Shell();
extern void qml_register_types_Zelvo_Browse();
extern void qml_register_types_Zelvo_Titles();
extern void qml_register_types_Zelvo_Accounts();
extern void qml_register_types_Zelvo_Settings();
extern void qml_register_types_Zelvo_Player();
extern void qml_register_types_Zelvo_Multiview();
extern void qml_register_types_Zelvo_HomeMedia();
extern void qml_register_types_Zelvo_Subtitles();
extern void qml_register_types_Zelvo_Downloads();
extern void qml_register_types_Zelvo_Devices();
extern void qml_register_types_Zelvo_Tv_Kit();
extern void qml_register_types_Zelvo_Tv_Shell();
extern void qml_register_types_Zelvo_Tv_Titles();
extern void qml_register_types_Zelvo_Tv_Player();

namespace zelvo {

void prepareProcess(QGuiApplication &app)
{
    Q_UNUSED(app);
    installRedactingMessageHandler();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Windows without depth and stencil buffers: the 2D renderer draws the
    // same picture without them (opaque items back to front instead of
    // sorted by depth), and clips stay scissor rectangles as long as no
    // clipped item is rotated. Under Xvfb's software renderer (llvmpipe) a
    // frame of an empty 1280x800 window took 14 ms instead of 21 on two
    // cores, and each full-window layer 3.5 ms instead of 10. Qt reads
    // them once, at the first window.
    for (const char *name : {"QSG_NO_DEPTH_BUFFER", "QSG_NO_STENCIL_BUFFER"}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "1");
    }
    // Qt sets the locale from the environment when the application object
    // is made; libmpv refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
}

QUrl rootViewUrl(EntryKind kind)
{
    return QUrl(kind == EntryKind::Desktop
                    ? QStringLiteral("qrc:/qt/qml/Zelvo/App/Main.qml")
                    : QStringLiteral("qrc:/qt/qml/Zelvo/App/TvMain.qml"));
}

namespace {

// The shell's Nav singleton of an engine; none until the engine has
// imported the shell (the root view does before anything is shown).
Navigation *navOf(QQmlEngine *qml)
{
    const int type = qmlTypeId("Zelvo.Shell", 1, 0, "Nav");
    return qml && type >= 0 ? qml->singletonInstance<Navigation *>(type) : nullptr;
}

// Browse's item actions for one page: made on its first use and kept as
// the page's child, as the browse pages keep theirs, so the picker's
// answers still find them after the call returned.
QObject *itemActionsFor(QQuickItem *context)
{
    static const QString name = QStringLiteral("kitItemActions");
    if (auto *kept = context->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return kept;
    QQmlEngine *qml = qmlEngine(context);
    if (!qml)
        return nullptr;
    QQmlComponent component(qml);
    component.setData("import Zelvo.Browse\nItemActions {}", QUrl());
    QObject *actions = component.create();
    if (!actions) {
        qWarning().noquote() << "[ZELVO][kit] the item actions did not load:" << component.errorString();
        return nullptr;
    }
    actions->setObjectName(name);
    actions->setParent(context);
    return actions;
}

void pickFolderAndAdd(QQuickItem *context, const QStringList &keys)
{
    QObject *actions = context ? itemActionsFor(context) : nullptr;
    if (!actions)
        return;
    QMetaObject::invokeMethod(actions, "pickFolderAndAdd", Q_ARG(QVariant, QVariant::fromValue<QObject *>(context)),
                              Q_ARG(QVariant, QVariant(keys)), Q_ARG(QVariant, QVariant(QString())),
                              Q_ARG(QVariant, QVariant()));
}

// The shared views lie below the shell: they reach its navigation through
// these routes, each to the Nav singleton of the view's own engine.
void installKitRoutes()
{
    using Step = void (*)(Navigation &, QQuickItem *);
    const auto route = [](Step step) {
        return [step](QQuickItem *context) {
            if (Navigation *nav = navOf(context ? qmlEngine(context) : nullptr))
                step(*nav, context);
            else
                qWarning().noquote() << "[ZELVO][kit] the shell's navigation is not loaded";
        };
    };
    KitNav::install({
        route([](Navigation &nav, QQuickItem *context) { nav.openAddAccount(context); }),
        route([](Navigation &nav, QQuickItem *context) { nav.openEditAccount(context); }),
        route([](Navigation &nav, QQuickItem *context) { nav.openHomeMedia(context); }),
        &pickFolderAndAdd,
    });
}

} // namespace

void prepareQmlEngine(QQmlEngine &engine)
{
    using Registration = void (*)();
    static const Registration modules[] = {
        &qml_register_types_Zelvo_App,      &qml_register_types_Zelvo_Style,
        &qml_register_types_Zelvo_Kit,      &qml_register_types_Zelvo_Adult,
        &qml_register_types_Zelvo_Playback, &qml_register_types_Zelvo_Shell,
        &qml_register_types_Zelvo_Browse,   &qml_register_types_Zelvo_Titles,
        &qml_register_types_Zelvo_Accounts, &qml_register_types_Zelvo_Settings,
        &qml_register_types_Zelvo_Player,   &qml_register_types_Zelvo_Multiview,
        &qml_register_types_Zelvo_HomeMedia, &qml_register_types_Zelvo_Subtitles, &qml_register_types_Zelvo_Downloads, &qml_register_types_Zelvo_Devices,
        &qml_register_types_Zelvo_Tv_Kit,   &qml_register_types_Zelvo_Tv_Shell, &qml_register_types_Zelvo_Tv_Titles, &qml_register_types_Zelvo_Tv_Player,
    };
    volatile auto linked = modules;
    Q_UNUSED(linked);
    registerPages();
    registerTvPages();
    // The application's own control style, with Basic under the controls it
    // leaves alone (its module imports Basic). The style is process-wide and
    // fixed once any QML has imported the controls, so it is chosen once,
    // before the first engine loads anything.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Zelvo.Style"));
        // The style's controls read this engine's palette and theme.
        StyleTheme::setSources(
            [](QQmlEngine *qml) -> QObject * {
                return qml->singletonInstance<AppPaletteContext *>(
                    qmlTypeId("Zelvo.Kit", 1, 0, "AppPalette"));
            },
            [](QQmlEngine *qml) -> QObject * {
                return qml->singletonInstance<AppTheme *>(qmlTypeId("Zelvo.Kit", 1, 0, "AppTheme"));
            });
        return true;
    }();
    Q_UNUSED(styled);
    installKitRoutes();
    // Qt 6.4 has no loadFromModule: the modules live under this qrc path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    ImageCache::install(engine);
}

QQuickWindow *loadRootView(QQmlApplicationEngine &engine, EntryKind kind)
{
    prepareQmlEngine(engine);
    // The consent dialog of the television waits while the mini window plays.
    if (kind == EntryKind::Television)
        installTvConsentGateBusyTest();
    engine.load(rootViewUrl(kind));
    const auto roots = engine.rootObjects();
    if (roots.isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(roots.constFirst());
}

namespace {

QIcon windowIcon()
{
    // The sizes window managers take. The 1024-pixel artwork itself was
    // decoded and sent to the X server whole (4 MB) while the first window
    // was made, on the way to the first screen.
    QIcon icon;
    for (int size : {16, 32, 64, 128, 256})
        icon.addFile(QStringLiteral(":/qt/qml/Zelvo/Kit/assets/icon/window-%1.png").arg(size), QSize(size, size));
    return icon;
}

// libmpv opens when a player first needs it (mpvlibrary.h); a second after
// the window's first frame it is opened on a worker, once the start's own
// work is done, so that the first channel does not wait for it.
constexpr int kPlayerLibraryDelayMs = 1000;

void openPlayerLibraryAfterFirstFrame(QQuickWindow &window)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [connection] {
            QObject::disconnect(*connection);
            QTimer::singleShot(kPlayerLibraryDelayMs, [] { mpvlibrary::preload(); });
        },
        Qt::QueuedConnection);
}

// Once the start has its window: the player library after its first
// frame; without one the program ends with status 1.
QCoro::Task<void> showWhenStarted(QCoro::Task<QQuickWindow *> start, bool *failed)
{
    QQuickWindow *window = co_await start;
    if (!window) {
        *failed = true;
        QCoreApplication::exit(1);
        co_return;
    }
    openPlayerLibraryAfterFirstFrame(*window);
}

} // namespace

void raiseWindow(QQuickWindow &window)
{
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}

int runEntry(int argc, char **argv, EntryKind kind)
{
    QGuiApplication::setApplicationName(QStringLiteral("ZelvoIPTV"));
    QGuiApplication::setOrganizationName(QStringLiteral("Zelvo"));
    QGuiApplication app(argc, argv);
    QGuiApplication::setWindowIcon(windowIcon());
    prepareProcess(app);
    // Before anything reads or writes the stores: a second desktop program
    // on the same folder brings the running one forward instead.
    std::unique_ptr<SingleInstance> instance;
    if (kind == EntryKind::Desktop) {
        instance = std::make_unique<SingleInstance>(AppPaths::supportDir());
        switch (instance->claim()) {
        case SingleInstance::Claim::first:
            break;
        case SingleInstance::Claim::raisedOther:
            std::fputs("Zelvo Player is already running; its window was brought forward.\n", stdout);
            return 0;
        case SingleInstance::Claim::otherUnreached:
            std::fputs("Zelvo Player is already running, but did not answer; not starting a second one.\n", stderr);
            return 1;
        }
    }
    QQmlApplicationEngine engine;
    // Log-out and shut-down end the program as a closed window does, for
    // both interfaces; before the start-up installs the exit handler the
    // request waits for it.
    if (QuitSignals::install())
        QObject::connect(QuitSignals::instance(), &QuitSignals::quitRequested, &DesktopExit::instance(),
                         &DesktopExit::requestQuit);
    // The entry point alone chooses the interface; the desktop never starts
    // the television one.
    if (kind == EntryKind::Desktop) {
        QObject::connect(instance.get(), &SingleInstance::raiseRequested, &engine, [&engine] {
            const auto roots = engine.rootObjects();
            if (auto *shown = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst()))
                raiseWindow(*shown);
        });
        StartUp::failStepFromEnvironment();
    }
    // The start runs on the program's own event loop rather than a waiting
    // one, so that a quit signal or a close is handled at any moment of it.
    bool failed = false;
    QCoro::Task<void> starting = showWhenStarted(
        kind == EntryKind::Desktop ? StartUp::_bootstrap(&engine) : mainAndroidTv(&engine), &failed);
    if (failed)
        return 1;
    return app.exec();
}

} // namespace zelvo
