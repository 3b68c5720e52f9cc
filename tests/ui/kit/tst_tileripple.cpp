// The list tile of the control style in a window under Xvfb, by real
// pointer moves and presses: a pointer resting on a tile draws nothing on
// it, and a press draws its ripple inside the tile only.
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/viewtestkit.h"

#include <QImage>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_tileripple {

using namespace zelvo;

namespace {

// A tile 40 high across the window, at y 100, with room above and below
// for a ripple that would spill out of it.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

Window {
    width: 400
    height: 300
    visible: true
    color: "#202020"
    ItemDelegate {
        objectName: "tile"
        y: 100
        width: parent.width
        height: 40
    }
}
)";

constexpr QRect kTile(0, 100, 400, 40);

// How many pixels of area differ between two grabs of the window.
int changed(const QImage &before, const QImage &after, const QRect &area)
{
    const qreal ratio = before.width() / 400.0;
    const QRect box = QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = after.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 6)
                ++count;
        }
    }
    return count;
}

} // namespace

class TileRippleTest : public QObject {
    Q_OBJECT

    QImage grabAfterFrames(QQuickWindow *window)
    {
        // The ripple's fades run for a few hundred milliseconds.
        QTest::qWait(500);
        test::waitFrameSwapped(window);
        return window->grabWindow();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void rippleOnlyUnderAPressAndInsideTheTile()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(kWindow);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::mouseMove(window, QPoint(200, 20));
        const QImage resting = grabAfterFrames(window);
        QVERIFY(!resting.isNull());

        QTest::mouseMove(window, kTile.center());
        QTRY_VERIFY(harness.item(QStringLiteral("tile"))->property("hovered").toBool());
        const QImage hovered = grabAfterFrames(window);
        QCOMPARE(changed(resting, hovered, kTile), 0);

        QTest::mousePress(window, Qt::LeftButton, {}, kTile.center());
        const QImage pressed = grabAfterFrames(window);
        QTest::mouseRelease(window, Qt::LeftButton, {}, kTile.center());
        QVERIFY(changed(resting, pressed, kTile) > 0);
        QCOMPARE(changed(resting, pressed, QRect(0, 0, 400, kTile.top())), 0);
        QCOMPARE(changed(resting, pressed, QRect(0, kTile.bottom() + 1, 400, 300 - kTile.bottom() - 1)), 0);
    }
};

ZELVO_TEST_MAIN(TileRippleTest)

#include "tst_tileripple.moc"
} // namespace tst_tileripple
