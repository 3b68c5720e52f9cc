// Where an arrow key moves the focus, as sums over scene rectangles: only
// what lies that way counts, a control beside the focused one across the
// move comes before a nearer one off to the side, and among those beside
// it the nearest, then the best aligned.
#include "support/testmain.h"
#include "ui/shell/keyfocus.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_keyfocus {

using namespace zelvo;

using Direction = KeyFocus::Direction;

class KeyFocusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nearest_data()
    {
        QTest::addColumn<QRectF>("from");
        QTest::addColumn<QList<QRectF>>("candidates");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("expected");

        // A grid of 100 × 150 cells 8 apart, the focus on the middle one.
        const QRectF middle(108, 158, 100, 150);
        const QList<QRectF> grid{QRectF(0, 158, 100, 150), QRectF(216, 158, 100, 150), QRectF(108, 0, 100, 150),
                                 QRectF(108, 316, 100, 150)};
        QTest::newRow("grid left") << middle << grid << int(Direction::Left) << 0;
        QTest::newRow("grid right") << middle << grid << int(Direction::Right) << 1;
        QTest::newRow("grid up") << middle << grid << int(Direction::Up) << 2;
        QTest::newRow("grid down") << middle << grid << int(Direction::Down) << 3;

        // Nothing that way: the focus stays.
        QTest::newRow("none") << QRectF(0, 0, 50, 50) << QList<QRectF>{QRectF(60, 0, 50, 50)}
                              << int(Direction::Left) << -1;
        // Overlapping the focused one is not beside it.
        QTest::newRow("overlap") << QRectF(0, 0, 50, 50) << QList<QRectF>{QRectF(20, 0, 50, 50)}
                                 << int(Direction::Right) << -1;

        // The rail item to the left of a card row, far along the move, wins
        // over a nearer control above-left that does not overlap the card.
        QTest::newRow("band first") << QRectF(400, 300, 100, 150)
                                    << QList<QRectF>{QRectF(300, 100, 48, 48), QRectF(0, 320, 72, 56)}
                                    << int(Direction::Left) << 1;
        // Among those beside it: the nearest along the move ...
        QTest::newRow("nearest beside") << QRectF(0, 0, 72, 56)
                                        << QList<QRectF>{QRectF(400, 0, 100, 150), QRectF(120, 20, 40, 40)}
                                        << int(Direction::Right) << 1;
        // ... then the best aligned (sidebar rows beside a tall tile).
        QTest::newRow("aligned") << QRectF(400, 60, 100, 240)
                                 << QList<QRectF>{QRectF(100, 60, 250, 48), QRectF(100, 156, 250, 48),
                                                  QRectF(100, 252, 250, 48)}
                                 << int(Direction::Left) << 1;
        // Off to the side only: the nearest centre.
        QTest::newRow("off the band") << QRectF(0, 0, 50, 50)
                                      << QList<QRectF>{QRectF(300, 300, 50, 50), QRectF(100, 100, 50, 50)}
                                      << int(Direction::Down) << 1;
    }

    void nearest()
    {
        QFETCH(QRectF, from);
        QFETCH(QList<QRectF>, candidates);
        QFETCH(int, direction);
        QFETCH(int, expected);
        QCOMPARE(KeyFocus::nearest(from, candidates, Direction(direction)), expected);
    }
};

ZELVO_TEST_APPLESS_MAIN(KeyFocusTest)

#include "tst_keyfocus.moc"
} // namespace tst_keyfocus
