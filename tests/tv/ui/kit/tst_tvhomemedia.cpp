// The Home Media page opened from the kit, inside the real television root
// under Xvfb: pushed by its page-table name on the root navigator and
// awaited until Back closes it; nothing while no area has that page.
#include "support/testmain.h"
#include "tv/ui/kit/options/tvoptions.h"
#include "tv/ui/shell/tvshelltestkit.h"

#include <QCoroTask>
#include <QGuiApplication>

namespace tst_tvhomemedia {

using namespace zelvo;

namespace {

QCoro::Task<void> open(QQuickItem *context, bool *over)
{
    co_await tvOpenHomeMedia(context);
    *over = true;
}

} // namespace

class TvHomeMediaTest : public test::TvRootTest {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init()
    {
        beginCase();
        QVERIFY(openRoot(QStringLiteral("tvHomeStandIn")));
    }
    void cleanup() { endCase(); }

    void pushedByNameUntilClosed()
    {
        // Before the page exists: nothing opens, and the call is over.
        bool over = false;
        auto absent = open(top(), &over);
        QVERIFY(over);
        QCOMPARE(depth(), 1);

        TvNav::addPage(QStringLiteral("TvServerScreen"), QStringLiteral("Zelvo.Tv.Shell"),
                       QStringLiteral("TvHomeStandIn.qml"));
        QQuickItem *home = top();
        over = false;
        auto shown = open(home, &over);
        QTRY_COMPARE(depth(), 2);
        QTRY_VERIFY(!navigator()->property("busy").toBool());
        QTest::qWait(50);
        QVERIFY(!over);
        press(Qt::Key_Escape);
        QTRY_VERIFY(over);
        QCOMPARE(depth(), 1);
        QCOMPARE(top(), home);
    }
};

ZELVO_TEST_FUNCTION(tst_tvhomemedia)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvHomeMediaTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvhomemedia.moc"
} // namespace tst_tvhomemedia
