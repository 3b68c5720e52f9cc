// The desktop shell in the root view under Xvfb, with real window resizes,
// clicks, keys and the mouse's back button: the rail from 600 pixels on and
// the bar below, pages kept across the change, the narrow-window fix for
// Settings and Home Media, and the order of a back step on the shell.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/entry.h"
#include "ui/shell/shellnav.h"
#include "app/startup.h"
#include "state/appstate.h"
#include "data/securestorage.h"
#include "support/testenv.h"
#include "ui/viewtestkit.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_shell {

using namespace zelvo;

class ShellTest : public test::ShellViewTest {
    Q_OBJECT

    void start()
    {
        QCoro::waitFor(StartUp::_services());
        openRootView(QStringLiteral("shellRail"));
    }

    QQuickItem *in(const QString &page, const QString &name) const { return test::findItem(item(page), name); }
    int tab() const { return ShellNav::instance().tab(); }

    void resize(int width)
    {
        _window->resize(width, _window->height());
        QTRY_COMPARE(_window->width(), width);
        QTRY_COMPARE(item(QStringLiteral("shell"))->width(), qreal(width));
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        // A layout places a new item at its next polish: take the place from
        // a frame drawn after it (a bar just made after a resize had not).
        QVERIFY(test::waitFrameSwapped(_window));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

    // A back step by Escape or by the mouse's back button over the page.
    void back(bool byKey)
    {
        if (byKey)
            QTest::keyClick(_window, Qt::Key_Escape);
        else
            QTest::mouseClick(_window, Qt::BackButton, {}, QPoint(_window->width() - 40, _window->height() - 120));
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(_window, c.toLatin1());
    }

    void run(const QString &script)
    {
        QString error;
        evaluateInShell(script, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }

    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void railFromSixHundredPagesKept()
    {
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        QCOMPARE(tab(), 0);
        QVERIFY(!item(QStringLiteral("shellBar")));
        QVERIFY(item(QStringLiteral("shellRail"))->isVisible());
        // Only the page shown so far exists.
        QPointer<QQuickItem> home = item(QStringLiteral("homeScreen"));
        QVERIFY(home);
        QVERIFY(!item(QStringLiteral("browseScreen:movie")));

        resize(599);
        QTRY_VERIFY(item(QStringLiteral("shellBar")));
        QVERIFY(!item(QStringLiteral("shellRail")));
        QCOMPARE(item(QStringLiteral("shellBar"))->height(), 64.0);
        click(item(QStringLiteral("shellBarItem2")));
        QCOMPARE(tab(), 2);
        QPointer<QQuickItem> movies = item(QStringLiteral("browseScreen:movie"));
        QVERIFY(movies && movies->isVisible());
        QVERIFY(!home->isVisible());

        resize(600);
        QTRY_VERIFY(item(QStringLiteral("shellRail")));
        QVERIFY(!item(QStringLiteral("shellBar")));
        QVERIFY(item(QStringLiteral("shellRail"))->width() >= 72);
        // The same page objects, each where it was.
        QVERIFY(home && movies);
        QCOMPARE(item(QStringLiteral("homeScreen")), home.data());
        QCOMPARE(item(QStringLiteral("browseScreen:movie")), movies.data());
        QVERIFY(movies->isVisible());
        click(item(QStringLiteral("shellRailItem0")));
        QCOMPARE(tab(), 0);
        QVERIFY(home->isVisible() && !movies->isVisible());
        QCOMPARE(depth(), 1);
    }

    void narrowingOnSettingsPushesItOnce_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::newRow("settings") << "shellRailSettings" << "settingsPage";
        QTest::newRow("home media") << "shellRailItem6" << "serverScreen";
    }

    void narrowingOnSettingsPushesItOnce()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        click(item(button));
        QVERIFY(tab() == 5 || tab() == 6);
        QTRY_VERIFY(item(page) && item(page)->isVisible());

        resize(599);
        QTRY_COMPARE(depth(), 2);
        QCOMPARE(topPage(), page);
        QCOMPARE(tab(), 0);
        QTest::qWait(100);
        QCOMPARE(depth(), 2);
        // Widening again leaves the pushed page where it is.
        resize(700);
        QTest::qWait(100);
        QCOMPARE(depth(), 2);
        QCOMPARE(tab(), 0);
    }

    void aPageOnTopKeepsTheTab()
    {
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        click(item(QStringLiteral("shellRailSettings")));
        QCOMPARE(tab(), 5);
        run(QStringLiteral("Nav.openChannel(shell, 'live:1', [])"));
        QTRY_COMPARE(topPage(), QStringLiteral("playerScreen"));
        resize(599);
        QTest::qWait(100);
        QCOMPARE(tab(), 5);
        QCOMPARE(depth(), 2);
    }

    void backOnTheShell_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Escape") << true;
        QTest::newRow("back button") << false;
    }

    void backOnTheShell()
    {
        QFETCH(bool, byKey);
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        // Series: its handler declines, so a back goes Home.
        click(item(QStringLiteral("shellRailItem3")));
        QCOMPARE(tab(), 3);
        QTRY_VERIFY(item(QStringLiteral("browseScreen:series")));
        back(byKey);
        QTRY_COMPARE(tab(), 0);

        // A search handed to the section: its handler clears it first. (The
        // section's own field needs an account with a list; the browse
        // section's test types into it.)
        ShellNav::instance().openSection(QStringLiteral("series"), QStringLiteral("abc"));
        QTRY_COMPARE(tab(), 3);
        QQuickItem *series = item(QStringLiteral("browseScreen:series"));
        QTRY_COMPARE(series->property("query").toString(), QStringLiteral("abc"));
        back(byKey);
        QTRY_COMPARE(series->property("query").toString(), QString());
        QCOMPARE(tab(), 3);
        back(byKey);
        QTRY_COMPARE(tab(), 0);

        // Home with a search: Home clears it; then nothing is left to do.
        // Its search field stands only while an account is open.
        AppState &state = AppState::instance();
        QCoro::waitFor(state.openProfile(Profile(QStringLiteral("a"), QStringLiteral("Account a"),
                                                 QStringLiteral("http://127.0.0.1:9"))));
        QQuickItem *search = in(QStringLiteral("homeScreen"), QStringLiteral("homeSearchField"));
        QTRY_VERIFY(search->isVisible());
        click(search);
        type(QStringLiteral("x"));
        QVERIFY(ShellNav::instance().homeCanUndo());
        if (byKey)
            back(true);
        back(byKey);
        QTRY_COMPARE(search->property("text").toString(), QString());
        QVERIFY(!ShellNav::instance().homeCanUndo());
        back(byKey);
        QTest::qWait(50);
        QCOMPARE(tab(), 0);
        QCOMPARE(depth(), 1);
        QVERIFY(item(QStringLiteral("shell"))->isVisible());
    }

    void aPushedPageLeavesBeforeTheShell()
    {
        start();
        if (QTest::currentTestFailed())
            return; // no window to work on
        click(item(QStringLiteral("shellRailItem2")));
        run(QStringLiteral("Nav.openItem(shell, 'movie:5')"));
        QTRY_COMPARE(topPage(), QStringLiteral("movieDetailScreen"));
        back(true);
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(tab(), 2);
        back(false);
        QTRY_COMPARE(tab(), 0);
    }
};

ZELVO_TEST_FUNCTION(tst_shell)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    ShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
} // namespace tst_shell
