// The television root's navigation under Xvfb with real keys: pages by
// name on the root navigator, their results, the route count the layers
// wait on, and Back as it reaches the root (pop, a refusing page, leaving
// on the first route).
#include "support/testmain.h"
#include "tv/ui/shell/tvshelltestkit.h"
#include "tv/ui/kit/dialogs/tvconfirm.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QSignalSpy>

namespace tst_tvnav {

using namespace zelvo;

namespace {

// Any page will do: the home page's stand-in under a name of the tests.
const QString kPage = QStringLiteral("TvShellTestPage");

QVariantMap named(const QString &name)
{
    return {{QStringLiteral("objectName"), name}};
}

// QCoro::waitFor never returns when the awaited task throws.
QCoro::Task<void> awaitResult(QQuickItem *page, QVariant *out, bool *over)
{
    QCoro::Task<QVariant> waiting = TvNav::resultOf(page);
    *out = co_await waiting;
    *over = true;
}

} // namespace

class TvNavTest : public test::TvRootTest {
    Q_OBJECT

    TvNav &nav() { return TvNav::instance(); }

    QQuickItem *push(const QString &name) { return nav().push(top(), kPage, named(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        TvNav::addPage(kPage, QStringLiteral("Zelvo.Tv.Shell"), QStringLiteral("TvHomeStandIn.qml"));
    }
    void init()
    {
        beginCase();
        QVERIFY(openRoot(QStringLiteral("tvHomeStandIn")));
    }
    void cleanup() { endCase(); }

    // One change per push, pop and replace, and per dialog opened or
    // closed; a reset to one page counts once, however many it took off.
    void routeChangesAreCounted()
    {
        QCOMPARE(depth(), 1);
        const int start = changes();
        QVERIFY(push(QStringLiteral("a")));
        QCOMPARE(changes(), start + 1);
        QVERIFY(push(QStringLiteral("b")));
        QVERIFY(nav().replace(top(), kPage, named(QStringLiteral("c"))));
        QCOMPARE(changes(), start + 3);
        QCOMPARE(depth(), 3);
        QCOMPARE(top()->objectName(), QStringLiteral("c"));
        QVERIFY(nav().pop(top()));
        QCOMPARE(changes(), start + 4);
        QVERIFY(push(QStringLiteral("d")));
        QVERIFY(nav().reset(top(), kPage, named(QStringLiteral("e"))));
        QCOMPARE(depth(), 1);
        QCOMPARE(top()->objectName(), QStringLiteral("e"));
        QCOMPARE(changes(), start + 6);
        // Nothing pops under the first page.
        QVERIFY(!nav().pop(top()));
        QCOMPARE(changes(), start + 6);
        QTest::ignoreMessage(QtWarningMsg, "[ZELVO][tv] no page named NoSuchPage");
        QVERIFY(!nav().push(top(), QStringLiteral("NoSuchPage")));
        QCOMPARE(changes(), start + 6);
        // A dialog stands above the pages as a route of its own.
        QCoro::Task<bool> asking = showTvConfirm(top(), QStringLiteral("Delete it?"), QStringLiteral("No"),
                                                 QStringLiteral("Delete"));
        QTRY_COMPARE(changes(), start + 7);
        QVERIFY(test::waitFrameSwapped(_window));
        press(Qt::Key_Escape);
        QTRY_COMPARE(changes(), start + 8);
        QCOMPARE(depth(), 1);
        QCOMPARE(_leaves, 0);
    }

    // A page's result is what pop closed it with; Back, a replace or a
    // reset close it with none. QML gets it through done, C++ awaits it.
    void pagesAnswerWithTheirResult()
    {
        QQuickItem *asked = push(QStringLiteral("asked"));
        QVariant result;
        bool over = false;
        QCoro::Task<void> waiting = awaitResult(asked, &result, &over);
        QVERIFY(!over);
        QVERIFY(nav().pop(asked, 42));
        QTRY_VERIFY(over);
        QCOMPARE(result, QVariant(42));

        for (const auto &[how, close] : std::initializer_list<std::pair<const char *, std::function<void()>>>{
                 {"Back", [this] { press(Qt::Key_Escape); }},
                 {"replace", [this] { nav().replace(top(), kPage); }},
                 {"reset", [this] { nav().reset(top(), kPage); }},
             }) {
            QQuickItem *page = push(QStringLiteral("closed"));
            QVERIFY(page);
            result = QStringLiteral("not yet");
            over = false;
            QCoro::Task<void> closing = awaitResult(page, &result, &over);
            close();
            QTRY_VERIFY2(over, how);
            QVERIFY2(!result.isValid(), how);
        }
        QCOMPARE(_leaves, 0);
    }

    void backPopsTheTopPage_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Back") << int(Qt::Key_Back);
        QTest::newRow("BackSpace") << int(Qt::Key_Backspace);
    }

    // Back on a pushed page leaves it, and the page under it has the focus
    // again; on the first route it leaves the application.
    void backPopsTheTopPage()
    {
        QFETCH(int, key);
        push(QStringLiteral("a"));
        push(QStringLiteral("b"));
        QTRY_COMPARE(focusName(), QStringLiteral("b"));
        const int start = changes();
        press(key);
        QCOMPARE(depth(), 2);
        QCOMPARE(changes(), start + 1);
        QTRY_COMPARE(focusName(), QStringLiteral("a"));
        press(key);
        QCOMPARE(depth(), 1);
        QCOMPARE(_leaves, 0);
        press(key);
        QCOMPARE(depth(), 1);
        QCOMPARE(_leaves, 1);
    }

    // A page that refuses stays and hears of it, on the first route too;
    // once it allows, Back goes on as usual.
    void aRefusingPageStays()
    {
        QQuickItem *page = push(QStringLiteral("form"));
        auto *guard = qobject_cast<TvPopGuard *>(qmlAttachedPropertiesObject<TvPopGuard>(page, true));
        QVERIFY(guard);
        guard->setCanPop(false);
        QSignalSpy refused(guard, &TvPopGuard::refused);
        const int start = changes();
        press(Qt::Key_Escape);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(depth(), 2);
        QCOMPARE(changes(), start);
        guard->setCanPop(true);
        press(Qt::Key_Escape);
        QCOMPARE(depth(), 1);
        QCOMPARE(refused.count(), 1);

        auto *first = qobject_cast<TvPopGuard *>(qmlAttachedPropertiesObject<TvPopGuard>(top(), true));
        first->setCanPop(false);
        QSignalSpy firstRefused(first, &TvPopGuard::refused);
        press(Qt::Key_Escape);
        QCOMPARE(firstRefused.count(), 1);
        QCOMPARE(_leaves, 0);
    }
};

ZELVO_TEST_FUNCTION(tst_tvnav)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvNavTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvnav.moc"
} // namespace tst_tvnav
