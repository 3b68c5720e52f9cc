// The lock layer's hold-to-unlock and badge timing on a clock the test
// moves, and the players' portrait lock.
#include "player/manualclock.h"
#include "player/platform/playerorientation.h"
#include "support/testmain.h"
#include "ui/player/screen/clocktimer.h"
#include "ui/player/controls/playerlocklayer.h"

#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerlock {

using namespace zelvo;

class PlayerLockTest : public QObject {
    Q_OBJECT

    test::ManualClock _clock;
    std::unique_ptr<QQuickItem> _root;
    PlayerLockLayer *_layer = nullptr;
    const QPointF _onBadge{424, 42};

private Q_SLOTS:
    void init()
    {
        _clock = test::ManualClock();
        setPlayerViewClockForTest(_clock.clock());
        _root = std::make_unique<QQuickItem>();
        _layer = new PlayerLockLayer(_root.get());
        _layer->setSize(QSizeF(480, 320));
        auto *badge = new QQuickItem(_layer);
        badge->setPosition(QPointF(400, 18));
        badge->setSize(QSizeF(48, 48));
        _layer->setBadge(badge);
    }
    void cleanup()
    {
        _root.reset();
        setPlayerViewClockForTest(std::nullopt);
    }

    // Held for the given time with the given drift, then released: whether
    // it unlocked (and when: while still held).
    void hold_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<double>("drift");
        QTest::addColumn<bool>("unlocks");
        QTest::newRow("0.9 s") << 900 << 0.0 << false;
        QTest::newRow("1 s") << 1000 << 0.0 << true;
        QTest::newRow("1 s, drift 18 px") << 1000 << 18.0 << true;
        QTest::newRow("1 s, drift 19 px") << 1000 << 19.0 << false;
    }
    void hold()
    {
        QFETCH(int, heldMs);
        QFETCH(double, drift);
        QFETCH(bool, unlocks);
        QSignalSpy unlocked(_layer, &PlayerLockLayer::unlockRequested);
        _layer->pointerDown(7, _onBadge);
        QVERIFY(_layer->holding());
        _clock.advance(100);
        _layer->pointerMove(7, _onBadge + QPointF(0, drift));
        _clock.advance(heldMs - 100);
        QCOMPARE(unlocked.count(), unlocks ? 1 : 0);
        _layer->pointerUp(7);
        QVERIFY(!_layer->holding());
        _clock.advance(2000);
        QCOMPARE(unlocked.count(), unlocks ? 1 : 0);
        QCOMPARE(_layer->unlocked(), unlocks);
    }

    // A second finger while the first holds neither restarts nor ends the
    // hold; a press beside the badge starts none.
    void otherPointers()
    {
        QSignalSpy unlocked(_layer, &PlayerLockLayer::unlockRequested);
        _layer->pointerDown(1, QPointF(100, 200));
        QVERIFY(!_layer->holding());
        _layer->pointerUp(1);
        _layer->pointerDown(2, _onBadge);
        _clock.advance(600);
        _layer->pointerDown(3, _onBadge);
        _layer->pointerMove(3, _onBadge + QPointF(40, 0));
        _layer->pointerUp(3);
        QVERIFY(_layer->holding());
        _clock.advance(400);
        QCOMPARE(unlocked.count(), 1);
    }

    // The badge shows for 3 s after locking and after each touch or back
    // request.
    void badgeTiming()
    {
        QVERIFY(_layer->badgeVisible());
        _clock.advance(2999);
        QVERIFY(_layer->badgeVisible());
        _clock.advance(1);
        QVERIFY(!_layer->badgeVisible());

        _layer->pointerDown(1, QPointF(100, 200));
        _layer->pointerUp(1);
        QVERIFY(_layer->badgeVisible());
        _clock.advance(2000);
        _layer->backRequest();
        _clock.advance(2999);
        QVERIFY(_layer->badgeVisible());
        _clock.advance(1);
        QVERIFY(!_layer->badgeVisible());

        // Once unlocked the badge no longer hides.
        _layer->pointerDown(4, _onBadge);
        _clock.advance(1000);
        QVERIFY(_layer->unlocked());
        _clock.advance(5000);
        QVERIFY(_layer->badgeVisible());
    }

    // Toggling twice notifies true then false and requests portrait, then
    // the application's orientations; leaving while unlocked requests nothing.
    void portraitLock()
    {
        PlayerOrientation::resetForTest();
        QList<QList<Qt::ScreenOrientation>> requests;
        const auto keep = PlayerOrientation::requestOrientations;
        PlayerOrientation::requestOrientations = [&](const QList<Qt::ScreenOrientation> &o) { requests << o; };
        PlayerOrientation &lock = PlayerOrientation::instance();
        QSignalSpy changes(&lock, &PlayerOrientation::portraitLockedChanged);
        lock.leave();
        QVERIFY(requests.isEmpty());
        QCOMPARE(changes.count(), 0);
        lock.toggle();
        lock.toggle();
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0), QList<Qt::ScreenOrientation>{Qt::PortraitOrientation});
        QCOMPARE(requests.at(1), PlayerOrientation::appOrientations());
        PlayerOrientation::requestOrientations = keep;
        PlayerOrientation::resetForTest();
    }
};

ZELVO_TEST_MAIN(PlayerLockTest)

#include "tst_playerlock.moc"
} // namespace tst_playerlock
