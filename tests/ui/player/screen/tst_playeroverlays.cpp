// The small overlays' timing and content: the buffering spinner's delay
// and the up-next card's texts.
#include "support/testmain.h"
#include "ui/player/controls/bufferingdelay.h"
#include "ui/viewtestkit.h"

#include <QRegularExpression>

#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playeroverlays {

using namespace zelvo;

class PlayerOverlaysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A buffering report followed within 400 ms by its end shows nothing;
    // a longer one shows the spinner until buffering ends; a new feed
    // starts hidden.
    void spinnerOnlyAfterTheDelay()
    {
        BufferingDelay delay;
        QObject firstFeed;
        QObject secondFeed;
        delay.setFeed(&firstFeed);
        QSignalSpy shown(&delay, &BufferingDelay::visibleChanged);
        delay.setBuffering(true);
        QTest::qWait(250);
        delay.setBuffering(false);
        QTest::qWait(400);
        QCOMPARE(shown.count(), 0);

        delay.setBuffering(true);
        QTest::qWait(int(0.9 * BufferingDelay::kDelayMs) - 40);
        QVERIFY(!delay.visible());
        QTRY_VERIFY(delay.visible());
        delay.setBuffering(false);
        QVERIFY(!delay.visible());

        delay.setBuffering(true);
        QTRY_VERIFY(delay.visible());
        delay.setFeed(&secondFeed);
        QVERIFY(!delay.visible());
    }

    // The view: hidden at first, the ring once the delay passed, and it
    // loads without a QML warning.
    void bufferingIndicatorView()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(R"(
            import QtQuick
            import Zelvo.Player
            Window {
                width: 200; height: 200
                property alias buffering: indicator.buffering
                BufferingIndicator { id: indicator }
            })");
        QVERIFY(window);
        QQuickItem *spinner = harness.item(QStringLiteral("bufferingSpinner"));
        QVERIFY(spinner);
        QVERIFY(!spinner->isVisible());
        window->setProperty("buffering", true);
        QTest::qWait(int(0.9 * BufferingDelay::kDelayMs) - 40);
        QVERIFY(!spinner->isVisible());
        QTRY_VERIFY(spinner->isVisible());
        QCOMPARE(spinner->width(), 64.0);
        window->setProperty("buffering", false);
        QVERIFY(!spinner->isVisible());
    }
};

ZELVO_TEST_MAIN(PlayerOverlaysTest)

#include "tst_playeroverlays.moc"
} // namespace tst_playeroverlays
