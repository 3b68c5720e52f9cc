// The screen kept awake for several holders at once, against a recording
// screen saver on the test session's bus: one Inhibit for the first holder,
// one UnInhibit after the last release, whatever the order.
#include "player/platform/keepawake.h"
#include "player/screensaverstandin.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_keepawake {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// What stands in for two player screens and the mini window: the holders
// are told apart by their addresses.
char kFirst, kSecond, kMini;

} // namespace

class KeepAwakeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row holds and lets go in its own order (+x holds, -x releases);
    // the saver is asked once however many hold.
    void holders_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("first in, first out") << QStringList{"+1", "+2", "-1", "-2"};
        QTest::newRow("last in, first out") << QStringList{"+1", "+2", "-2", "-1"};
        QTest::newRow("mini window last") << QStringList{"+1", "+m", "-1", "+2", "-2", "-m"};
        QTest::newRow("held twice, released twice") << QStringList{"+1", "+1", "+2", "-1", "-1", "-2"};
        QTest::newRow("a stray release") << QStringList{"+1", "-2", "+2", "-2", "-1"};
    }
    void holders()
    {
        QFETCH(QStringList, steps);
        ScreenSaverStandIn saver;
        QVERIFY(saver.start());
        KeepAwake &awake = KeepAwake::instance();
        for (int i = 0; i < steps.size(); ++i) {
            const QString step = steps.at(i);
            const void *holder = step.endsWith(u'1') ? &kFirst : step.endsWith(u'2') ? &kSecond : &kMini;
            if (step.startsWith(u'+'))
                awake.hold(holder);
            else
                awake.release(holder);
            if (i == 0)
                QTRY_COMPARE(awake.cookie(), std::optional<uint>(7));
            const bool last = i + 1 == steps.size();
            QCOMPARE(awake.held(), !last);
            if (!last) {
                // Settled between steps: nothing more is asked while anyone holds.
                QTest::qWait(20);
                QCOMPARE(saver.calls, QStringList{"Inhibit 7"});
                QCOMPARE(awake.cookie(), std::optional<uint>(7));
            }
        }
        QTRY_COMPARE(saver.calls, (QStringList{"Inhibit 7", "UnInhibit 7"}));
        QVERIFY(!awake.cookie());
        QTest::qWait(50);
        QCOMPARE(saver.calls.size(), 2);
    }

    // Let go before the saver answered: the cookie it gives then goes
    // straight back, and a later hold asks anew.
    void releasedBeforeTheAnswer()
    {
        ScreenSaverStandIn saver;
        QVERIFY(saver.start());
        KeepAwake &awake = KeepAwake::instance();
        awake.hold(&kFirst);
        awake.hold(&kSecond);
        awake.release(&kFirst);
        awake.release(&kSecond);
        QTRY_COMPARE(saver.calls, (QStringList{"Inhibit 7", "UnInhibit 7"}));
        QVERIFY(!awake.cookie());
        awake.hold(&kMini);
        QTRY_COMPARE(awake.cookie(), std::optional<uint>(8));
        awake.release(&kMini);
        QTRY_COMPARE(saver.calls, (QStringList{"Inhibit 7", "UnInhibit 7", "Inhibit 8", "UnInhibit 8"}));
    }
};

ZELVO_TEST_GUILESS_MAIN(KeepAwakeTest)

#include "tst_keepawake.moc"
} // namespace tst_keepawake
