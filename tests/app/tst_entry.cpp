// Both entry points open their window through OpenGL and the program ends
// when the window is closed.
#include "app/entry.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/shell/pageregistry.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Its own namespace: the files of a test folder compile together.
namespace tst_entry {

class EntryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = zelvo::test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    // Every page the interface opens by name is in the table and loads from
    // its area's module.
    void everyPageLoadsByName()
    {
        QQmlEngine engine;
        zelvo::prepareQmlEngine(engine);
        const QStringList pages{
            "HomeScreen", "BrowseScreen", "MyListScreen", "HistoryScreen", "FollowsScreen",
            "DownloadsScreen", "ServerScreen", "MovieDetailScreen", "SeriesDetailScreen",
            "ProfilesScreen", "ProfileEditScreen", "SettingsPage", "ShortcutsSettingsScreen",
            "DevicesScreen", "PlayerScreen", "MultiviewScreen"};
        for (const QString &name : pages) {
            const QUrl url = zelvo::PageRegistry::url(name);
            QVERIFY2(QFile::exists(QLatin1Char(':') + url.path()), qPrintable(name));
            QQmlComponent component(&engine, url);
            QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        }
        QVERIFY(zelvo::PageRegistry::url(QStringLiteral("NoSuchScreen")).isEmpty());
        QCOMPARE(zelvo::PageRegistry::url(QStringLiteral("DevicesScreen")),
                 QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/Devices/DevicesScreen.qml")));
    }

    void opensAndClosesTheRootWindow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("desktop") << int(zelvo::EntryKind::Desktop);
        QTest::newRow("television") << int(zelvo::EntryKind::Television);
    }

    void opensAndClosesTheRootWindow()
    {
        QFETCH(int, kind);
        QCOMPARE(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);

        QQmlApplicationEngine engine;
        QQuickWindow *window = zelvo::loadRootView(engine, zelvo::EntryKind(kind));
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Zelvo Player"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->rendererInterface() != nullptr);
        QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);

        // The program's own loop must end by itself once the window closes;
        // the guard timer only bounds a failure.
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        QTimer::singleShot(50, window, &QQuickWindow::close);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        QCOMPARE(QGuiApplication::exec(), 0);
        QCOMPARE(lastClosed.count(), 1);
    }
};

ZELVO_TEST_FUNCTION(tst_entry)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    zelvo::prepareProcess(app);
    EntryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_entry.moc"
} // namespace tst_entry
