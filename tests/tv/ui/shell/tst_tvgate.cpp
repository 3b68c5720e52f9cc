// The adult launch gate over the television's root view under Xvfb, typed
// at with real keys, over the process-wide lock on memory storage and a
// clock the test moves: up at launch the application is not built until
// the right PIN; rising later it closes the dialogs, hides the pages
// without taking them down and gives the focus back when it goes; Back
// under it pops nothing.
#include "support/testmain.h"
#include "tv/ui/shell/tvshelltestkit.h"
#include "features/adult/adultlock.h"
#include "features/adult/gateback.h"
#include "tv/ui/kit/dialogs/tvconfirm.h"

#include <QGuiApplication>

namespace tst_tvgate {

using namespace zelvo;

namespace {

const QString kPage = QStringLiteral("TvShellTestPage");
const QString kPin = QStringLiteral("2468");

} // namespace

class TvGateTest : public test::TvRootTest {
    Q_OBJECT

    MemorySecureStorage _storage;
    qint64 _now = 1'000'000'000;
    int _gateLeaves = 0;

    AdultLock &lock() { return AdultLock::instance(); }

    void wireLock()
    {
        QCoro::waitFor(AppState::instance().initSettings());
        AdultLock &lock = this->lock();
        lock.setStorage(&_storage);
        lock.setClock([this] { return _now; });
        AdultLockHooks hooks;
        hooks.settings = [] { return &AppState::instance().settings(); };
        lock.setHooks(std::move(hooks));
        lock.watchApp(true);
        lock.gateBack()->leaveApp = [this] { ++_gateLeaves; };
        QCoro::waitFor(lock.setPin(kPin));
    }

    void raiseAfterTimeAway()
    {
        lock().setPinAtLaunch(true);
        lock().appHidden();
        _now += AdultLock::kAwayMs + 1000;
        lock().appShown();
        QVERIFY(lock().gateRaised());
    }

    void typePin()
    {
        QVERIFY(test::waitFrameSwapped(_window));
        for (const QChar digit : kPin)
            press(Qt::Key_0 + digit.digitValue());
        press(Qt::Key_Return);
        QTRY_VERIFY(!lock().gateRaised());
    }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        TvNav::addPage(kPage, QStringLiteral("Zelvo.Tv.Shell"), QStringLiteral("TvHomeStandIn.qml"));
    }
    void init()
    {
        beginCase();
        AdultLock::resetInstanceForTest();
        _storage.values.clear();
        _gateLeaves = 0;
        wireLock();
    }
    void cleanup()
    {
        endCase();
        AdultLock::resetInstanceForTest();
    }

    // Up at launch: the gate page alone, its first key focused; Back on it
    // leaves the way the lock says. The right PIN builds the application
    // and gives it the focus.
    void upAtLaunchTheApplicationWaits()
    {
        lock().setPinAtLaunch(true);
        QCoro::waitFor(lock().load());
        QVERIFY(lock().gateRaised());
        QVERIFY(openRoot(QStringLiteral("tvAdultGate")));
        QVERIFY(!item(QStringLiteral("tvHomeStandIn")));
        QTRY_COMPARE(focusName(), QStringLiteral("tvPinKey.1"));
        press(Qt::Key_Escape);
        QCOMPARE(_gateLeaves, 1);
        QCOMPARE(_leaves, 0);
        typePin();
        QTRY_VERIFY(!item(QStringLiteral("tvAdultGate")));
        QTRY_COMPARE(focusName(), QStringLiteral("tvHomeStandIn"));
    }

    // Rising over a page: the page stays, hidden and unfocused, and nothing
    // under the gate pops; when it goes the page has the focus again. A
    // dialog open as it rises is closed with no answer.
    void risingLaterHidesThePagesAndClosesDialogs()
    {
        QVERIFY(openRoot(QStringLiteral("tvHomeStandIn")));
        QQuickItem *page = TvNav::instance().push(top(), kPage, {{QStringLiteral("objectName"), QStringLiteral("p1")}});
        QTRY_COMPARE(focusName(), QStringLiteral("p1"));

        raiseAfterTimeAway();
        QTRY_COMPARE(focusName(), QStringLiteral("tvPinKey.1"));
        QVERIFY(!item(QStringLiteral("tvAdultGateChild"))->isVisible());
        QVERIFY(!page->hasActiveFocus());
        press(Qt::Key_Escape);
        QCOMPARE(depth(), 2);
        typePin();
        QTRY_COMPARE(focusName(), QStringLiteral("p1"));
        QCOMPARE(top(), page);

        bool answer = true;
        bool answered = false;
        QCoro::Task<void> asking = [](QQuickItem *context, bool *answer, bool *answered) -> QCoro::Task<void> {
            *answer = co_await showTvConfirm(context, QStringLiteral("Delete it?"), QStringLiteral("No"),
                                             QStringLiteral("Delete"));
            *answered = true;
        }(page, &answer, &answered);
        QTRY_COMPARE(TvDialogs::instance().openCount(), 1);
        raiseAfterTimeAway();
        QTRY_VERIFY(answered);
        QVERIFY(!answer);
        QCOMPARE(TvDialogs::instance().openCount(), 0);
        QTRY_COMPARE(focusName(), QStringLiteral("tvPinKey.1"));
    }
};

ZELVO_TEST_FUNCTION(tst_tvgate)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvGateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvgate.moc"
} // namespace tst_tvgate
