// Linux tells no hidden application state: the television's root window
// does. Minimised or unmapped is hidden, shown again is shown, for the adult
// lock (which locks again after five minutes away) and for every lifecycle
// listener alive; focus moving between windows is neither.
#include "support/testmain.h"
#include "app/entry.h"
#include "core/lifecyclelistener.h"
#include "data/securestorage.h"
#include "features/adult/adultlock.h"
#include "tv/ui/shell/tvwindowlifecycle.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

namespace tst_tvwindowlifecycle {

using namespace Qt::StringLiterals;
using namespace zelvo;

class TvWindowLifecycleTest : public QObject {
    Q_OBJECT

    static QCoro::Task<bool> unlockWith(QString pin)
    {
        QCoro::Task<void> set = AdultLock::instance().setPin(pin);
        co_await set;
        QCoro::Task<PinCheck> checked = AdultLock::instance().check(pin, true);
        const PinCheck answer = co_await checked;
        co_return answer == PinCheck::ok;
    }

private Q_SLOTS:
    void hideAndShowReachTheLockAndEveryListener()
    {
        MemorySecureStorage storage;
        AdultLock::resetInstanceForTest();
        AdultLock &lock = AdultLock::instance();
        lock.setStorage(&storage);
        qint64 now = 1'000'000;
        lock.setClock([&now] { return now; });
        QVERIFY(QCoro::waitFor(unlockWith(QStringLiteral("2468"))));
        QVERIFY(lock.unlocked());

        QStringList seen;
        LifecycleListener listener([&seen] { seen.append(u"hide"_s); }, {}, [&seen] { seen.append(u"show"_s); });
        // A disposed listener hears nothing more.
        int disposedCalls = 0;
        LifecycleListener gone([&disposedCalls] { ++disposedCalls; }, {}, [&disposedCalls] { ++disposedCalls; });
        gone.dispose();

        QQuickWindow window;
        window.resize(320, 180);
        TvWindowLifecycle::install(&window);
        TvWindowLifecycle::install(&window);
        QCOMPARE(window.findChildren<TvWindowLifecycle *>().size(), 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Another window of ours taking the focus is not time away.
        QQuickWindow other;
        other.resize(100, 100);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other.close();
        QTest::qWait(50);
        seen.removeAll(u"show"_s); // the application's own Active, which listeners always had
        QCOMPARE(seen, QStringList());

        // Minimised, then also unmapped: hidden once.
        seen.clear();
        window.showMinimized();
        QTRY_COMPARE(window.visibility(), QWindow::Minimized);
        window.hide();
        QCOMPARE(seen, QStringList{u"hide"_s});
        seen.clear();
        now += AdultLock::kAwayMs + 1000;
        window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(seen.contains(u"show"_s));
        QVERIFY(!lock.unlocked());

        // Back within five minutes: still unlocked.
        QVERIFY(QCoro::waitFor(unlockWith(QStringLiteral("2468"))));
        seen.clear();
        window.hide();
        QCOMPARE(seen, QStringList{u"hide"_s});
        now += AdultLock::kAwayMs - 1000;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(seen.contains(u"show"_s));
        QVERIFY(lock.unlocked());
        QCOMPARE(disposedCalls, 0);
        AdultLock::resetInstanceForTest();
    }
};

ZELVO_TEST_FUNCTION(tst_tvwindowlifecycle)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvWindowLifecycleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvwindowlifecycle.moc"
} // namespace tst_tvwindowlifecycle
