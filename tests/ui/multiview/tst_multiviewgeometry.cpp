// The tiles' label row and drag cards, the pictures they show, the drag
// slop, the setup chooser's selection and storage, and where the unlock
// badge goes to cover a lock button.
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/multiview/multiviewgeometry.h"
#include "ui/multiview/multiviewsetup.h"
#include "ui/player/controls/playerlocklayer.h"

#include <QGuiApplication>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_multiviewgeometry {

using namespace zelvo;
using namespace zelvo::test;

class MultiviewGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void labelRowAndDragCards();
    void pictureSizes_data();
    void pictureSizes();
    void dragSlop();
    void chooserSelectionAndStorage();
    void lockSpot();

private:
    std::unique_ptr<KitAccount> _account;
    SettingsStore &settings() { return AppState::instance().settings(); }
};

void MultiviewGeometryTest::init()
{
    _account = std::make_unique<KitAccount>();
    QVERIFY(_account->start());
}

void MultiviewGeometryTest::cleanup()
{
    _account.reset();
}

void MultiviewGeometryTest::labelRowAndDragCards()
{
    // A 4:3 picture in a 16:9 tile: the row sits inside the pillar-boxed picture.
    const QRectF pillar = multiviewOverlayArea(QSizeF(640, 360), {}, QSizeF(4, 3));
    QCOMPARE(pillar, QRectF(82, 2, 476, 356));
    // 150 px wide: no candidate holds 166 x 48, so the whole tile.
    QCOMPARE(multiviewOverlayArea(QSizeF(150, 300), {}), QRectF(0, 0, 150, 300));
    QCOMPARE(multiviewTileInsets(QRectF(QPointF(0.5, 0.5), QPointF(1, 1)), QMarginsF(10, 20, 30, 40)),
             QMarginsF(0, 0, 30, 40));
    QCOMPARE(multiviewDragCard(800), QSizeF(260, 146.25));
    QCOMPARE(multiviewDragCard(200), QSizeF(120, 67.5));
    // Inner edges move 1 px inwards: neighbours are 2 px apart.
    QCOMPARE(multiviewTilePlacement(QRectF(QPointF(0.5, 0), QPointF(1, 1)), QSizeF(1280, 720)),
             QRectF(QPointF(641, 0), QPointF(1280, 720)));
}

// The picture a tile shows, which the label row is placed inside.
void MultiviewGeometryTest::pictureSizes_data()
{
    QTest::addColumn<int>("aspect");
    QTest::addColumn<QSizeF>("stream");
    QTest::addColumn<QSizeF>("expected"); // empty: none
    const QSizeF tile(640, 360);
    QTest::newRow("fit, 4:3 stream") << int(VideoAspect::fit) << QSizeF(160, 120) << QSizeF(160, 120);
    QTest::newRow("fit, no size yet") << int(VideoAspect::fit) << QSizeF(0, 0) << QSizeF();
    QTest::newRow("fill covers the tile") << int(VideoAspect::fill) << QSizeF(160, 120) << tile;
    QTest::newRow("stretch covers the tile") << int(VideoAspect::stretch) << QSizeF() << tile;
    QTest::newRow("forced 4:3") << int(VideoAspect::ratio4x3) << QSizeF(1280, 720) << QSizeF(4.0 / 3.0, 1);
    QTest::newRow("forced 21:9") << int(VideoAspect::ratio21x9) << QSizeF(0, 0) << QSizeF(64.0 / 27.0, 1);
}

void MultiviewGeometryTest::pictureSizes()
{
    QFETCH(int, aspect);
    QFETCH(QSizeF, stream);
    QFETCH(QSizeF, expected);
    const auto size = multiviewPictureSize(VideoAspect(aspect), stream, QSizeF(640, 360));
    QCOMPARE(size.value_or(QSizeF()), expected);
    // A forced 4:3 picture places the row as a 4:3 stream does.
    if (VideoAspect(aspect) == VideoAspect::ratio4x3)
        QCOMPARE(multiviewOverlayArea(QSizeF(640, 360), {}, size), QRectF(82, 2, 476, 356));
}

void MultiviewGeometryTest::dragSlop()
{
    QVERIFY(!multiviewDragAccepted(QPointF(100, 100), QPointF(118, 100)));
    QVERIFY(multiviewDragAccepted(QPointF(100, 100), QPointF(119, 100)));
    QVERIFY(!multiviewDragAccepted(QPointF(100, 100), QPointF(110, 100)));
}

// The badge's offsets from the right and the top cover the button's
// centre; never negative; none without both boxes laid out.
void MultiviewGeometryTest::lockSpot()
{
    QQuickItem screen;
    screen.setSize(QSizeF(1280, 720));
    auto *button = new QQuickItem(&screen);
    button->setPosition(QPointF(1100, 30));
    button->setSize(QSizeF(40, 40));
    using Spot = PlayerLockLayer::Spot;
    QCOMPARE(PlayerLockLayer::spotOf(button, &screen), std::optional<Spot>(Spot{1280 - 1120 - 24, 50 - 24}));
    QCOMPARE(PlayerLockLayer::spotOf(button, &screen, QMarginsF(0, 10, 16, 0)),
             std::optional<Spot>(Spot{1280 - 16 - 1120 - 24, 50 - 10 - 24}));
    // Near the top right corner: raised to 0.
    button->setPosition(QPointF(1250, 0));
    button->setSize(QSizeF(30, 20));
    QCOMPARE(PlayerLockLayer::spotOf(button, &screen), std::optional<Spot>(Spot{0, 0}));
    QVERIFY(!PlayerLockLayer::spotOf(nullptr, &screen));
    QVERIFY(!PlayerLockLayer::spotOf(button, nullptr));
    button->setSize(QSizeF(0, 0));
    QVERIFY(!PlayerLockLayer::spotOf(button, &screen));
    QVERIFY(!PlayerLockLayer::spotValue(std::nullopt).isValid());
    QCOMPARE(PlayerLockLayer::spotValue(Spot{3, 4}).toMap().value(QStringLiteral("right")).toDouble(), 3.0);
}

void MultiviewGeometryTest::chooserSelectionAndStorage()
{
    SettingsStore &s = settings();
    MultiviewSetup setup;
    QCOMPARE(setup.count(), 2);
    // Before the first choice no card is selected, even the stored one.
    for (int i = 0; i < 2; ++i)
        QVERIFY(!setup.selected(i));
    setup.setCount(3);
    setup.setPortrait(true);
    s.setMultiviewLayout(3, 2);
    QCOMPARE(setup.choose(1), 3);
    QCOMPARE(s.multiviewLayoutPortrait(3), std::optional<int>(1));
    QCOMPARE(s.multiviewLayout(3), 2);
    QCOMPARE(s.multiviewCount(), 3);
    QVERIFY(s.multiviewSetupDone());
    QVERIFY(setup.selected(1));
    QVERIFY(!setup.selected(3));
    // Another count's cards are unselected unless that count is the stored one.
    setup.setCount(4);
    QVERIFY(!setup.selected(0));
}

ZELVO_TEST_FUNCTION(tst_multiviewgeometry)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    MultiviewGeometryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_multiviewgeometry.moc"
} // namespace tst_multiviewgeometry
